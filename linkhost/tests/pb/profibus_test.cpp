// CProfibus: how failures of the object layer become numbers, the operations
// without a connection, and what a fetch copies of the received bytes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/com_registration.h"
#include "platform/process.h"

#include "links/profibus/profibus.h"
#include "pb_test_support.h"

namespace {

// Exercises CProfibus against a scripted card service, and once against a real out-of-process
// server. Tests built on PbTest queue an answer under a service method's name, call the matching
// operation, then check both the returned number and the log text. Each answer pairs a service
// result with an HRESULT, and a third value can make the call throw. The operations need a
// successful mf_lInit first, and mf_lExit ends the connection. The log grows throughout a test, so
// checks either search for text unique to one case or look only at what was added.
class ProfibusTest : public PbTest {};

}  // namespace

// An HRESULT from 0x80040201 to 0x8004FFFF carries a service number, which is its low word minus
// 0x200: 0x80040205 gives 5 and 0x8004FFFF gives 0xFDFF. 0x80040200 would give 0, which reads as
// success, so it becomes 974 like codes below it or from another facility.
TEST_F(ProfibusTest, FailedHresultsMapToServiceNumbersOrToTheServersOwnFailure) {
  struct Case {
    std::uint32_t hr;
    WORD result;
    bool entry;
  };
  const Case cases[] = {
      {0x80040205u, 5, false},       {0x80040201u, 1, false}, {0x8004FFFFu, 0xFDFF, false},
      {0x80040200u, 974, true},      {0x80004005u, 974, true}, {0x80050001u, 974, true},
      {0x800401FFu, 974, true},
  };
  for (const Case& c : cases) {
    const std::string before = Log();
    EXPECT_EQ(CProfibus::MapFailure(static_cast<LONG>(c.hr), "Map %d : %s"), c.result) << std::hex << c.hr;
    const std::string entry = "Map " + std::to_string(static_cast<LONG>(c.hr)) + " : ";
    // The entry holds the HRESULT as a signed decimal, different for each case, so searching the
    // whole log cannot match an earlier case. A service number must leave the log without such an
    // entry.
    EXPECT_EQ(Log().size() > before.size() && Log().find(entry) != std::string::npos, c.entry) << std::hex << c.hr;
  }
}

TEST_F(ProfibusTest, ComFailureOfASendWritesItsEntriesAndAnswers974) {
  CProfibus pb;
  ASSERT_EQ(pb.mf_lInit(0), 0);
  // Queued answers are used in order: the first put gets the general failure, the second the one
  // carrying service number 5.
  server_.script.Queue("ComTelSend", {0, static_cast<HRESULT>(0x80004005u)});
  server_.script.Queue("ComTelSend", {0, static_cast<HRESULT>(0x80040205u)});
  const BYTE data[] = {1, 2, 3};
  TavoPbSendRequest request;
  request.data = data;
  request.length = 3;
  EXPECT_EQ(pb.mf_lTelPut(1, request), 974);
  // This copy is taken before the second put, so both entries checked in it come from the first:
  // one for the HRESULT, one for the refusal.
  const std::string log = Log();
  EXPECT_NE(log.find("CProfibus::mf_lTelPut Exception with error: -2147467259 : "), std::string::npos) << log;
  EXPECT_NE(log.find("CProfibus::mf_lTelPut with error: 974"), std::string::npos);
  // A service number inside an HRESULT is still a refused put.
  EXPECT_EQ(pb.mf_lTelPut(1, request), 974);
  // The caller gets 974 while the entry keeps the real number, 0x205 - 0x200 = 5, so the cause can
  // be found only in the log.
  EXPECT_NE(Log().find("CProfibus::mf_lTelPut with error: 5"), std::string::npos);
}

TEST_F(ProfibusTest, WithoutConnectionDisconnectAnswers0AndEveryOtherOperation974) {
  CProfibus pb;  // never initialised
  BYTE major = 0, minor = 0, handle = 0, state = 0;
  TYserviceTelParam params{};
  TYtelFlussKont flow{};
  TavoPbReceived received;
  EXPECT_EQ(pb.mf_lTelDisconnect(1), 0);
  EXPECT_EQ(pb.mf_lExit(), 974);
  EXPECT_EQ(pb.mf_lDprGetVersion(&major, &minor), 974);
  EXPECT_EQ(pb.mf_lTelInit(1, 1, &params, 1), 974);
  EXPECT_EQ(pb.mf_lTelTInstall(202, 4), 974);
  EXPECT_EQ(pb.mf_lTelConnect(TYtelVerbAufb{}, &handle, &state), 974);
  EXPECT_EQ(pb.mf_lTelPut(1, TavoPbSendRequest{}), 974);
  EXPECT_EQ(pb.mf_lTelPcDeaktiv(3), 974);
  EXPECT_EQ(pb.mf_lTelPcDelVerbAddr(TYtelPcVerbAddr{}), 974);
  EXPECT_EQ(pb.mf_lTelPcGetQueueData(484, &flow, &received), 974);
  const std::string log = Log();
  // Connect, put and task install count the missing connection as a refusal.
  EXPECT_NE(log.find("CProfibus::mf_lTelTInstall with error: 974"), std::string::npos);
  EXPECT_NE(log.find("CProfibus::mf_lTelConnect with error: 974"), std::string::npos);
  EXPECT_NE(log.find("CProfibus::mf_lTelPut with error: 974"), std::string::npos);
  EXPECT_TRUE(server_.script.Calls().empty());
}

