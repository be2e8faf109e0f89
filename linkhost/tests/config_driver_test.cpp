// The driver settings: defaults, the flag rule, the error-file cut, keys that vanish
// after a read, and re-reads while other threads read.
#include <atomic>
#include <thread>
#include <vector>

#include "settings/config_driver.h"
#include "config_test_support.h"

namespace {

// Writes device and link files into the test's own root, lets the driver settings object read them
// and compares its getters with the written values or the defaults. Two tests go through the
// process-wide object made by TavoConfigDriverCreate; the others build a local one, so nothing
// carries over between them. Read must run before the getters show file values, and a further Read
// on the same object starts from the values it already holds. The last test shares one object
// between threads that read the getters and threads that call Read.
class ConfigDriverTest : public ConfigFileTest {
 protected:
  // SingletonLifecycle expects no shared object at its start, so one left by an earlier test would
  // break it. This also runs after tests that created none or have already destroyed theirs.
  void TearDown() override { TavoConfigDriverDestroy(); }
};

TEST_F(ConfigDriverTest, MissingFilesGiveTheDefaults) {
  CTavoConfigDriver* cfg = TavoConfigDriverCreate();
  // The lines below dereference the pointer, so a null one has to end the test here.
  ASSERT_NE(cfg, nullptr);
  cfg->Read();
  EXPECT_EQ(cfg->GetOwnAddress(), 1);
  EXPECT_TRUE(cfg->GetDisableConvertAscii());
  EXPECT_EQ(cfg->GetMaxRetry(), 5);
  EXPECT_EQ(cfg->GetStartTimeout(), 500);
  EXPECT_TRUE(cfg->GetRetransmitPrevNetEti());
  EXPECT_FALSE(cfg->GetLogError());
  EXPECT_FALSE(cfg->GetShowError());
  EXPECT_EQ(cfg->GetDebugLevel(), 2);
  EXPECT_TRUE(cfg->GetSaveService());
  EXPECT_EQ(cfg->GetSaveServiceLogSize(), 200000);
  EXPECT_EQ(cfg->GetErrorFile(), "CorvelDrvErr");
  EXPECT_EQ(cfg->GetSendSelectTimeout(), 5000);
  EXPECT_EQ(cfg->GetReceiveSelectTimeout(), 1000);
  EXPECT_TRUE(cfg->GetUseTcpReceiveWorkers());
  EXPECT_FALSE(cfg->GetPbDiagnose());
  EXPECT_EQ(cfg->GetDiagnoseIntervall(), 10);
}

TEST_F(ConfigDriverTest, SingletonLifecycle) {
  EXPECT_EQ(TavoConfigDriverGet(), nullptr);
  CTavoConfigDriver* first = TavoConfigDriverCreate();
  // A second create returns the existing object. Creates are not counted: after two of them, the
  // single destroy below already makes TavoConfigDriverGet answer null.
  EXPECT_EQ(TavoConfigDriverCreate(), first);
  EXPECT_EQ(TavoConfigDriverGet(), first);
  TavoConfigDriverDestroy();
  EXPECT_EQ(TavoConfigDriverGet(), nullptr);
}

TEST_F(ConfigDriverTest, ReadsEverySectionOfBothFiles) {
  // Every value differs from its default, so a key that was not read shows up as a mismatch.
  // "[debug]" and "logerror" are written in another case than in the other tests and must still be
  // found.
  WriteFile(kTavoDeviceFileName,
            "[DRIVER]\nownAddress=7\ndisableConvertAscii=0\nMaxRetry=2\nStartTimeout=250\n"
            "RetransmitPrevNetEti=0\n[debug]\nlogerror=1\nShowError=1\nDebugLevel=0\nSaveService=0\n"
            "SaveServiceLogSize=1000\nErrorFile=MyLog\n[TCPIP]\nSendSelectTimeout=70\n"
            "ReceiveSelectTimeout=80\nUseTcpReceiveWorkers=0\n");
  // The Profibus diagnose values live in the link file, and the same Read call has to fetch them
  // too.
  WriteFile(kTavoLinkFileName, "[PROFIBUS]\npbDiagnose=1\ndiagnoseIntervall=33\n");
  CTavoConfigDriver cfg;
  cfg.Read();
  EXPECT_EQ(cfg.GetOwnAddress(), 7);
  EXPECT_FALSE(cfg.GetDisableConvertAscii());
  EXPECT_EQ(cfg.GetMaxRetry(), 2);
  EXPECT_EQ(cfg.GetStartTimeout(), 250);
  EXPECT_FALSE(cfg.GetRetransmitPrevNetEti());
  EXPECT_TRUE(cfg.GetLogError());
  EXPECT_TRUE(cfg.GetShowError());
  EXPECT_EQ(cfg.GetDebugLevel(), 0);
  EXPECT_FALSE(cfg.GetSaveService());
  EXPECT_EQ(cfg.GetSaveServiceLogSize(), 1000);
  EXPECT_EQ(cfg.GetErrorFile(), "MyLog");
  EXPECT_EQ(cfg.GetSendSelectTimeout(), 70);
  EXPECT_EQ(cfg.GetReceiveSelectTimeout(), 80);
  EXPECT_FALSE(cfg.GetUseTcpReceiveWorkers());
  EXPECT_TRUE(cfg.GetPbDiagnose());
  EXPECT_EQ(cfg.GetDiagnoseIntervall(), 33);
}

// The same text goes to a flag that defaults to false and to one that defaults to true. "2"
// therefore shows both that the value was read and that nonzero is not enough: the second flag
// drops to false.
TEST_F(ConfigDriverTest, AFlagIsTrueOnlyForOne) {
  struct Case {
    const char* value;
    bool logError;    // default false
    bool retransmit;  // default true
  };
  // An empty value counts as missing: the current value stays.
  for (const Case& c : {Case{"1", true, true}, Case{"2", false, false}, Case{"0", false, false},
                        Case{"-1", false, false}, Case{"", false, true}}) {
    SCOPED_TRACE(std::string("value '") + c.value + "'");
    WriteFile(kTavoDeviceFileName, std::string("[DRIVER]\nRetransmitPrevNetEti=") + c.value +
                                       "\n[DEBUG]\nLogError=" + c.value + "\n");
    // A new object for each case brings the defaults back. With a shared one, the empty value
    // would keep what the "-1" case left behind.
    CTavoConfigDriver cfg;
    cfg.Read();
    EXPECT_EQ(cfg.GetLogError(), c.logError);
    EXPECT_EQ(cfg.GetRetransmitPrevNetEti(), c.retransmit);
  }
}

TEST_F(ConfigDriverTest, ErrorFileIsCutToNinetyNineCharacters) {
  std::string longName;
  // The repeating alphabet makes the cut position visible: index 98, the last character kept, is
  // 98 % 26 = 20, a 'u'.
  for (int i = 0; i < 120; ++i) longName += char('a' + i % 26);
  WriteFile(kTavoDeviceFileName, "[DEBUG]\nErrorFile=" + longName + "\n");
  CTavoConfigDriver cfg;
  cfg.Read();
  EXPECT_EQ(cfg.GetErrorFile(), longName.substr(0, 99));
}

TEST_F(ConfigDriverTest, AKeyRemovedAfterAReadKeepsItsValue) {
  WriteFile(kTavoDeviceFileName, "[DRIVER]\nMaxRetry=9\nownAddress=4\n[DEBUG]\nErrorFile=Kept\n");
  CTavoConfigDriver cfg;
  cfg.Read();
  // WriteFile replaces the whole file, so MaxRetry and ErrorFile are gone. The second Read falls
  // back to the object's current values, 9 and "Kept", and not to the defaults 5 and
  // "CorvelDrvErr".
  WriteFile(kTavoDeviceFileName, "[DRIVER]\nownAddress=6\n");
  cfg.Read();
  EXPECT_EQ(cfg.GetMaxRetry(), 9);
  EXPECT_EQ(cfg.GetOwnAddress(), 6);
  EXPECT_EQ(cfg.GetErrorFile(), "Kept");
}

// Re-reads after device closes run while link threads read the values. The values
// must stay whole (the sanitizers would report a torn string).
TEST_F(ConfigDriverTest, RereadWhileOtherThreadsRead) {
  WriteFile(kTavoDeviceFileName, "[DRIVER]\nMaxRetry=3\n[DEBUG]\nErrorFile=FirstName\n");
  CTavoConfigDriver cfg;
  // Reads once before the threads start; otherwise they could see the default name and count it as
  // bad.
  cfg.Read();
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string name = cfg.GetErrorFile();
        // Just these two names are ever written, so a mixture of both counts as an error. MaxRetry
        // is 3 in every version of the file, so a moment at its default 5 would count as well.
        if (name != "FirstName" && name != "OtherName") ++bad;
        if (cfg.GetMaxRetry() != 3) ++bad;
      }
    });
  }
  // With this thread, two Read calls can overlap on one object while the main thread is also
  // replacing the file.
  std::thread rereader1([&] {
    for (int i = 0; i < 20; ++i) cfg.Read();
  });
  for (int i = 0; i < 20; ++i) {
    WriteFile(kTavoDeviceFileName, std::string("[DRIVER]\nMaxRetry=3\n[DEBUG]\nErrorFile=") +
                                       (i % 2 ? "FirstName" : "OtherName") + "\n");
    cfg.Read();
  }
  rereader1.join();
  // Set after the re-reads are done, so the readers run alongside all of them, and before the
  // joins, which would otherwise wait forever.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad, 0);
}

}  // namespace
