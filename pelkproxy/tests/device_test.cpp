// The proxy device against the stand-in server: opening with its checks and the
// physical check, device facts, requests and their answers, checks and resets,
// lock filters, reboot, and the server dying in the middle of a request.
#include "pelkproxy/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "pelkproxy/pelk_server.h"
#include "proxy_test_support.h"

namespace {

using nsKelvPelkProxy::CDevice;
using nsKelvPelkProxy::CTcharHeaderDataElement;
using nsKelvPelkProxy::DeviceEncoding;
using nsKelvPelkProxy::OutBstr;
using nsKelvPelkProxy::TCHAR;
using outside_server::SimulatedAnswer;
using outside_server::SimulatedDeviceScript;
using outside_server::SimulatedRequest;

// Runs CDevice against a server whose answers, refusals and failures are scripted by request
// header. A test usually installs a script, opens the device, makes a request and then compares
// the return code, the recorded server calls, the log and the elements on the receive-data queue.
// Reading the recorded calls also clears them, so a bare Calls() marks the point from which a test
// counts. A script has to be in place before the step that depends on it, which for the server
// version means before the device is constructed.
SimulatedRequest Answers(std::u16string header, std::vector<SimulatedAnswer> answers) {
  SimulatedRequest r;
  r.header = std::move(header);
  r.answers = std::move(answers);
  return r;
}

class Device : public proxytest::ServerFixture {
 protected:
  // Builds a fresh script on each call, so requests from an earlier one are not carried over. The
  // return type is void because ASSERT_TRUE returns from the function it stands in.
  void Script(std::vector<SimulatedRequest> requests, std::u16string version = u"PELK 3.50") {
    SimulatedDeviceScript s;
    s.requests = std::move(requests);
    s.version = std::move(version);
    ASSERT_TRUE(outside_server::SetSimulatedDevice(s));
  }
  // The two 1s near the end are 0 in the test that expects firmware and operating system to be
  // read at open. The result is returned so that each test can assert its own code.
  static std::int32_t OpenPlain(CDevice& d, int physicalCheck = 0, const TCHAR* filters = nullptr) {
    return d.Open(u"Serimate", u"Mirex", 1, 0, physicalCheck, 0, 1, 1, filters);
  }
  // The data texts (or header-data texts) on the receive-data queue, taken off.
  static std::vector<std::string> Take(CDevice& d, std::vector<int>* types = nullptr) {
    std::vector<std::string> out;
    // With a wait of 0 an empty queue gives null at once, which ends the loop. A dequeued element
    // belongs to the caller, hence the unique_ptr around it.
    while (auto* e = d.GetReceiveDataQueuePtr()->WaitAndDequeue(0)) {
      std::unique_ptr<CTcharHeaderDataElement> el(static_cast<CTcharHeaderDataElement*>(e));
      if (types) types->push_back(el->GetHeaderDataTyp());
      // A nonzero type means header and data are one joined text; otherwise only the data is
      // collected and the header is left out.
      out.push_back(proxytest::Narrow(el->GetHeaderDataTyp() ? el->GetHeaderDataPtr() : el->GetDataPtr()));
    }
    return out;
  }
};

TEST_F(Device, OpenRefusesBadArgumentsAndMapsTheServersRefusal) {
  SimulatedDeviceScript s;
  s.refused_devices = {u"Refused"};
  ASSERT_TRUE(outside_server::SetSimulatedDevice(s));
  CDevice d;
  Calls();
  struct Row {
    const TCHAR* user;
    const TCHAR* device;
    std::int32_t result;
  } rows[] = {{nullptr, u"Mirex", -10003}, {u"u", nullptr, -10003}, {u"", u"Mirex", -10008},
              {u"u", u"", -10008},         {u"u", u"Refused", -12001}};
  for (const auto& r : rows) {
    SCOPED_TRACE(proxytest::Narrow(r.device));
    EXPECT_EQ(d._Open(r.user, r.device, 1, 0, 0, nullptr), r.result);
    EXPECT_FALSE(d.IsOpen());
  }
  // Of the five rows only the last reaches the server; null and empty names are turned down before
  // it. The arguments 1, 0 arrive as "0 1" because the device type is passed ahead of the access
  // mode.
  EXPECT_EQ(Calls(), std::vector<std::string>{"Open u Refused 0 1"});
  // The log keeps the server's own -12200, while the caller receives the mapped -12001.
  EXPECT_TRUE(Logged("Open() failed for device >Refused<, ReturnCode >-12200<"));
  EXPECT_TRUE(Logged("PELK Error: ErrorNr: >-12200<"));
  EXPECT_EQ(d.Close(), 0);
}

TEST_F(Device, AFailedPhysicalCheckClosesTheDeviceSoTheNextOpenAsksAgain) {
  Script({});  // the device does not answer "A?GW20"
  CDevice d;
  EXPECT_EQ(OpenPlain(d, 1), -10012);
  EXPECT_TRUE(Logged("Cannot open device >Mirex< physically, ReturnCode: >"));
  EXPECT_FALSE(d.IsOpen());
  // Not -10013: the device really is not open, and a retry really retries.
  EXPECT_EQ(OpenPlain(d, 1), -10012);

  // The same device object is used again, so a failed check must leave nothing behind that blocks
  // a later success.
  Script({Answers(u"A?GW20", {{u"A?GW20", u"1"}})});
  EXPECT_EQ(OpenPlain(d, 1), 0);
  EXPECT_TRUE(Logged("Device >Mirex< is open physically"));
  EXPECT_EQ(OpenPlain(d, 1), -10013);
  // The answer to the check made during Open must not stay on the queue, or the next reader would
  // take it for an answer to its own request.
  EXPECT_EQ(d.GetReceiveDataQueuePtr()->GetCount(), 0);
}

TEST_F(Device, CharacterSetFromTheDevice) {
  // An accepted answer becomes the code page, with encoding -2 for 8 and -1 for 3 and 0. A refused
  // one leaves -999 and -1.
  struct Row {
    std::u16string answer;
    std::int32_t result, encoding, codePage;
  } rows[] = {{u"8", 0, -2, 8}, {u"3", 0, -1, 3}, {u"0", 0, -1, 0}, {u"5", -10008, -999, -1}, {u"x", -10008, -999, -1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(platform::utf16_to_utf8(r.answer));
    Script({Answers(u"A?GW0C", {{u"A?GW0C", r.answer}})});
    // A new device per row keeps the encoding of one answer from showing up in the next row's
    // check.
    CDevice d;
    ASSERT_EQ(OpenPlain(d), 0);
    EXPECT_EQ(d.CharacterSetFromTavo(), r.result);
    DeviceEncoding e;
    d.GetDeviceEncodingTavo(&e);
    EXPECT_EQ(e.encoding, r.encoding);
    EXPECT_EQ(e.codePage, r.codePage);
    EXPECT_EQ(d.GetReceiveDataQueuePtr()->GetCount(), 0);
  }
  EXPECT_TRUE(Logged("Return value of GW0C is out of range [0-4, 8] >5<"));
}

TEST_F(Device, FirmwareAndOperatingSystemAreReadAtOpen) {
  Script({Answers(u"A?WT0C", {{u"A?WT0C", u"7.40"}}), Answers(u"A?ST86", {{u"A?ST86", u"Lumo OS 4"}})});
  CDevice d;
  // Before the first open the operating system reads as this placeholder, not as null or an empty
  // text.
  EXPECT_EQ(std::u16string(d.GetOSVersion()), u"---");
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(d.GetTavoVersion(), 740);
  EXPECT_EQ(std::u16string(d.GetOSVersion()), u"Lumo OS 4");
  EXPECT_EQ(std::u16string(d.GetDeviceName()), u"Mirex");

  // The number is formed by dropping the dot and keeping at most two digits after it: "10.123"
  // gives 1012. "7.4" gives 74, not 740, so it compares lower than "7.40". Text without a dot or
  // without digits gives 0.
  struct Row {
    const TCHAR* text;
    std::int32_t number;
  } rows[] = {{u"7.40", 740}, {u"7.4", 74}, {u"10.123", 1012}, {u"7", 0}, {u"a.b", 0}, {nullptr, 0}};
  for (const auto& r : rows) {
    // The setter answers 0 even for null or unreadable text; only the stored number shows whether
    // the text was understood.
    EXPECT_EQ(d.SetTavoVersion(r.text), 0);
    EXPECT_EQ(d.GetTavoVersion(), r.number) << proxytest::Narrow(r.text);
  }
}

TEST_F(Device, ServerVersionDecidesWhetherTheUnicodeQuestionIsAsked) {
  // An unreadable version counts as 0 but is still asked, like 3.50 and unlike 3.40, so a plain
  // "at least" comparison on the number would break the last row.
  struct Row {
    std::u16string version;
    std::int32_t number;
    bool asks;
  } rows[] = {{u"PELK 3.50", 350, true}, {u"PELK 3.40", 340, false}, {u"garbled", 0, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(platform::utf16_to_utf8(r.version));
    Script({}, r.version);
    CDevice d;
    // The version is already known before the device is opened.
    EXPECT_EQ(d.GetPelkVersionNumber(), r.number);
    Calls();
    ASSERT_EQ(OpenPlain(d), 0);
    const auto calls = Calls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "IsUnicodeDevice") != calls.end(), r.asks);
    // Starts at 0, which is neither of the two expected values, so an encoding left unwritten
    // fails the check.
    std::int32_t encoding = 0;
    d.GetDeviceEncodingPelk(&encoding);
    EXPECT_EQ(encoding, r.asks ? -2 : -1);
  }
}

TEST_F(Device, EveryAnswerBecomesOneElementAndCloseEmptiesTheQueue) {
  Script({Answers(u"A?NW01", {{u"A?NW01", u"one"}, {u"A?NW01", u"two"}, {u"A?NW01", u"three"}}),
          Answers(u"A?NW010", {{u"A?NW01", u"0a"}, {u"A?NW01", u"0b"}})});
  CDevice d;
  ASSERT_EQ(OpenPlain(d), 0);
  EXPECT_EQ(d.SendAndReceive(u"A?NW01", u"0", 2000, 2000, 1, 0), 0);
  EXPECT_EQ(Take(d), (std::vector<std::string>{"one", "two", "three"}));

  std::vector<int> types;
  // The request goes out as one joined text, and answers come back the same way: header "A?NW01"
  // and data "0a" arrive as "A?NW010a".
  EXPECT_EQ(d.SendAndReceiveOne(u"A?NW010", 2000, 2000, 1, 0), 0);
  EXPECT_EQ(Take(d, &types), (std::vector<std::string>{"A?NW010a", "A?NW010b"}));
  EXPECT_EQ(types, (std::vector<int>{1, 1}));

  // These three answers are deliberately not taken, so that Close has something to drop.
  EXPECT_EQ(d.SendAndReceive(u"A?NW01", u"0", 2000, 2000, 1, 0), 0);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.GetReceiveDataQueuePtr()->GetCount(), 0);
}

