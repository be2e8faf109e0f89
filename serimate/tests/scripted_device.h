// The scripted device the logic and program tests read: its answers to the
// read's readable requests, what the worker posts toward the dialog for them,
// and the server stand-in's scripted request made from one of them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "outside_server/simulated_device.h"
#include "platform/text.h"

namespace smtest {

// One readable request of a read and the answer texts the device gives.
struct ReadAnswer {
  std::string request;
  std::vector<std::string> answers;
};

// The device answers a read with addresses 192.168.0.1/255.255.255.0, bridge 5
// (with blanks around it), system id 6, bus type 1, system-bus address 3, host
// name "host" and network configuration 1.
inline const std::vector<ReadAnswer> kReadAnswers = {
    {"?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02",
     {"LV01|GLA8|-1062731775|GLA9|-256|GLAA|0|LX02", "LV01|GLE0| 5 |GLE1|6|GW38|1|LX02"}},
    {"?SL80|0", {"SL80|3"}},
    {"?WT20|0", {"WT20|00:11:22:33:44:55"}},
    {"?SV21|LX02", {"SV21|ST20|host|SW28|1|SL30|-1062731518|SL31|0|LX02"}},
};

// What the worker posts for kReadAnswers, from the first value to the mode.
inline const std::vector<std::pair<std::string, std::string>> kReadPosted = {
    {"Control_SetTcpIpAddress", "-1062731775"},
    {"Control_SetTcpIpSubnet", "-256"},
    {"Control_SetTcpIpGateway", "0"},
    {"Control_SetSbusType", "1"},
    {"Control_SetAddressBridge", "5"},
    {"Control_SetSystemId", "6"},
    {"Control_SetSystemBus", "3"},
    {"Control_SetMacAddress", "00:11:22:33:44:55"},
    {"Control_SetHostName", "host"},
    {"Control_SetNetConf", "1"},
    {"Control_SetDns1", "-1062731518"},
    {"Control_SetDns2", "0"},
    {"SwitchControls", "5"}};

// A request of the server stand-in's script answered with the texts (UTF-8), no data.
inline outside_server::SimulatedRequest Answered(const std::string& request,
                                                 const std::vector<std::string>& answers) {
  outside_server::SimulatedRequest r;
  r.header = platform::utf8_to_utf16(request);
  for (const auto& a : answers) r.answers.push_back(outside_server::SimulatedAnswer{platform::utf8_to_utf16(a), u""});
  return r;
}

inline outside_server::SimulatedRequest Answered(const ReadAnswer& answer) {
  return Answered(answer.request, answer.answers);
}

}  // namespace smtest
