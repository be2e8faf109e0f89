// Devices and the device manager: section checks, shared opens, link-resource
// conflicts, the Profibus units, the start probes and bridge devices.
#include <chrono>
#include <thread>

#include "device_test_support.h"
#include "links/profibus/pb_link_kind.h"
#include "links/profibus/pb_receiver.h"
#include "links/serial/serial_link_kinds.h"
#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/text.h"
#include "linkhost/tavo_driver_results.h"
#include "testkit/wait.h"

namespace {

// Opens and closes devices through the device manager and checks result codes, log entries, open
// counts and free Profibus units. Each test passes its device sections to Start before the first
// Open; in many of them script_ then sets how the link behaves. Opens of one name share a device,
// so each successful open needs its own close, and a refused open must leave neither a device nor
// a used unit behind. Two tests add a thread to check deliveries and link stops that run alongside
// the manager's calls.
TEST_F(DeviceTest, SectionsThatCannotOpenAreRefusedWith102) {
  // Each section but the last has one fault. Id 0 is accepted for the serial section "Ok" but
  // refused for Profibus and bridge devices, and Bridge0 names an existing bridge, so its id is
  // the reason for the refusal.
  Start(
      "[Typ0]\ntyp=0\n[Bereich0]\nbereich=0\nnummer=1\n[Tavotyp0]\ntavotyp=0\nnummer=2\n"
      "[Id127]\nnummer=3\nid=127\n[Pb0]\ntyp=2\nid=0\n[Bridge0]\ntyp=-1\nid=0\nUsedBridge=Ok\n"
      "[Ok]\nnummer=4\nid=0\n",
      {TAVO_LINK_SERIAL, TAVO_LINK_PROFIBUS});
  struct Case {
    const char* name;
    WORD rc;
    const char* entry;
  } cases[] = {
      {"Typ0", 102, "CTavoDevice::ReadAddressInfo(Typ0): device configuration invalid"},
      {"Bereich0", 102, "CTavoDevice::ReadAddressInfo(Bereich0): device configuration invalid"},
      {"Tavotyp0", 102, "CTavoDevice::ReadAddressInfo(Tavotyp0): device configuration invalid"},
      {"Id127", 102, "CTavoDevice::ReadAddressInfo(Id127): parameter 'id' invalid"},
      {"Pb0", 102, "CTavoDevice::ReadAddressInfo(Pb0): parameter 'id' invalid"},
      {"Bridge0", 102, "CTavoDevice::ReadLinkInfo(Bridge0): SBusAddr invalid"},
      {"Ok", 0, "CTavoDevice::ReadLinkInfo(Ok)... rc = 0"},
  };
  for (const auto& c : cases) {
    CTavoDevice* device = nullptr;
    EXPECT_EQ(Open(c.name, &device), c.rc) << c.name;
    EXPECT_NE(Log().find(c.entry), std::string::npos) << c.entry;
    // A refused device must not stay in the manager's map, where a later open could find it.
    EXPECT_EQ(TavoDeviceMgr().FindDevice(c.name) != nullptr, c.rc == 0) << c.name;
    if (device) TavoDeviceMgr().CloseDevice(device);
  }
  // Pb0 was refused, so the number of free units must be back at, or still at, its full value.
  EXPECT_EQ(TavoDeviceMgr().GetFreeProfibusUnits(), TAVO_PROFIBUS_UNITS);
  EXPECT_EQ(TavoDeviceMgr().GetDeviceCount(), 0u);
}

TEST_F(DeviceTest, ANullNameIs102AndAnEmptyNameOpensNoSection) {
  Start("");
  CTavoDevice* device = nullptr;
  EXPECT_EQ(TavoDeviceMgr().OpenDevice(nullptr, &device, 0), 102);
  // No section: a serial device on port -1, with no scripted link for it.
  CTavoLinkFactory::GetInstance().SetLinkCreator(TAVO_LINK_SERIAL, nullptr);
  EXPECT_EQ(Open(""), 300);
  // The settings step ended with 0, so the 300 comes from a later step of the open.
  EXPECT_NE(Log().find("CTavoDevice::ReadLinkInfo()&(%/&(&)%($)... rc = 0"), std::string::npos);
}

TEST_F(DeviceTest, OpensOfOneNameShareTheDeviceUntilTheLastClose) {
  Start("[A]\nnummer=1\n");
  CTavoDevice *first = nullptr, *second = nullptr;
  ASSERT_EQ(Open("A", &first), 0);
  ASSERT_EQ(Open("A", &second), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetOpenCount(), 2);
  EXPECT_NE(Log().find("CTavoDeviceMgr::OpenDevice(): The device A (0) is already opened !"), std::string::npos);
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(first), 0);
  // The first close just lowers the count; the device lives on because the second open still uses
  // it.
  EXPECT_EQ(TavoDeviceMgr().FindDevice("A"), first);
  EXPECT_EQ(first->GetOpenCount(), 1);
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(second), 0);
  EXPECT_EQ(TavoDeviceMgr().FindDevice("A"), nullptr);
  // The pointer is stale by now. The manager may compare it with the devices it knows but must not
  // read through it.
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(second), 102) << "a closed device is refused, not touched";
}

