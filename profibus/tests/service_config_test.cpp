// The card service's registry configuration: defaults written at registration,
// what a second registration keeps, values read at start, the channel sets and
// the tree delete.
#include <gtest/gtest.h>

#include <cstring>

#include "config/registry_key.h"
#include "card_fixture.h"
#include "config/service_config.h"
#include "platform/test_root.h"

namespace profibus {
namespace {

// Plants, reads back and deletes the service's registry configuration, comparing what the config
// functions report with what raw registry reads find. Service-wide values sit in kConfigKey, those
// of a card or channel in the keys named by CardKey and ChannelKey. hklm stores what a test wants
// found, wrong types and gaps included, while dword and text show what was really written. gtest
// builds a new fixture, and with it a new TestRoot, for each test, so no test may count on
// another's values.
class Config : public ::testing::Test {
 protected:
  platform::TestRoot root;
  CRegistryKey hklm{HKEY_LOCAL_MACHINE};
  // An absent value comes back as an empty optional, which equals no number, so EXPECT_EQ against
  // a plain DWORD also fails when nothing was stored.
  std::optional<DWORD> dword(const std::string& name, const std::string& key = kConfigKey) {
    return platform::reg_get_dword(HKEY_LOCAL_MACHINE, key, name);
  }
  std::optional<std::string> text(const std::string& name, const std::string& key = kConfigKey) {
    return platform::reg_get_string(HKEY_LOCAL_MACHINE, key, name);
  }
};

TEST_F(Config, RegistrationWritesTheDefaults) {
  WriteConfigDefaults("C:\\Work\\Profibus");
  struct {
    const char* name;
    DWORD value;
  } const dwords[] = {{"Build-Nr", 38},       {"DprKartenAnzahl", 8}, {"DprInitAnzahlTasks", 20},
                      {"MaxDeviceNrSer", 127}, {"MaxDeviceNrTel", 32}, {"Timeout Stationlist", 60},
                      {"Size", 10000000},     {"Keep Old File", 1},   {"LogLevel", 0}};
  for (const auto& d : dwords) EXPECT_EQ(dword(d.name), d.value) << d.name;
  EXPECT_EQ(text("CurVer"), "2.07");
  EXPECT_EQ(text("LogfilePath"), "C:\\Work\\Profibus");
  for (const char* absent : {"Priority", "Zip Files Anzahl"}) EXPECT_FALSE(dword(absent)) << absent;
  platform::RegKey key;
  ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, kConfigKey), ERROR_SUCCESS);
  // Starts at 1 so that a query which succeeds without filling it in cannot pass for a key without
  // subkeys.
  DWORD subkeys = 1;
  ASSERT_EQ(platform::reg_query_info_key(key.get(), &subkeys, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
}

TEST_F(Config, RegisteringAgainKeepsSettingsButNotThePath) {
  WriteConfigDefaults("C:\\First");
  hklm.WriteDword(kConfigKey, "Size", 5000);
  hklm.WriteDword(kConfigKey, "LogLevel", 3);
  hklm.WriteString(kConfigKey, "DprKartenAnzahl", "4");
  WriteConfigDefaults("C:\\Second");
  EXPECT_EQ(dword("Size"), 5000u);
  EXPECT_EQ(dword("LogLevel"), 3u);
  EXPECT_EQ(dword("DprKartenAnzahl"), 8u);  // a string counts as missing
  EXPECT_EQ(text("LogfilePath"), "C:\\Second");
}

TEST_F(Config, ValuesReadAtStart) {
  ServiceConfig d = ReadServiceConfig();  // nothing stored: every default
  EXPECT_EQ(d.priority, 128u);
  EXPECT_EQ(d.log_level, 0);
  EXPECT_EQ(d.logfile_path, "C:\\Programme\\Orvanta\\Profibus\\");
  EXPECT_EQ(d.cards, 8);
  EXPECT_EQ(d.tasks, 20);
  EXPECT_EQ(d.timeout_stationlist, 60);
  EXPECT_EQ(d.zip_files, 0u);

  // Odd values do not fail the read: 12 cards come back as 8, level 9 as 0. A stored 0 for the
  // cards stays 0 and is not taken for a missing value.
  struct Case {
    const char* name;
    DWORD stored;
    int cards;
    int level;
  } const cases[] = {
      {"DprKartenAnzahl", 12, 8, 0}, {"DprKartenAnzahl", 0, 0, 0}, {"DprKartenAnzahl", 3, 3, 0},
      {"LogLevel", 9, 8, 0},         {"LogLevel", 5, 8, 5},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh key. Otherwise the 3 stored by the third case would still be there
    // for the LogLevel cases, which expect the default of 8 cards.
    hklm.Delete(kConfigKey);
    hklm.WriteDword(kConfigKey, c.name, c.stored);
    ServiceConfig s = ReadServiceConfig();
    EXPECT_EQ(s.cards, c.cards) << c.name << " " << c.stored;
    EXPECT_EQ(s.log_level, c.level) << c.name << " " << c.stored;
  }
  hklm.WriteString(kConfigKey, "DprKartenAnzahl", "2");
  EXPECT_EQ(ReadServiceConfig().cards, 8);
  hklm.WriteString(kConfigKey, "LogfilePath", "D:\\Logs");
  EXPECT_EQ(ReadServiceConfig().logfile_path, "D:\\Logs\\");
  // A big-endian DWORD is taken as stored, without a byte swap.
  const BYTE be[4] = {3, 0, 0, 0};
  platform::RegKey key;
  ASSERT_EQ(key.create(HKEY_LOCAL_MACHINE, kConfigKey), ERROR_SUCCESS);
  // The bytes 3, 0, 0, 0 read in little-endian order give 3; a swap would give 0x03000000, that is
  // 50331648.
  ASSERT_EQ(platform::reg_set_value(key.get(), "DprInitAnzahlTasks", kRegDwordBigEndian, be, 4), ERROR_SUCCESS);
  EXPECT_EQ(ReadServiceConfig().tasks, 3);
}

TEST_F(Config, ResetBusWhenFreePerCard) {
  // With nothing stored a card reads as true. The 0 written for card 1 must not reach card 0,
  // hence the second look at card 0 below.
  EXPECT_TRUE(ResetBusWhenFree(0));
  hklm.WriteDword(CardKey(1), "ResetBusWhenFree", 0);
  EXPECT_FALSE(ResetBusWhenFree(1));
  EXPECT_TRUE(ResetBusWhenFree(0));
}

// The negative time and freeVerbTime check that signed fields survive storage as unsigned DWORDs:
// -1 is stored as 0xFFFFFFFF and has to come back as -1.
TYserviceTelParam tel_params() {
  TYserviceTelParam t{};
  t.region = 255;
  t.highestStn = 32;
  t.sysChkSum = 0;
  t.applRev.version = 3;
  t.applRev.revision = 4;
  t.applRev.time = -5;
  t.maxAnzVerb = 62;
  t.anzLsaps = 51;
  t.anzEigenverb = 11;
  t.freeVerbTime = -1;
  return t;
}

// Zeroed first, so the bytes behind the two of V1 are zero and the whole record can later be
// compared with memcmp.
TYserviceSerParam ser_params() {
  TYserviceSerParam s{};
  s.logChannel = 1;
  s.baudrate = 7;
  s.type = 2;
  s.slotTime = 300;
  s.maxRespTime = 60;
  s.minRespTime = 11;
  s.setupTime = 1;
  s.rotationTime = 100000;
  s.gapFactor = 10;
  s.highestStation = 126;
  s.retryLimit = 3;
  std::memcpy(s.controller, "ASPC2\0", 6);
  std::memcpy(s.hwRel, "HW0123", 6);  // all six bytes: no terminating zero in the record
  std::memcpy(s.swRel, "V1", 2);
  return s;
}

TEST_F(Config, ChannelSetsRoundTripAndReplaceEachOther) {
  ASSERT_TRUE(TelParamsToReg(0, tel_params(), 2));
  EXPECT_EQ(dword("freeVerbTime", ChannelKey(0, 0)), 0xFFFFFFFFu);
  EXPECT_EQ(dword("region", ChannelKey(0, 0)), 255u);
  TYserviceTelParam t{};
  std::uint8_t dev = 0;
  ASSERT_TRUE(TelParamFromReg(0, &t, &dev));
  const TYserviceTelParam stored = tel_params();
  EXPECT_EQ(std::memcmp(&t, &stored, 20), 0);
  EXPECT_EQ(t.freeVerbTime, -1);
  EXPECT_EQ(dev, 2);
  // Without DeviceNr the set still reads, as device 2; without any other value not.
  hklm.WriteDword(ChannelKey(0, 0), "DeviceNr", 7);
  ASSERT_TRUE(TelParamFromReg(0, &t, &dev));
  EXPECT_EQ(dev, 7);
  const std::string device_nr = "DeviceNr";
  hklm.Delete(ChannelKey(0, 0), &device_nr);
  ASSERT_TRUE(TelParamFromReg(0, &t, &dev));
  // dev still holds 7 from the read before, so a 2 here shows that the reader sets the default
  // itself and does not leave the caller's value alone.
  EXPECT_EQ(dev, 2);
  const std::string lsaps = "anzLsaps";
  hklm.Delete(ChannelKey(0, 0), &lsaps);
  EXPECT_FALSE(TelParamFromReg(0, &t, &dev));

  // A serial set on the same channel leaves no telegram value behind.
  ASSERT_TRUE(TelParamsToReg(0, tel_params(), 2));
  ASSERT_TRUE(SerParamsToReg(0, 0, ser_params()));
  EXPECT_FALSE(dword("region", ChannelKey(0, 0)));
  EXPECT_FALSE(dword("DeviceNr", ChannelKey(0, 0)));
  EXPECT_EQ(text("controller", ChannelKey(0, 0)), "ASPC2");
  // The field has no terminating zero, so the text must end after its six bytes and not run on
  // into whatever follows.
  EXPECT_EQ(text("hwRel", ChannelKey(0, 0)), "HW0123");
  TYserviceSerParam s{};
  ASSERT_TRUE(SerParamsFromReg(0, 0, &s));
  const TYserviceSerParam want = ser_params();
  EXPECT_EQ(std::memcmp(&s, &want, sizeof s), 0);
  const std::string gap = "gapFactor";
  hklm.Delete(ChannelKey(0, 0), &gap);
  EXPECT_FALSE(SerParamsFromReg(0, 0, &s));
}

TEST_F(Config, ChannelSetsLogWhatTheyWriteAndTheFirstValueMissing) {
  testing::ServiceLog log(root.path(), 5);
  ASSERT_TRUE(TelParamsToReg(0, tel_params(), 2));
  for (const char* line : {"[0]In: TelParams to Registry", "[0]TelParam: freeVerbTime -1 to Registry",
                           "[0]TelParams written to Registry"})
    EXPECT_TRUE(log.has(line)) << line;
  TYserviceTelParam t{};
  std::uint8_t dev = 0;
  const std::string device_nr = "DeviceNr";
  hklm.Delete(ChannelKey(0, 0), &device_nr);
  ASSERT_TRUE(TelParamFromReg(0, &t, &dev));
  // The line end belongs to the first text, because the default and error lines begin with
  // TelParamFromReg too.
  for (const char* line : {"[0]TelParamFromReg\r\n", "[0]TelParam: freeVerbTime -1 from Registry",
                           "[0]TelParamFromReg Default Device Nr: 2", "[0]TelParams read from Registry"})
    EXPECT_TRUE(log.has(line)) << line;

  // The first value missing is the one named; the region's line names the key.
  struct {
    const char* value;
    std::string line;
  } const missing[] = {{"region", "[0]TelParamFromReg " + ChannelKey(0, 0) + " region error"},
                       {"applRev.time", "[0]TelParamFromReg applRev.time error"},
                       {"freeVerbTime", "[0]TelParamFromReg freeVerbTime error"}};
  for (const auto& m : missing) {
    // The full set is written again in each round so that just one value is missing. With region
    // still gone from the first round, the later rounds would report region again.
    ASSERT_TRUE(TelParamsToReg(0, tel_params(), 2));
    const std::string name = m.value;
    hklm.Delete(ChannelKey(0, 0), &name);
    EXPECT_FALSE(TelParamFromReg(0, &t, &dev));
    EXPECT_TRUE(log.has(m.line)) << m.line;
  }

  ASSERT_TRUE(SerParamsToReg(0, 1, ser_params()));
  EXPECT_TRUE(log.has("[0]SerParams written to Registry"));
  TYserviceSerParam s{};
  ASSERT_TRUE(SerParamsFromReg(0, 1, &s));
  EXPECT_TRUE(log.has("[0]SerParams read from Registry"));
}

TEST_F(Config, DeleteTakesAWholeTree) {
  hklm.WriteDword(ChannelKey(3, 1) + "\\Deeper", "x", 1);
  hklm.WriteDword(ChannelKey(3, 0), "y", 2);
  hklm.WriteDword(CardKey(2), "ResetBusWhenFree", 0);
  WriteConfigDefaults("C:\\");
  ASSERT_TRUE(DeleteConfig());
  platform::RegKey key;
  EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, kConfigKey), ERROR_FILE_NOT_FOUND);
  // Only the configuration key goes; the key above it stays. With nothing left to delete, the
  // second call returns false.
  EXPECT_EQ(key.open(HKEY_LOCAL_MACHINE, "Software\\Orvanta"), ERROR_SUCCESS);
  EXPECT_FALSE(DeleteConfig());
}

}  // namespace
}  // namespace profibus