// Each operation writes its own entry for a failure of the object layer and for
// an exception, and answers 974 either way.
TEST_F(ProfibusTest, EveryOperationWritesItsOwnFailureAndExceptionEntries) {
  struct Case {
    const char* method;  // the service method the operation calls
    const char* name;    // the operation in its entries
    // The log search is case sensitive, so the spelling here must match the entry exactly.
    const char* failure; // "Exception" or "exception", as each entry spells it
    std::function<WORD(CProfibus&)> call;
  };
  BYTE major = 0, minor = 0, handle = 1, state = 0;
  TYserviceTelParam params{};
  const Case cases[] = {
      {"ComDprGetVersion", "mf_lDprGetVersion", "Exception", [&](CProfibus& pb) { return pb.mf_lDprGetVersion(&major, &minor); }},
      {"ComProfibusInitTelSpontData", "mf_lTelInit", "Exception", [&](CProfibus& pb) { return pb.mf_lTelInit(1, 1, &params, 1); }},
      {"ComTelTInstall", "mf_lTelTInstall", "Exception", [&](CProfibus& pb) { return pb.mf_lTelTInstall(202, 4); }},
      {"ComTelConnect", "mf_lTelConnect", "Exception", [&](CProfibus& pb) { return pb.mf_lTelConnect(TYtelVerbAufb{}, &handle, &state); }},
      {"ComTelDisconnect", "mf_lTelDisconnect", "exception", [&](CProfibus& pb) { return pb.mf_lTelDisconnect(1); }},
      {"ComTelPcDeaktiv", "mf_lTelPcDeaktiv", "exception", [&](CProfibus& pb) { return pb.mf_lTelPcDeaktiv(3); }},
      {"ComTelPcDelVerbAddr", "mf_lTelPcDelVerbAddr", "exception", [&](CProfibus& pb) { return pb.mf_lTelPcDelVerbAddr(TYtelPcVerbAddr{}); }},
      {"ComProfibusExit", "mf_lExit", "Exception", [&](CProfibus& pb) { return pb.mf_lExit(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool raise : {false, true}) {
      // A new object for each pass gives every call a fresh connection, whatever the previous
      // failure left behind.
      CProfibus pb;
      ASSERT_EQ(pb.mf_lInit(0), 0);
      // With raise false the service returns the failed HRESULT; with raise true it throws, and
      // the expected entry has no number.
      server_.script.Queue(c.method, {0, static_cast<HRESULT>(0x80004005u), raise});
      EXPECT_EQ(c.call(pb), 974);
      const std::string entry = std::string("CProfibus::") + c.name +
                                (raise ? " unknown exception\n" : std::string(" ") + c.failure + " with error: -2147467259 : ");
      EXPECT_NE(Log().find(entry), std::string::npos) << entry;
    }
  }
}

class ProfibusWithoutServiceTest : public ConfigFileTest {};

TEST_F(ProfibusWithoutServiceTest, InitWithNoServiceRegisteredAnswers974AndKeepsNoObject) {
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  OpenLog();
  CProfibus pb;
  EXPECT_EQ(pb.mf_lInit(0), 974);
  EXPECT_FALSE(pb.IsConnected());
  const std::string log = ReadLog();
  // REGDB_E_CLASSNOTREG is 0x80040154, whose low word lies below 0x201, so it counts as a general
  // failure and gives 974, not a service number.
  EXPECT_NE(log.find("CProfibus::mf_lInit with error: " + std::to_string(static_cast<LONG>(REGDB_E_CLASSNOTREG))),
            std::string::npos)
      << log;
  // pb is destroyed only after this call, so the order relies on it holding no object, as checked
  // above.
  platform::CoUninitialize();
}

TEST_F(ProfibusTest, TelegramInitAnswered6169CountsAsSuccessAndExitReleasesTheObject) {
  CProfibus pb;
  ASSERT_EQ(pb.mf_lInit(1), 0);
  server_.script.Queue("ComProfibusInitTelSpontData", {6169, S_OK});
  TYserviceTelParam params{};
  EXPECT_EQ(pb.mf_lTelInit(1, 1, &params, 1), 0);
  server_.script.Queue("ComProfibusInitTelSpontData", {6163, S_OK});
  // Only 6169 is turned into 0; another service result such as 6163 passes through unchanged.
  EXPECT_EQ(pb.mf_lTelInit(1, 1, &params, 1), 6163);

  server_.script.Queue("ComProfibusExit", {0, static_cast<HRESULT>(0x80004005u)});
  EXPECT_EQ(pb.mf_lExit(), 974);
  EXPECT_TRUE(pb.IsConnected()) << "kept after a failure of the object layer";
  // The HRESULT decides the release, not the service result: S_OK with 6158 still lets the object
  // go, while the failed HRESULT before it kept it.
  server_.script.Queue("ComProfibusExit", {6158, S_OK});
  EXPECT_EQ(pb.mf_lExit(), 6158);
  EXPECT_FALSE(pb.IsConnected());
}

TEST_F(ProfibusTest, AFetchCopiesOnlyTheBytesThatArrivedAndLogsAMismatch) {
  CProfibus pb;
  ASSERT_EQ(pb.mf_lInit(0), 0);
  TYtelFlussKont flow{};
  flow.timeout = 20;
  flow.retryLimit = 1;

  struct Case {
    std::string bytes;
    // -1 lets the header announce the string's real length. The copy takes the smaller count: 20
    // announced with 8 arrived copies 8, 3 announced copies 3.
    int announced;
    size_t copied;
    bool entry;
  };
  const Case cases[] = {
      {"ABCDEFGH", -1, 8, false},  // header and string agree
      {"ABCDEFGH", 20, 8, true},   // the header claims more than arrived
      {"ABCDEFGH", 3, 3, true},    // the header claims less: only its count
      {"", -1, 0, false},
  };
  for (const Case& c : cases) {
    server_.script.QueueData(c.bytes, c.announced);
    // Remembering the log's length limits the check to this fetch, since the mismatch text is the
    // same for every case.
    const size_t before = Log().size();
    TavoPbReceived received;
    ASSERT_EQ(pb.mf_lTelPcGetQueueData(484, &flow, &received), 0);
    EXPECT_EQ(std::string(received.data.begin(), received.data.end()), c.bytes.substr(0, c.copied));
    const std::string added = Log().substr(before);
    EXPECT_EQ(added.find("bytes announced") != std::string::npos, c.entry) << added;
  }
  // Timeout 20 and retry limit 1 reach the service as two 16-bit words, low byte first.
  EXPECT_EQ(server_.script.LastFlow(), (std::vector<BYTE>{20, 0, 1, 0}));

  // Another answer leaves the record as it was.
  TavoPbReceived received;
  received.quellAdr = 77;
  // The loop used up the four queued answers, so this fetch finds no data.
  EXPECT_EQ(pb.mf_lTelPcGetQueueData(484, &flow, &received), 4622);
  EXPECT_EQ(received.quellAdr, 77);
}

TEST_F(ProfibusWithoutServiceTest, ReachesTheServiceAsALocalServerByItsClass) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  platform::ClassRegistration r;
  r.clsid = CLSID_ComDpr;
  // The quotes keep the path in one piece if the directory contains spaces.
  r.local_server = "\"" + platform::executable_dir() + "/comdpr_echo_server\"";
  ASSERT_EQ(ERROR_SUCCESS, platform::register_class(r));
  OpenLog();
  {
    // The inner block destroys pb before CoUninitialize runs.
    CProfibus pb;
    ASSERT_EQ(pb.mf_lInit(1), 0);
    BYTE major = 0, minor = 0;
    EXPECT_EQ(pb.mf_lDprGetVersion(&major, &minor), 0);
    EXPECT_EQ(major, 2);  // the server answers card index + 1 and + 2
    EXPECT_EQ(minor, 3);
    TYserviceTelParam params{};
    EXPECT_EQ(pb.mf_lTelInit(1, 1, &params, 1), 0) << "6169 counts as success";
    TYtelFlussKont flow{};
    TavoPbReceived received;
    EXPECT_EQ(pb.mf_lTelPcGetQueueData(484, &flow, &received), 0);
    // The zero bytes around 'A' must survive the trip between processes, so the data cannot be
    // handled as a NUL-terminated string.
    EXPECT_EQ(received.data, (std::vector<BYTE>{0, 'A', 0}));
    EXPECT_EQ(pb.mf_lTelDisconnect(0xEE), 5) << "a service number inside the HRESULT";
    EXPECT_EQ(pb.mf_lExit(), 0);
    EXPECT_FALSE(pb.IsConnected());
  }
  // Polls for up to 5 s (500 times 10 ms) until a child has been reaped or none is left. The
  // subreaper setting above makes orphaned descendants children of this process, so a server
  // started through an intermediate process is covered too.
  for (int i = 0; i < 500 && ::waitpid(-1, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
  // Even the disconnect that answered 5 leaves no entry, because a service number inside an
  // HRESULT is not logged as a failure of the object layer.
  EXPECT_EQ(ReadLog().find("CProfibus::"), std::string::npos) << "no entries";
  platform::CoUninitialize();
}