TEST_F(DeviceTest, TheSecondDeviceOnASerialPortGets130AndTheFirstGoesOn) {
  // Map names are exact while sections are found without case: "a" is another
  // device on section A's port.
  Start("[A]\nnummer=5\n[B]\nnummer=5\n[C]\nnummer=6\n");
  CTavoDevice* a = nullptr;
  ASSERT_EQ(Open("A", &a), 0);
  EXPECT_EQ(Open("B"), 130);
  EXPECT_EQ(Open("a"), 130);
  EXPECT_EQ(TavoDeviceMgr().FindDevice("B"), nullptr);
  EXPECT_EQ(Open("C"), 0);
  // A request after the two refused opens shows that they did not disturb the first device's link.
  // The 5 is the answer's value, not the port: the bridge test gets it over port 9.
  WORD value = 0;
  EXPECT_EQ(a->ReadWeightDim(&value), 0);
  EXPECT_EQ(value, 5);
  TavoDeviceMgr().CloseDevice(TavoDeviceMgr().FindDevice("C"));
  TavoDeviceMgr().CloseDevice(a);
}

TEST_F(DeviceTest, The128thProfibusDeviceGets108AfterSevenTriesAndTakesNoUnit) {
  std::string sections;
  for (int i = 0; i < 128; ++i) {
    // Gives every device its own pair of card and id, so no address conflict can cause the
    // refusal: P0 to P99 take ids 1 to 100 on card 1, P100 to P127 ids 1 to 28 on card 2.
    sections += platform::format("[P%d]\ntyp=2\nkarte=%d\nid=%d\n", i, 1 + i / 100, 1 + i % 100);
  }
  Start(sections, {TAVO_LINK_PROFIBUS});
  std::vector<CTavoDevice*> devices;
  for (int i = 0; i < 127; ++i) {
    CTavoDevice* device = nullptr;
    ASSERT_EQ(Open(platform::format("P%d", i).c_str(), &device), 0) << i;
    devices.push_back(device);
  }
  EXPECT_EQ(TavoDeviceMgr().GetFreeProfibusUnits(), 0);
  // P126 has karte 1 + 126 / 100 = 2 and id 1 + 126 % 100 = 27. Id 27 on card 3 does not exist, so
  // the card number has to count in the search.
  EXPECT_EQ(TavoDeviceMgr().FindProfibusDevice(27, 2), devices[126]);
  EXPECT_EQ(TavoDeviceMgr().FindProfibusDevice(27, 3), nullptr);
  {
    // Counts the waiting between the tries: seven waits of 500 ms make 3500 ms for a timeout of
    // 3000. The block ends the clock's life before the opens that follow.
    testkit::TestClock clock;
    EXPECT_EQ(Open("P127", nullptr, 3000), 108);
    EXPECT_EQ(clock.slept_ms(), 7u * 500u);
  }
  EXPECT_EQ(TavoDeviceMgr().GetFreeProfibusUnits(), 0) << "a failed start gave back a unit it never took";
  EXPECT_EQ(TavoDeviceMgr().FindDevice("P127"), nullptr);
  // One close frees one unit, and P127 can then open at once, even with a timeout of 0.
  TavoDeviceMgr().CloseDevice(devices.back());
  devices.pop_back();
  EXPECT_EQ(Open("P127", nullptr, 0), 0);
  devices.push_back(TavoDeviceMgr().FindDevice("P127"));
  for (CTavoDevice* device : devices) TavoDeviceMgr().CloseDevice(device);
  EXPECT_EQ(TavoDeviceMgr().GetFreeProfibusUnits(), TAVO_PROFIBUS_UNITS);
}

