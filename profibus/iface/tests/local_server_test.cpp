// IComDpr2 reached as a local server by the class id, as the communication server
// reaches the card service: the client's records, numbers and byte strings arrive
// unchanged, in/out records come back changed, out strings keep embedded zeros,
// and a failed HRESULT reaches the caller as it was.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "comdpr/com_dpr.h"
#include "platform/apartment.h"
#include "platform/com_registration.h"
#include "platform/com_runtime.h"
#include "platform/process.h"
#include "platform/test_root.h"

using namespace platform;

namespace {

// Runs calls on a real proxy against a separate echo server process and compares each answer with
// a value computed from the arguments sent. Before a test the fixture registers the server under
// CLSID_ComDpr and creates one object; the tests then work through dpr_. Afterwards the object
// must be released first, because the server's message loop ends only when its lock count falls to
// zero, and the ended process is then collected.
class ComDprLocalServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the detached server comes back to us when it ends
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ClassRegistration r;
    r.clsid = CLSID_ComDpr;
    r.description = "ComDpr Class";
    r.prog_id = "Profibus.ComDpr.1";
    r.version_independent_prog_id = "Profibus.ComDpr";
    r.local_server = "\"" + executable_dir() + "/comdpr_echo_server\"";
    ASSERT_EQ(ERROR_SUCCESS, register_class(r));
    ASSERT_EQ(S_OK, create_instance<IComDpr2>(CLSID_ComDpr, CLSCTX_ALL, &dpr_));
  }
  void TearDown() override {
    dpr_.reset();  // the server ends with its last object: reap it
    // With WNOHANG, waitpid gives 0 while a child still runs, a process id once one is reaped and
    // -1 when there is none, so the loop ends on either of the last two. It waits at most 500 × 10
    // ms, about 5 seconds.
    for (int i = 0; i < 500 && ::waitpid(-1, nullptr, WNOHANG) == 0; ++i) ::usleep(10000);
    CoUninitialize();
  }

  TestRoot root_;
  ComPtr<IComDpr2> dpr_;
};

}  // namespace

TEST_F(ComDprLocalServer, RecordsAndNumbersCrossUnchangedBothWays) {
  // Starts at a value no answer here gives, so the 0 checked below must have been written by the
  // server.
  USHORT error = 0xFFFF;
  BYTE major = 0, minor = 0;
  ASSERT_EQ(S_OK, dpr_->ComDprGetVersion(&major, &minor, 1, &error));
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 3);
  EXPECT_EQ(error, 0);

  TYserviceTelParam params{};
  params.timeout = 1000;
  // The server packs the three numbers into one: 1 × 100 + 2 × 10 + 3 = 123. The flag -1 must keep
  // its sign on the way from a SHORT to a 32-bit field.
  ASSERT_EQ(S_OK, dpr_->ComProfibusInitTelSpontData(1, 2, 3, &params, -1, &error));
  EXPECT_EQ(error, COMDPR_TEL_INIT_OTHER);
  EXPECT_EQ(static_cast<LONG>(params.sysChkSum), 123);
  EXPECT_EQ(static_cast<LONG>(params.freeVerbTime), -1);
  EXPECT_EQ(params.timeout, 1001) << "the in/out record comes back";

  TYtelVerbAufb setup{};
  setup.stnAdr.zielAdr = 5;
  setup.aktStDat.aktID = 202;
  setup.aktStDat.prio = 81;
  BYTE handle = 0, state = 0;
  // The handle travels both ways: the server adds the station and 1 to the value it receives, 5 +
  // 0 + 1 = 6.
  ASSERT_EQ(S_OK, dpr_->ComTelConnect(setup, &handle, &state, &error));
  EXPECT_EQ(handle, 6);
  EXPECT_EQ(state, 81);
  EXPECT_EQ(error, 202);

  TYtelSendAnf_ anf{};
  anf.stnAdr.zielAdr = 5;
  anf.flussKont.timeout = 3768;
  anf.flussKont.retryLimit = 2;
  anf.ack = 1;
  anf.bufferMaxSize = 32000;
  anf.bufferUsedSize = 4;
  // The explicit length is needed because the second byte is zero; a plain C string would end
  // after one byte.
  Bstr data = Bstr::from_bytes(std::string_view("\x90\0\x05\x01", 4));
  TYtelBroadErr broadErr{};
  ASSERT_EQ(S_OK, dpr_->ComTelSend(4, handle, anf, data.get(), &broadErr, &error));
  EXPECT_EQ(error, 4 * 256 + 6);
  EXPECT_EQ(broadErr.anzStn, 4) << "the byte string kept its zero byte";
  EXPECT_EQ(std::memcmp(broadErr.sendErr, &anf, sizeof anf), 0) << "the request arrived byte for byte";

  TYtelPcVerbAddr verbAddr{};
  verbAddr.addr = 5;
  // Two different bytes make a swap visible: 0x0301 is 769, so 5769 is expected.
  verbAddr.verbHdl = 0x0301;
  ASSERT_EQ(S_OK, dpr_->ComTelPcDelVerbAddr(verbAddr, &error));
  EXPECT_EQ(error, 5 * 1000 + 0x0301);
  ASSERT_EQ(S_OK, dpr_->ComTelTInstall(202, 4, &error));
  EXPECT_EQ(error, 206);
  ASSERT_EQ(S_OK, dpr_->ComTelPcDeaktiv(0x1234, &error));
  EXPECT_EQ(error, 0x1234);
}

TEST_F(ComDprLocalServer, FetchedDataKeepsItsZerosAndTheFlowControlComesBack) {
  TYtelFlussKont flow{};
  flow.timeout = 20;
  flow.retryLimit = 1;
  TYtelEmpfAntw_ header{};
  BSTR data = nullptr;
  USHORT error = 0xFFFF;
  ASSERT_EQ(S_OK, dpr_->ComTelPcGetQueueData(484, &flow, &header, &data, &error));
  // An out string belongs to the caller, so the owner object takes it over and frees it.
  Bstr owned = Bstr::adopt(data);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(flow.retryLimit, 2);
  // 484 is 0x1E4, of which the low byte 0xE4 (228) remains.
  EXPECT_EQ(header.quellAdr, static_cast<BYTE>(484));
  EXPECT_EQ(header.bufferMaxSize, 20);
  EXPECT_EQ(header.bufferUsedSize, 3);
  EXPECT_EQ(owned.bytes(), std::string_view("\0A\0", 3));
}

TEST_F(ComDprLocalServer, AFailedHresultReachesTheCaller) {
  USHORT error = 77;
  EXPECT_EQ(dpr_->ComTelDisconnect(0xEE, &error), static_cast<HRESULT>(0x80040205u));
  // A normal call after the failed one shows that the connection is still usable.
  EXPECT_EQ(S_OK, dpr_->ComTelDisconnect(9, &error));
  EXPECT_EQ(error, 9);
  EXPECT_EQ(S_OK, dpr_->ComTelConnect2(TYtelVerbAufb{}, nullptr, nullptr, &error));
  EXPECT_EQ(error, COMDPR_INVALID) << "the methods after slot 16 are reachable";
}