TEST_F(Device, FailuresArePassedOnAndExplained) {
  SimulatedRequest sendFails;
  sendFails.header = u"A?FAIL";
  sendFails.send_result = 42;
  SimulatedRequest receiveFails = Answers(u"A?LOOP", {{u"A?LOOP", u"x"}});
  receiveFails.receive_result = 43;  // fails while the status keeps reading "more"
  Script({sendFails, receiveFails});
  CDevice d;
  // Checked before opening: a closed device answers -10012 and does not reach the scripted 42.
  EXPECT_EQ(d.SendAndReceive(u"A?FAIL", u"0", 100, 100, 1, 0), -10012);
  ASSERT_EQ(OpenPlain(d), 0);
  EXPECT_EQ(d.SendAndReceive(nullptr, u"0", 100, 100, 1, 0), -10003);
  EXPECT_EQ(d.SendAndReceive(u"A?FAIL", u"0", 100, 100, 1, 0), 42);
  // The handle is empty because the send failed before one was given out.
  EXPECT_TRUE(Logged("Send() failed for device >Mirex< Handle ><, Status >0<, ReturnCode >42<"));
  EXPECT_TRUE(Logged("PELK Error: ErrorNr: >42<"));
  // The failed receive ends the loop instead of repeating it for ever: one
  // receive, not one per pass up to the loop's cap.
  Calls();
  EXPECT_EQ(d.SendAndReceive(u"A?LOOP", u"0", 100, 100, 1, 0), 43);
  const std::vector<std::string> calls = Calls();
  // Stops the test here when nothing was recorded, since front() on an empty vector is undefined.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Send A?LOOP 0");
  // The prefix match with its trailing space counts plain Receive calls and not other calls whose
  // names merely begin with that word.
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Receive ", 0) == 0; }),
            1);
  EXPECT_TRUE(Logged("No data received from device >Mirex< Handle >"));
  EXPECT_EQ(d.GetReceiveDataQueuePtr()->GetCount(), 0);
}