TEST_F(DeviceTest, ACardReceiverDeliversSafelyWhileItsDeviceOpensAndCloses) {
  // The card's receiver outlives the devices on the card: telegrams handed on
  // while a device starts, fails or closes must neither reach a deleted device nor
  // be lost (the pool is checked empty at the end).
  Start("[P]\ntyp=2\nkarte=1\nid=5\n", {TAVO_LINK_PROFIBUS});
  std::atomic<bool> stop{false};
  std::atomic<int> delivered{0};
  // Plays the card's receiver and keeps offering telegrams for id 5 on card 1, whether or not the
  // device is open at that moment.
  std::thread receiver([&] {
    while (!stop) {
      CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
      ASSERT_NE(tel, nullptr);
      tel->PutWCom(0x4100, 0);
      tel->PrepareToSend(5, 9);  // not for this PC: logged and freed by the device
      // The result decides who owns the telegram: on true the device has taken it and frees it, on
      // false it is still ours. Freeing it in both cases would free it twice; freeing it in
      // neither would leave the pool short.
      if (TavoDeviceMgr().ForwardToProfibusDevice(5, 1, tel)) {
        ++delivered;
      } else {
        FreeTel(tel);
      }
    }
  });
  for (int round = 0; round < 40; ++round) {
    // Taken before the open, so a delivery during the device's start counts as well.
    const int before = delivered;
    CTavoDevice* device = nullptr;
    ASSERT_EQ(Open("P", &device), 0) << round;
    // Open until the receiver has reached it at least once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (delivered == before && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // If nothing arrives, the wait above ends after five seconds and this check reports the round,
    // so the test does not hang.
    EXPECT_GT(delivered.load(), before) << round;
    EXPECT_EQ(TavoDeviceMgr().CloseDevice(device), 0);
  }
  // The receiver loops until this is set, so it has to come before the join.
  stop = true;
  receiver.join();
}

TEST_F(DeviceTest, TcpDevicesAreFoundByResolvedAddressAndReceivePort) {
  Start("[T1]\ntyp=5\nipAddr=127.0.0.2\nempfPort=2000\n[T2]\ntyp=5\nipAddr=localhost\nempfPort=2001\n"
        "[T3]\ntyp=5\nipAddr=127.0.0.2\nempfPort=2000\n",
        {TAVO_LINK_TCPIP});
  CTavoDevice *t1 = nullptr, *t2 = nullptr;
  ASSERT_EQ(Open("T1", &t1), 0);
  ASSERT_EQ(Open("T2", &t2), 0);
  // T3 repeats both the address and the receive port of T1, and that pair has to be unique.
  EXPECT_EQ(Open("T3"), 130);
  std::uint32_t loopback2 = 0, loopback1 = 0;
  ASSERT_TRUE(ResolveHost("127.0.0.2", &loopback2));
  ASSERT_TRUE(ResolveHost("127.0.0.1", &loopback1));
  // The first part of the address is in the highest byte: 127 is 0x7F and the final 2 is the
  // lowest byte.
  EXPECT_EQ(loopback2, 0x7F000002u);
  EXPECT_EQ(TavoDeviceMgr().FindTcpDevice(loopback2, 2000), t1);
  // The address belongs to T1 and the port to T2; a match needs both from the same device.
  EXPECT_EQ(TavoDeviceMgr().FindTcpDevice(loopback2, 2001), nullptr);
  // T2 was configured as "localhost" and is found by the number that name resolves to.
  EXPECT_EQ(TavoDeviceMgr().FindTcpDevice(loopback1, 2001), t2);
  TavoDeviceMgr().CloseDevice(t1);
  TavoDeviceMgr().CloseDevice(t2);
}

