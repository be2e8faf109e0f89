// The card service's records cross as their exact bytes: fields land at the
// offsets of the type library, 16- and 32-bit numbers little-endian.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "comdpr/com_dpr.h"

namespace {

// Copies records into byte vectors and compares them with literal bytes, so that a moved field, a
// changed width or another byte order fails a test. Numbers with unequal bytes and negative values
// are used, since those reveal swapped or wrongly extended fields. The last test checks the method
// slots instead, on which calls between processes depend in the same way.
template <class T>
std::vector<BYTE> BytesOf(const T& record) {
  std::vector<BYTE> b(sizeof(T));
  std::memcpy(b.data(), &record, sizeof(T));
  return b;
}

}  // namespace

TEST(ComDprRecords, SendRequestIsFourteenBytesLittleEndian) {
  TYtelSendAnf_ anf{};
  anf.stnAdr.region = 0;
  anf.stnAdr.zielAdr = 7;
  anf.flussKont.timeout = 3768;  // 0x0EB8
  anf.flussKont.retryLimit = 2;
  anf.ack = 1;
  anf.antwort = 0;
  anf.moreData = 0;
  anf.bufferMaxSize = 32000;  // 0x7D00
  anf.bufferUsedSize = 0x1234;
  // Comparing whole vectors also fixes the size at 14 bytes. The ack lands at offset 6, and the
  // two buffer sizes fill offsets 10 to 13, low byte first.
  EXPECT_EQ(BytesOf(anf), (std::vector<BYTE>{0, 7, 0xB8, 0x0E, 2, 0, 1, 0, 0, 0, 0x00, 0x7D, 0x34, 0x12}));
  EXPECT_EQ(anf.flussKont.timeout, 3768);
}

TEST(ComDprRecords, TelegramParametersPlaceSignedAndWideFields) {
  TYserviceTelParam p{};
  p.region = 255;
  p.sysChkSum = -2;
  p.maxAnzVerb = 62;
  p.freeVerbTime = -1;
  p.timeout = 1000;
  p.aktStDatPrio = 9;
  const auto b = BytesOf(p);
  EXPECT_EQ(b[0], 255);
  // In two's complement -2 is 0xFFFFFFFE, so the low byte FE comes first at offset 4.
  EXPECT_EQ((std::vector<BYTE>(b.begin() + 4, b.begin() + 8)), (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(b[16], 62);
  EXPECT_EQ((std::vector<BYTE>(b.begin() + 20, b.begin() + 24)), (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));
  // 1000 is 0x03E8, stored as E8 and then 03.
  EXPECT_EQ(b[24], 0xE8);
  EXPECT_EQ(b[25], 0x03);
  EXPECT_EQ(b[31], 9);
  EXPECT_EQ(static_cast<LONG>(p.sysChkSum), -2);
  EXPECT_EQ(static_cast<LONG>(p.freeVerbTime), -1);
}

TEST(ComDprRecords, SmallRecordsKeepTheirLayouts) {
  TYtelVerbAufb v{};
  v.stnAdr.zielAdr = 5;
  v.aktStDat.aktID = 202;
  v.aktStDat.prio = 81;
  EXPECT_EQ(BytesOf(v), (std::vector<BYTE>{0, 5, 0, 0, 202, 81}));

  TYtelPcVerbAddr a{};
  a.addr = 5;
  a.verbHdl = 0x0301;
  EXPECT_EQ(BytesOf(a), (std::vector<BYTE>{5, 0, 0x01, 0x03}));

  TYtelEmpfAntw_ e{};
  e.quellAdr = 3;
  e.bufferUsedSize = 500;
  // 500 is 0x01F4, which puts F4 and 01 in the last two bytes.
  EXPECT_EQ(BytesOf(e), (std::vector<BYTE>{3, 0, 0, 0, 0, 0, 0xF4, 0x01}));
}

TEST(ComDprRecords, InterfaceDescribesAllTwentyTwoMethodsInSlotOrder) {
  using D = platform::com::Interface<IComDpr2>;
  // Slots count from 0, so 22 methods end at slot 21. A method inserted in the middle would shift
  // the slots of those after it.
  EXPECT_EQ(D::method_count, 22);
  EXPECT_EQ(D::slot_of<&IComDpr2::ComDprGetVersion>(), 0);
  EXPECT_EQ(D::slot_of<&IComDpr2::ComTelPcGetQueueData>(), 12);
  EXPECT_EQ(D::slot_of<&IComDpr2::ComProfibusInitTelSpontData>(), 14);
  EXPECT_EQ(D::slot_of<&IComDpr2::ComTelDisconnect>(), 15);
  EXPECT_EQ(D::slot_of<&IComDpr2::ComTelPcGetQueueData2>(), 21);
  // The first interface holds the first 15, in the same slots.
  using D1 = platform::com::Interface<IComDpr>;
  // Slots 0 to 14 are common to both interfaces; ComTelDisconnect at 15 is the first one beyond
  // them.
  EXPECT_EQ(D1::method_count, 15);
  EXPECT_EQ(D1::slot_of<&IComDpr::ComDprGetVersion>(), 0);
  EXPECT_EQ(D1::slot_of<&IComDpr::ComTelPcGetQueueData>(), 12);
  EXPECT_EQ(D1::slot_of<&IComDpr::ComProfibusInitTelSpontData>(), 14);
}
