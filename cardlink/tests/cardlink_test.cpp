// The card access entry points against the simulated card. The library keeps one
// vendor handle per process; each test runs in a process of its own.
#include "cardlink/cardlink.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card_firmware.h"
#include "platform/test_root.h"
#include "profibus_vendor/card_shm.h"
#include "profibus_vendor/vendor_api.h"

namespace {

const pbvendor::SimCounters* counters(const char* path) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  auto get = reinterpret_cast<pbvendor::PfnGetCounters>(dlsym(lib, "PbSimGetCounters"));
  dlclose(lib);  // still loaded by cardlink
  return get ? get() : nullptr;
}

class Cardlink : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORVANTA_PROFIBUS_LIBRARY", PB_VENDOR_LIB, 1);
    pbcard::CardFirmware::Options o;
    firmware = std::make_unique<pbcard::CardFirmware>(o);
    ASSERT_TRUE(firmware->start());
  }
  void TearDown() override {
    NTMemExit();
    firmware->stop();
    unsetenv("ORVANTA_PROFIBUS_LIBRARY");
  }
  platform::TestRoot root;
  std::unique_ptr<pbcard::CardFirmware> firmware;
};

TEST_F(Cardlink, EveryEntryFailsWithItsValueBeforeInit) {
  std::uint8_t buf[8] = {};
  EXPECT_EQ(NTMemPut(0, buf, 8), 2);
  EXPECT_EQ(NTMemGet(0, buf, 8), 3);
  EXPECT_EQ(NTMemExit(), 4);
  EXPECT_EQ(NTIsrInit(1, 2), 7);
  EXPECT_EQ(NTIsrExit(), 8);
  EXPECT_EQ(NTMemRead(1, 2, 3, 4), 3);
  EXPECT_EQ(counters(PB_VENDOR_LIB), nullptr);  // the vendor library was never loaded
}

TEST_F(Cardlink, EntryPointsReachCardZero) {
  ASSERT_EQ(NTMemInit(), 0);
  const pbvendor::SimCounters* c = counters(PB_VENDOR_LIB);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->konstruktor_calls, 1u);

  const std::uint8_t out[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(NTMemPut(0x0100, out, 65541), 0);  // only the low 16 bits travel
  EXPECT_EQ(c->last_put_len, 5u);
  std::uint8_t in[5] = {};
  EXPECT_EQ(NTMemGet(0x0100, in, 5), 0);
  EXPECT_EQ(std::memcmp(in, out, 5), 0);
  EXPECT_EQ(NTMemGet(0x1FFF, in, 5), 3);  // past the card's 8 KiB

  EXPECT_EQ(NTIsrInit(0xAABBCCDD, 0x10005), 0);
  EXPECT_EQ(c->read_repeated_first, 0xAABBCCDDu);
  EXPECT_EQ(c->read_repeated_second, 5);
  EXPECT_EQ(NTIsrExit(), 0);
  EXPECT_EQ(NTMemRead(1, 2, 3, 4), 0);
  EXPECT_EQ(c->read_args[3], 4u);

  EXPECT_EQ(NTMemExit(), 0);
  EXPECT_EQ(NTMemGet(0x0100, in, 5), 3);
}

TEST_F(Cardlink, ReadsAndWritesFailOnceTheCardHasGone) {
  ASSERT_EQ(NTMemInit(), 0);
  std::uint8_t buf[4] = {1, 2, 3, 4};
  ASSERT_EQ(NTMemPut(0x0100, buf, 4), 0);
  ASSERT_EQ(std::remove(pbcard::card_shm_path(0).c_str()), 0);
  EXPECT_EQ(NTMemPut(0x0100, buf, 4), 2);
  EXPECT_EQ(NTMemGet(0x0100, buf, 4), 3);
}

TEST_F(Cardlink, AbsentCardAndOtherSystems) {
  auto konstruktor_calls = [] {
    const pbvendor::SimCounters* c = counters(PB_VENDOR_LIB);
    return c ? c->konstruktor_calls : 0u;
  };
  const unsigned before = konstruktor_calls();
  CardlinkSetNtFamily(0);
  EXPECT_EQ(NTMemInit(), 1);  // nothing loaded, nothing called
  EXPECT_EQ(konstruktor_calls(), before);
  CardlinkSetNtFamily(1);
  firmware->stop();
  EXPECT_EQ(NTMemInit(), 1);  // the library loads, the card is not there
  EXPECT_EQ(NTMemExit(), 0);
}

TEST_F(Cardlink, LibraryWithoutTearDownStaysLoaded) {
  setenv("ORVANTA_PROFIBUS_LIBRARY", PB_VENDOR_LIB_NO_DEKONSTRUKTOR, 1);
  ASSERT_EQ(NTMemInit(), 0);
  EXPECT_EQ(NTMemExit(), 4);
  const pbvendor::SimCounters* c = counters(PB_VENDOR_LIB_NO_DEKONSTRUKTOR);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(NTMemInit(), 0);  // not reloaded: the same image runs its set-up again
  EXPECT_EQ(c->konstruktor_calls, 2u);
}

TEST_F(Cardlink, RelativeLibraryPathIsNotSearched) {
  setenv("ORVANTA_PROFIBUS_LIBRARY", "libProfibus.so", 1);
  // Falls back to the library beside libcardlink.so, an absolute path.
  EXPECT_EQ(NTMemInit(), 0);
  EXPECT_NE(std::string(CardlinkVersion()).find("2.0.0.0"), std::string::npos);
}

}  // namespace