TEST_F(DeviceTest, EveryCloseRereadsTheDriverSettings) {
  Start("[A]\nnummer=1\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("A", &device), 0);
  EXPECT_EQ(TavoLogGetLevel(), 0);
  // Replaces the whole file, so section A is written again. The new level must not take effect
  // yet; the close below reads the file and raises it from 0 to 3.
  WriteFile(kTavoDeviceFileName, "[DEBUG]\nLogError=1\nDebugLevel=3\nErrorFile=DevTest\n[A]\nnummer=1\n");
  EXPECT_EQ(TavoLogGetLevel(), 0);
  TavoDeviceMgr().CloseDevice(device);
  EXPECT_EQ(TavoLogGetLevel(), 3);
}

TEST_F(DeviceTest, ASilentLineOpensOnlyWithForceOpenDevice) {
  Start("[Force]\nnummer=1\nversion=70000\nforceOpenDevice=1\n[Strict]\nnummer=2\nversion=70000\nforceOpenDevice=0\n");
  // No answer comes back from here on, so both opens fail their start probe; forceOpenDevice alone
  // decides what happens then.
  script_.silent = true;
  CTavoDevice* device = nullptr;
  EXPECT_EQ(Open("Force", &device), 0);
  EXPECT_NE(Log().find("CTavoDevice::Init() device opened with DEV_WAITING_ALIVE_E"), std::string::npos);
  EXPECT_EQ(Open("Strict"), 105);
  EXPECT_NE(Log().find("CTavoDevice::Init() failed with error 105"), std::string::npos);
  // The strict device has to be gone from the map, while the forced one stays open and needs a
  // close.
  EXPECT_EQ(TavoDeviceMgr().FindDevice("Strict"), nullptr);
  TavoDeviceMgr().CloseDevice(device);
}

TEST_F(DeviceTest, TheStartProbeFollowsTheConfiguredVersion) {
  Start("[New]\nnummer=1\nversion=66000\n[Old]\nnummer=2\nversion=50000\n[Odd]\nnummer=3\nversion=70000\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("New", &device), 0);
  // The version from the device's answer, 74000, replaces the configured 66000.
  EXPECT_EQ(device->GetSoftwareVersion(), 74000u);
  ASSERT_EQ(script_.sent.size(), 1u);
  EXPECT_EQ(script_.sent[0], (std::pair<WORD, std::string>{0x970C, "1"}));
  TavoDeviceMgr().CloseDevice(device);

  // Clears the record, so the next check sees just the probe of "Old".
  script_.sent.clear();
  ASSERT_EQ(Open("Old", &device), 0);
  // A device configured with 50000 is probed with 0x0120 and not asked for its version, so the
  // configured number stays.
  EXPECT_EQ(device->GetSoftwareVersion(), 50000u);
  EXPECT_EQ(script_.Commands(), std::vector<WORD>{0x0120});
  TavoDeviceMgr().CloseDevice(device);

  // The version question is now answered with a command that the reader does not know, and the
  // open has to fail with 650.
  script_.versionReply = 0x3103;
  EXPECT_EQ(Open("Odd"), 650);
  EXPECT_NE(Log().find("CTavoDevice::ReadTavoSoftwareVersion(): unknown tel received"), std::string::npos);
}

TEST_F(DeviceTest, ATelegramWaitingWhenTheLinkStopsComesBackWith105) {
  Start("[A]\nnummer=1\nid=4\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("A", &device), 0);
  // Set after the open, whose start probe still needs a working link.
  script_.stalled = true;
  WORD result = 0;
  std::thread sender([&] {
    CTavoTel* tel = device->CreateTel(1, 20);
    tel->PutWCom(0x0120, 0);
    tel->PrepareToSend(1, 4);
    result = device->SendToLink(tel, true);
    device->FreeTel(tel);  // the sender still owns its telegram
  });
  // Stopping the link before the telegram is queued would test a different path, so this waits
  // until it is in the send queue.
  EXPECT_TRUE(testkit::WaitUntil([&] { return device->GetLink()->SendQueue().GetCount() != 0; }));
  device->GetLink()->Exit();
  // result is a plain variable written by the other thread; it may be read after the join and not
  // earlier.
  sender.join();
  EXPECT_EQ(result, 105);
  TavoDeviceMgr().CloseDevice(device);
}

// The number is the part before the point times 10000 plus four digits after it, filled up with
// zeros: "7.40" gives 70000 + 4000. "10.12345" loses its fifth digit and gives 101234, "7.4a"
// stops at the letter, and a missing part counts as 0, so ".5" gives 5000.
TEST_F(DeviceTest, VersionTexts) {
  const std::pair<const char*, DWORD> table[] = {
      {"7.40", 74000}, {"6.6", 66000}, {"7", 70000}, {"10.12345", 101234}, {"7.4a", 74000}, {"", 0}, {".5", 5000}};
  for (const auto& [text, version] : table) EXPECT_EQ(CTavoDevice::ParseSoftwareVersion(text), version) << text;
}

TEST_F(DeviceTest, BridgeClientsUseTheirMastersLinkAndTable) {
  Start("[M]\nnummer=9\nid=2\nIsBridge=1\n[C3]\ntyp=-1\nid=3\nUsedBridge=M\n[C4]\ntyp=-1\nid=4\nUsedBridge=M\n");
  CTavoDevice *master = nullptr, *c3 = nullptr, *c4 = nullptr;
  ASSERT_EQ(Open("M", &master), 0);
  ASSERT_EQ(Open("C3", &c3), 0);
  ASSERT_EQ(Open("C4", &c4), 0);
  // One open is the test's own, and each bridge client holds another, so the master cannot vanish
  // under its clients.
  EXPECT_EQ(master->GetOpenCount(), 3);
  EXPECT_EQ(master->GetBridgeClient(3), c3);
  EXPECT_EQ(master->GetBridgeClient(4), c4);
  // The client's own request goes over the master's line and its answer comes back
  // to the client through the master's table.
  WORD value = 0;
  EXPECT_EQ(c3->ReadWeightDim(&value), 0);
  EXPECT_EQ(value, 5);
  // Closing a client removes its entry from the master's table and gives back its open of the
  // master. The other client's entry must stay.
  TavoDeviceMgr().CloseDevice(c3);
  EXPECT_EQ(master->GetBridgeClient(3), nullptr);
  EXPECT_EQ(master->GetBridgeClient(4), c4);
  EXPECT_EQ(master->GetOpenCount(), 2);
  TavoDeviceMgr().CloseDevice(c4);
  // The clients are closed first; this last close then brings the master's count to zero.
  TavoDeviceMgr().CloseDevice(master);
  EXPECT_EQ(TavoDeviceMgr().GetDeviceCount(), 0u);
}

TEST_F(DeviceTest, ABridgeThroughItselfIsRefused) {
  // The bridge name differs from the section name in case alone. It must still be recognised as
  // the device itself, since sections are found without regard to case.
  Start("[Loop]\ntyp=-1\nid=3\nUsedBridge=LOOP\n");
  EXPECT_EQ(Open("Loop"), 102);
  EXPECT_EQ(TavoDeviceMgr().GetDeviceCount(), 0u);
}

TEST_F(DeviceTest, AFamilyThatForcesASerialLinkGetsOneAndReleasesIt) {
  // tavotyp 7 makes a height gauge (link type 6) of a section whose typ says 2: the
  // serial link refuses kind 2, and no Profibus unit or card is involved.
  CTavoLinkFactory& factory = CTavoLinkFactory::GetInstance();
  // The test keeps its own pointer to the Profibus kind so that it can ask for the card count
  // after the open.
  auto cards = std::make_shared<CPbLinkKind>(CTavoProfibusKind{});
  factory.RegisterDefaultKind(std::make_shared<CComLinkKind>(CTavoLinkComThreads{}));
  factory.RegisterKind(TAVO_LINK_PROFIBUS, cards);
  Start("[Gauge]\ntavotyp=7\ntyp=2\nid=5\nnummer=3\n", {});
  // The open fails with 301 in the serial link. The checks below make sure that typ=2 alone took
  // neither a unit nor a card.
  EXPECT_EQ(Open("Gauge"), 301);
  EXPECT_EQ(TavoDeviceMgr().GetFreeProfibusUnits(), TAVO_PROFIBUS_UNITS);
  EXPECT_EQ(cards->GetCardCount(), 0u);
  // The factory is shared by all tests, so the kinds registered here are taken out again.
  factory.RegisterKind(TAVO_LINK_PROFIBUS, nullptr);
  factory.RegisterDefaultKind(nullptr);
}

// Types 2, 5 and 9 have limits of their own; 1, 8 and the bridge type -1 share 900.
TEST_F(DeviceTest, LargestTelegramSizePerLinkType) {
  const std::pair<INT, DWORD> table[] = {{2, 500}, {5, 4000}, {9, 4096}, {1, 900}, {8, 900}, {-1, 900}};
  for (const auto& [type, size] : table) EXPECT_EQ(CTavoDevice::MaxTelSizeForLinkType(type), size) << type;
}

}  // namespace
