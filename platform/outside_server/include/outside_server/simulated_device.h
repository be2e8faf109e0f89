// The device behind the stand-in's communication and configuration objects. A
// test or script describes it in files under the machine root, which the server
// reads at every call:
//
//   <root>/.platform/outside_server/device.txt       the script (SetSimulatedDevice)
//   <root>/.platform/outside_server/calls.txt        every call the server took, one line each
//   <root>/.platform/outside_server/spontaneous/...  data the device sends on its own
//
// The script's lines are tab-separated UTF-8 fields; see simulated_device.cpp.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace outside_server {

struct SimulatedAnswer {
  std::u16string header;
  std::u16string data;
};

// How the device treats one request, matched by its header (or by the whole
// header-data text of a one-text request).
struct SimulatedRequest {
  std::u16string header;
  std::vector<SimulatedAnswer> answers;  // none: the exchange ends at the send
  LONG send_result = 0;                  // nonzero: the send fails with this number
  LONG receive_result = 0;               // nonzero: every receive fails with it, status left at 2
  bool needs_check = false;              // the send answers status 1 and SendCheck leaves it at 1
  bool end_server = false;               // the server process ends during the send
  bool hold = false;                     // the send waits while the script still says so
};

struct SimulatedDeviceScript {
  std::vector<std::u16string> refused_devices;  // Open answers kPelkDeviceRefused
  std::optional<LONG> open_result;              // Open answers this for every other device
  bool unicode = true;                          // IsUnicodeDevice
  std::u16string version = u"PELK 3.50";        // GetPelkVersion of the information object
  std::vector<SimulatedRequest> requests;
  // The configuration object: GetDevice, and GetDevicePara/GetConnPara by name.
  std::u16string config;
  std::vector<std::pair<std::u16string, std::u16string>> device_paras;
  std::vector<std::pair<std::u16string, std::u16string>> conn_paras;
};

bool SetSimulatedDevice(const SimulatedDeviceScript& script);
// What the server reads; the defaults when there is no script.
SimulatedDeviceScript ReadSimulatedDevice();

// Data the open device `device` sends on its own: the server puts it in the queue
// whose filter its header matches (else the object's own spontaneous queue) and
// announces that queue by the event.
bool SendSimulatedSpontaneous(const std::u16string& device, const SimulatedAnswer& data);
// The server's side: takes the waiting spontaneous data of `device`, oldest first.
std::vector<SimulatedAnswer> TakeSimulatedSpontaneous(const std::u16string& device);

// The call journal: the server appends one line per call ("Send A?GW20 0"), the
// test reads and clears it.
void JournalCall(const std::u16string& line);
std::vector<std::string> ReadCallJournal();
void ClearCallJournal();

}  // namespace outside_server