TEST_F(Device, PassThroughFailuresLogTheirLineAndTheServersExplanation) {
  SimulatedRequest sendFails;
  sendFails.header = u"A?FAIL";
  sendFails.send_result = 42;
  Script({sendFails});
  CDevice d;
  ASSERT_EQ(OpenPlain(d), 0);
  // H77 and Q77 are names the server never gave out, so it answers 4 to the calls that use them.
  struct Row {
    const char* what;
    std::function<std::int32_t()> call;
    std::int32_t result;
    const char* line;
  } rows[] = {
      {"SendOne", [&] { return d.SendAndReceiveOne(u"A?FAIL", 100, 100, 1, 0); }, 42,
       "SendOne() failed for device >Mirex< Handle ><, Status >0<, ReturnCode >42<"},
      {"SendCheck",
       [&] {
         // The status has to be 1 here, because SendCheck does not call the server for any other
         // value.
         std::int32_t status = 1;
         return d.SendCheck(u"H77", 100, &status, 0);
       },
       4, "SendCheck() failed for device >Mirex< Handle >H77<, Status >"},
      {"DeleteReceiveQueue", [&] { return d.DeleteReceiveQueue(u"Q77"); }, 4,
       "DeleteReceiveQueue() failed for device >Mirex<, ReturnCode >4<"},
      {"SetReceiveQueueFilter", [&] { return d.SetReceiveQueueFilter(u"Q77", u"S!XW"); }, 4,
       "SetReceiveQueueFilter() failed for device >Mirex<, ReturnCode >4<"},
      {"ReceiveWithoutAck",
       [&] {
         TCHAR *header = nullptr, *data = nullptr;
         std::int32_t status = 0;
         return d.ReceiveWithoutAck(&header, &data, u"Q77", 100, &status);
       },
       4, "ReceiveWithoutAck() failed for device >Mirex<, ReturnCode >4<"},
      {"ReceiveOneWithoutAck",
       [&] {
         TCHAR* headerData = nullptr;
         std::int32_t status = 0;
         return d.ReceiveOneWithoutAck(&headerData, u"Q77", 100, &status);
       },
       4, "ReceiveOneWithoutAck() failed for device >Mirex<, ReturnCode >4<"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Several rows end in the same code 4, so only the log written after this point may be
    // searched, or an earlier row's explanation could satisfy a later one.
    const std::size_t before = Log().size();
    EXPECT_EQ(r.call(), r.result);
    const std::string log = Log().substr(before);
    // The failure line comes first here and the explanation after it, the reverse of the
    // configuration client's order.
    const auto failed = log.find(r.line);
    ASSERT_NE(failed, std::string::npos) << log;
    // The server's record of the failure follows the line.
    EXPECT_NE(log.find("PELK Error: ErrorNr: >" + std::to_string(r.result) + "<", failed), std::string::npos) << log;
  }
}

TEST_F(Device, AnUncheckedRequestIsCheckedThenReset) {
  SimulatedRequest r = Answers(u"A!NW01", {});
  // Makes the request come back from Send still needing a check, which leads to SendCheck and, as
  // that does not settle it, to Reset.
  r.needs_check = true;
  Script({r});
  CDevice d;
  ASSERT_EQ(OpenPlain(d), 0);
  Calls();
  OutBstr handle;
  std::int32_t status = 0;
  // Reset's 1705 counts as done and is what the exchange answers.
  EXPECT_EQ(d.SendRequest(u"A!NW01", u"1", handle.put(), 1000, &status, 1), 1705);
  // The handle H1 given out by Send is the one carried through both later calls.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Send A!NW01 1", "SendCheck H1", "Reset H1"}));
  EXPECT_TRUE(Logged("Reset() done for device >Mirex< Handle >H1<, ReturnCode >1705<"));

  status = 0;  // any status but 1: no call
  EXPECT_EQ(d.SendCheck(u"H1", 100, &status, 1), 0);
  EXPECT_TRUE(Calls().empty());
  // A reset answered with anything but 1705 or -1705 is logged as failed.
  EXPECT_EQ(d.AbortRequest(u"H9"), 4);
  EXPECT_TRUE(Logged("Reset() failed for device >Mirex< Handle >H9<, ReturnCode >4<"));
}

TEST_F(Device, LockFiltersMakeOneQueueWithAFilterPerPiece) {
  Script({});
  CDevice d;
  ASSERT_EQ(OpenPlain(d), 0);
  EXPECT_EQ(d.CreateLockFilters(nullptr), -10003);
  Calls();
  // An empty filter text is a success with nothing to do: no receive queue is created.
  EXPECT_EQ(d.CreateLockFilters(u""), 0);
  EXPECT_TRUE(Calls().empty());
  // The text is cut at each bar, and the piece after the last one counts although it is empty.
  // "S!XW|S!XC|" therefore gives three filters on one queue, four calls with the creation.
  EXPECT_EQ(d.CreateLockFilters(u"S!XW|S!XC|"), 0);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "CreateReceiveQueue");
  // The queue name is chosen by the server, so it is taken from the second call; the cut relies on
  // names of two characters.
  const std::string q = calls[1].substr(std::string("SetReceiveQueueFilter ").size(), 2);
  EXPECT_EQ(calls[1], "SetReceiveQueueFilter " + q + " S!XW");
  EXPECT_EQ(calls[2], "SetReceiveQueueFilter " + q + " S!XC");
  EXPECT_EQ(calls[3], "SetReceiveQueueFilter " + q + " ");
  EXPECT_EQ(d.Close(), 0);
  // The queue has to go before the device is closed, and Close sees to that without being asked.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"DeleteReceiveQueue " + q, "Close"}));
}

TEST_F(Device, RebootSendsTheRequestAndLeavesTheDeviceClosed) {
  Script({});
  CDevice d;
  // A closed device needs a name before Reboot, which has no device argument and opens whatever
  // name is stored.
  d.SetDeviceName(u"Mirex");
  Calls();
  EXPECT_EQ(d.Reboot(), 0);  // closed: opened as the reboot user first
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Open Reboot-User Mirex 0 1", "IsUnicodeDevice", "Send A!XX0A ",
                                                "Close"}));
  EXPECT_FALSE(d.IsOpen());
  // The second round starts from an open device and must end closed in the same way.
  ASSERT_EQ(OpenPlain(d), 0);
  EXPECT_EQ(d.Reboot(), 0);
  EXPECT_FALSE(d.IsOpen());
}

TEST_F(Device, TheServerDyingDuringARequestFailsItAndAFreshOpenStartsTheServerAgain) {
  SimulatedRequest dies;
  dies.header = u"A?DIE";
  dies.end_server = true;
  // Both requests are scripted up front, because the restarted server has to know the second one
  // without a further Script call.
  Script({dies, Answers(u"A?NW01", {{u"A?NW01", u"back"}})});
  CDevice d;
  ASSERT_EQ(OpenPlain(d), 0);
  const std::int32_t r = d.SendAndReceive(u"A?DIE", u"0", 2000, 2000, 1, 0);
  // Which of the two COM codes reports the lost server is not fixed, so either is accepted.
  EXPECT_TRUE(r == RPC_E_DISCONNECTED || r == RPC_E_SERVER_DIED) << r;
  EXPECT_TRUE(Logged("COM-Error: Error >"));
  // The failed call itself marks the device as closed, so the Close below succeeds with no server
  // to talk to.
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.Close(), 0);

  ASSERT_EQ(OpenPlain(d), 0);  // activation starts the server again
  EXPECT_EQ(d.SendAndReceive(u"A?NW01", u"0", 2000, 2000, 1, 0), 0);
  // Only the new answer is on the queue; the broken request left no element behind.
  EXPECT_EQ(Take(d), std::vector<std::string>{"back"});
}

}  // namespace
