// The communication class against devices on scripted links: handles, the
// request round trip, the checks of its arguments, device information and the
// close of what a client leaves open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "device_test_support.h"
#include "platform/bstr.h"
#include "platform/text.h"
#include "servicehost/device_handles.h"
#include "server/tavo_driver_communication.h"
#include "tavo_tel_converter.h"

namespace {

using platform::Bstr;

// One client's object.
struct Client {
  // Declared before itf because members are initialised in that order and itf takes its pointer
  // from impl. Both name the same object: itf holds it, while impl serves only for calls the
  // interface does not offer, such as GetDeviceHandleCount(), and must not be deleted.
  CTavoDriverCommunication* impl = new CTavoDriverCommunication();
  platform::ComPtr<ITavoDriverCommunication> itf{impl};

  // The driver's result arrives in the last out argument, while the call itself answers S_OK even
  // when the driver refuses. The helpers start that result at -1, so a call that forgets to write
  // it cannot pass for a success.
  LONG Open(const char16_t* device, LONG* handle, const char16_t* client = u"spoolgate") {
    LONG state = -1;
    EXPECT_EQ(itf->Open(Bstr(device).get(), Bstr(client).get(), handle, &state), S_OK);
    return state;
  }
  LONG Close(LONG handle) {
    LONG state = -1;
    EXPECT_EQ(itf->Close(handle, &state), S_OK);
    return state;
  }
  // The interface takes the receive handle before the telegram; this helper takes them the other
  // way round. On a refusal *receive keeps the caller's value, which the tests below check with
  // -7.
  LONG Send(LONG handle, BSTR tel, LONG* receive, LONG timeout = 3000) {
    LONG err = -1;
    EXPECT_EQ(itf->SendRequest(handle, receive, tel, timeout, &err), S_OK);
    return err;
  }
  // The telegram is binary and contains NUL bytes, so its size comes from the string's byte length
  // and not from a terminator. bytes may be null when only the result code matters, and it keeps
  // its old content when no string came back. The string is freed here in either case.
  LONG Receive(LONG handle, LONG receive, std::string* bytes, LONG* more, LONG timeout = 3000) {
    LONG err = -1;
    BSTR tel = nullptr;
    EXPECT_EQ(itf->ReceiveResponse(handle, receive, &tel, more, timeout, &err), S_OK);
    if (bytes && tel) bytes->assign(reinterpret_cast<const char*>(tel), platform::SysStringByteLen(tel));
    platform::SysFreeString(tel);
    return err;
  }
  // The answer of GetDeviceInformation: its result and the bytes of its string
  // ("none" when it gave no string).
  std::pair<LONG, std::string> Info(LONG handle, LONG level) {
    LONG err = -1;
    BSTR info = nullptr;
    EXPECT_EQ(itf->GetDeviceInformation(handle, level, &info, &err), S_OK);
    std::string bytes = info ? std::string(reinterpret_cast<const char*>(info), platform::SysStringByteLen(info))
                             : std::string("none");
    platform::SysFreeString(info);
    return {err, bytes};
  }
};

// A read request of the command as the client sends it.
Bstr Request(WORD command) {
  // The telegram is needed only until its bytes are in the string. It has to be freed here,
  // because TearDown() expects an empty telegram pool.
  CTavoTel* tel = CreateTel(nullptr, nullptr, 0, 20);
  tel->PutWCom(command, 0);
  tel->PrepareToSend(0, 0);
  BSTR s = nullptr;
  EXPECT_EQ(TavoTelToBstr(tel, &s), 0);
  FreeTel(tel);
  return Bstr::adopt(s);
}

// The four bytes of a number, lowest first, as the device information carries them: 450 is 0x1C2
// and gives C2 01 00 00.
std::string Bytes(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

class DriverCommunicationTest : public DeviceTest {
 protected:
  // The handle counter outlives a single test, so it is put back to 0; without this the handles 0
  // and 1 expected below would depend on the tests that ran before.
  void SetUp() override { DeviceHandles().SetNext(0); }
};

TEST_F(DriverCommunicationTest, TwoClientsShareOneDeviceUnderTwoHandles) {
  Start("[A]\nnummer=1\n[Bad]\ntyp=0\n");
  Client first, second;
  LONG h1 = -1, h2 = -1, untouched = 77;
  ASSERT_EQ(first.Open(u"A", &h1), 0);
  ASSERT_EQ(second.Open(u"A", &h2), 0);
  EXPECT_EQ(h1, 0);
  EXPECT_EQ(h2, 1);
  // Found by name, this is the one object behind both handles. The pointer may be used only while
  // one of them is open, since the last close removes the device from the manager.
  CTavoDevice* device = TavoDeviceMgr().FindDevice("A");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetOpenCount(), 2);
  // An open that fails reports 102 and must leave the caller's handle alone; 77 is there to show a
  // stray write.
  EXPECT_EQ(first.Open(u"Bad", &untouched), 102);
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(first.Close(h1), 0);
  EXPECT_EQ(first.Close(h1), 155);
  EXPECT_EQ(second.Close(h1), 155) << "a handle belongs to the object that opened it";
  // Of the three closes so far only the first succeeded, so the count went from 2 to 1. Had a
  // refused close counted too, the device would be gone while the second client still uses it.
  EXPECT_EQ(device->GetOpenCount(), 1);
  EXPECT_EQ(second.Close(h2), 0);
  EXPECT_EQ(TavoDeviceMgr().FindDevice("A"), nullptr);
}

TEST_F(DriverCommunicationTest, HandlesWrapAfter10000AndSkipThoseStillOpen) {
  Start("[A]\nnummer=1\n");
  Client client;
  LONG h0 = -1, h = -1;
  ASSERT_EQ(client.Open(u"A", &h0), 0);
  EXPECT_EQ(h0, 0);
  // Handles run from 0 to 10000. Starting at 9999 the next two opens take 9999 and 10000, then the
  // counter wraps to 0, finds it held by h0 and goes on to 1.
  DeviceHandles().SetNext(9999);
  LONG h9999 = -1, h10000 = -1;
  ASSERT_EQ(client.Open(u"A", &h9999), 0);
  ASSERT_EQ(client.Open(u"A", &h10000), 0);
  EXPECT_EQ(h9999, 9999);
  EXPECT_EQ(h10000, 10000);
  ASSERT_EQ(client.Open(u"A", &h), 0);
  EXPECT_EQ(h, 1) << "0 is still open";
  EXPECT_EQ(client.Close(h0), 0);
  // Now the search starts on a handle that is in use: 10000 is skipped, the counter wraps, and 0
  // is taken because h0 has just been closed.
  DeviceHandles().SetNext(10000);
  LONG again = -1;
  ASSERT_EQ(client.Open(u"A", &again), 0);
  EXPECT_EQ(again, 0) << "10000 is open, 0 is free again";
  // Open are 9999, 10000, 1 and 0. They are left to the client's destructor, which runs before
  // TearDown().
  EXPECT_EQ(client.impl->GetDeviceHandleCount(), 4u);
}

TEST_F(DriverCommunicationTest, ARequestAndItsResponse) {
  Start("[A]\nnummer=1\nid=4\n");
  Client client;
  LONG h = -1, receive = -1, more = -1;
  ASSERT_EQ(client.Open(u"A", &h), 0);
  Bstr request = Request(0x0120);
  ASSERT_EQ(client.Send(h, request.get(), &receive), 0);
  EXPECT_TRUE(client.impl->IsReceiveHandleRegistered(receive));
  std::string reply;
  ASSERT_EQ(client.Receive(h, receive, &reply, &more), 0);
  // Zero means that no further response follows for this request, which is also why the receive
  // handle is gone afterwards.
  EXPECT_EQ(more, 0);
  // "C<length>A<address word>", NUL, header and the command 0x0120 with 5.
  ASSERT_GT(reply.size(), 4u);
  EXPECT_EQ(reply.substr(0, 1), "C");
  const size_t nul = reply.find('\0');
  ASSERT_NE(nul, std::string::npos);
  // Skips the NUL and the four header bytes. What follows is the command word, high byte first,
  // and the value 5 in the same order.
  EXPECT_EQ(reply.substr(nul + 1 + 4, 4), std::string("\x01\x20\x00\x05", 4));
  EXPECT_FALSE(client.impl->IsReceiveHandleRegistered(receive)) << "the final response ends the handle";
  // The handle ended with the final response, so reading again and aborting are both refused with
  // 155 instead of waiting for a telegram that will not come.
  EXPECT_EQ(client.Receive(h, receive, nullptr, &more), 155);
  LONG err = -1;
  EXPECT_EQ(client.itf->Abort(h, receive, &err), S_OK);
  EXPECT_EQ(err, 155);
  EXPECT_EQ(client.Close(h), 0);
}

TEST_F(DriverCommunicationTest, AMalformedTelegramStringIs156AndRegistersNoReceiveHandle) {
  Start("[A]\nnummer=1\n");
  Client client;
  LONG h = -1;
  ASSERT_EQ(client.Open(u"A", &h), 0);
  // The lengths are given explicitly because the strings contain a NUL. The second announces 9
  // bytes but carries 2, the third has a matching length but starts with the wrong letter, and the
  // last announces no bytes at all. The empty one is sent as a null string.
  const std::string bad[] = {std::string(""), std::string("C9A0\0\x01\x02", 7), std::string("X4A0\0abcd", 9),
                             std::string("C0A0\0", 5)};
  for (const auto& text : bad) {
    LONG receive = -7;
    Bstr s = Bstr::from_bytes(text);
    EXPECT_EQ(client.Send(h, text.empty() ? nullptr : s.get(), &receive), 156) << text.size();
    EXPECT_EQ(receive, -7);
  }
  // A receive handle registered by mistake would show up here even though the caller never got its
  // number. The timeout of 0 keeps the check from waiting.
  for (LONG r = 0; r < 5; ++r) {
    EXPECT_FALSE(client.impl->IsReceiveHandleRegistered(r));
    LONG more = 0;
    EXPECT_EQ(client.Receive(h, r, nullptr, &more, 0), 155);
  }
  LONG receive = 0;
  EXPECT_EQ(client.Send(h + 1, Request(0x0120).get(), &receive), 155) << "a handle not open";
  EXPECT_EQ(client.Close(h), 0);
}

// A request whose operands run past its own length is refused at once with 156:
// it never reaches the device and holds no channel.
TEST_F(DriverCommunicationTest, ARequestWhoseOperandsRunPastItsLengthIs156AtOnce) {
  Start("[A]\nnummer=1\nid=4\n");
  Client client;
  LONG h = -1;
  ASSERT_EQ(client.Open(u"A", &h), 0);
  // Taken after the open, so commands sent while the device started do not disturb the comparison
  // at the end.
  const size_t sentBefore = script_.Commands().size();
  struct Case {
    const char* what;
    std::string body;  // after the four header bytes
  } cases[] = {
      {"no command code", ""},
      {"a value cut short", std::string("\x01\x20\x00", 3)},
      {"a block longer than the request", std::string("\x97\x03\x00\x09" "AB", 6)},
      {"a list longer than the request", std::string("\x46\x00\x00\x40\x41\x01\x00\x05\x40\x02", 10)},
      {"an operand past its list's end", std::string("\x46\x00\x00\x02\x41\x01\x00\x05", 8)},
  };
  for (const Case& c : cases) {
    // The announced length always matches the bytes sent, so only the check of the operands can
    // refuse these. For the value cut short, 4 header bytes and 3 body bytes give "C7A0": the
    // command word is whole, but its value has one byte instead of two.
    const std::string tel = std::string("\x90\x71\x00\x00", 4) + c.body;
    const std::string text = "C" + std::to_string(tel.size()) + "A0" + std::string(1, '\0') + tel;
    LONG receive = -7;
    EXPECT_EQ(client.Send(h, Bstr::from_bytes(text).get(), &receive), 156) << c.what;
    EXPECT_EQ(receive, -7) << c.what;
  }
  EXPECT_EQ(script_.Commands().size(), sentBefore) << "nothing went to the device";
  // Every channel is still free: a well-formed request goes through without waiting.
  LONG receive = -1, more = -1;
  ASSERT_EQ(client.Send(h, Request(0x0120).get(), &receive, 0), 0);
  EXPECT_EQ(client.Receive(h, receive, nullptr, &more), 0);
  EXPECT_EQ(client.Close(h), 0);
}

TEST_F(DriverCommunicationTest, CloseAbortsThePendingRequestAndFreesItsChannel) {
  Start("[A]\nnummer=1\nid=4\n");
  Client first, second;
  LONG h1 = -1, h2 = -1, r1 = -1, r2 = -1, more = 0;
  ASSERT_EQ(first.Open(u"A", &h1), 0);
  ASSERT_EQ(second.Open(u"A", &h2), 0);
  ASSERT_EQ(first.Send(h1, Request(0x0120).get(), &r1), 0);
  // The first client never reads: its request holds the channel until it closes.
  EXPECT_EQ(first.Close(h1), 0);
  EXPECT_EQ(first.impl->GetDeviceHandleCount(), 0u);
  EXPECT_FALSE(first.impl->IsReceiveHandleRegistered(r1));
  // With a timeout of 0 the request cannot wait for a channel, so its success shows that the close
  // had already given the channel back. The equal receive handle below confirms that the same one
  // is used again.
  ASSERT_EQ(second.Send(h2, Request(0x0120).get(), &r2, 0), 0) << "the channel is free at once";
  EXPECT_EQ(r2, r1);
  EXPECT_EQ(second.Receive(h2, r2, nullptr, &more), 0);
  EXPECT_EQ(second.Close(h2), 0);
}

TEST_F(DriverCommunicationTest, TheLastReleaseClosesWhatIsStillOpen) {
  Start("[A]\nnummer=1\nid=4\n[B]\nnummer=2\n");
  {
    Client client;
    LONG h = -1, r = -1;
    ASSERT_EQ(client.Open(u"A", &h), 0);
    // Overwrites the handle of device A on purpose: from here on only the object itself knows that
    // A is open and can close it.
    ASSERT_EQ(client.Open(u"B", &h), 0);
    ASSERT_EQ(client.Send(h, Request(0x0120).get(), &r), 0);
  }
  // The client has left its scope, and with it went both devices and the request nobody read. A
  // telegram it left behind would be noticed in TearDown().
  EXPECT_EQ(TavoDeviceMgr().GetDeviceCount(), 0u);
}

TEST_F(DriverCommunicationTest, TheReceiveQueueOperationsDoNothing) {
  Start("[A]\nnummer=1\n");
  Client client;
  LONG h = -1;
  ASSERT_EQ(client.Open(u"A", &h), 0);
  // Marker values. These operations give 155 as the return value of the call itself and write none
  // of their out arguments.
  LONG err = 11, queue = 12;
  BSTR tel = nullptr;
  Bstr name(u"q");
  EXPECT_EQ(client.itf->CreateReceiveQueue(h, name.get(), 0, name.get(), &queue, &err), 155);
  EXPECT_EQ(client.itf->DeleteReceiveQueue(h, 1, &err), 155);
  EXPECT_EQ(client.itf->ReceiveSpontaneous(h, 1, &tel, 0, &err), 155);
  EXPECT_EQ(client.itf->SendAck(h, name.get(), &err), 155);
  EXPECT_EQ(err, 11);
  EXPECT_EQ(queue, 12);
  EXPECT_EQ(tel, nullptr);
  EXPECT_EQ(client.Close(h), 0);
}

TEST_F(DriverCommunicationTest, DeviceInformationPerLevelAndLinkKind) {
  Start("[Ser]\nnummer=1\ntavotyp=3\n[Tcp]\ntyp=5\nipAddr=127.0.0.2\nempfPort=2000\n"
        "[Usb]\ntyp=9\n[Pb]\ntyp=2\nkarte=1\nid=3\n",
        {TAVO_LINK_SERIAL, TAVO_LINK_TCPIP, TAVO_LINK_USB, TAVO_LINK_PROFIBUS});
  Client client;
  struct Row {
    const char16_t* device;
    std::uint32_t half;
    std::uint32_t typ;
    std::uint32_t tavotyp;
  };
  // Expected answers for levels 1, 2 and 3. The third column is the configured typ and the last is
  // tavotyp, which reads as 1 for the three devices whose section does not set it.
  const Row rows[] = {{u"Ser", 450, 1, 3}, {u"Tcp", 2000, 5, 1}, {u"Usb", 2048, 9, 1}, {u"Pb", 250, 2, 1}};
  std::vector<LONG> handles;
  for (const Row& row : rows) {
    LONG h = -1;
    ASSERT_EQ(client.Open(row.device, &h), 0);
    handles.push_back(h);
    const auto name = platform::utf16_to_utf8(row.device);
    EXPECT_EQ(client.Info(h, 1), std::make_pair(LONG{0}, Bytes(row.half))) << name;
    EXPECT_EQ(client.Info(h, 2), std::make_pair(LONG{0}, Bytes(row.typ))) << name;
    EXPECT_EQ(client.Info(h, 3), std::make_pair(LONG{0}, Bytes(row.tavotyp))) << name;
    // The neighbours of the valid levels -1 and 1 to 3: they give 158 and no string at all, not an
    // empty one.
    for (LONG level : {0, 4, -2}) {
      EXPECT_EQ(client.Info(h, level), std::make_pair(LONG{158}, std::string("none"))) << name << level;
    }
  }
  // Spelled out as bytes once, so the byte order is checked independently of the helper Bytes().
  EXPECT_EQ(client.Info(handles[0], 1).second, std::string("\xC2\x01\x00\x00", 4));
  EXPECT_EQ(client.Info(handles[0], -1), std::make_pair(LONG{0}, Bytes(0))) << "no modems configured";
  // A handle that is not open gives 158 here, unlike the 155 of the other operations, and it does
  // so for the modem level -1 as well.
  EXPECT_EQ(client.Info(4711, -1), std::make_pair(LONG{158}, std::string("none")));
  EXPECT_EQ(client.Info(4711, 1), std::make_pair(LONG{158}, std::string("none")));
  for (LONG h : handles) EXPECT_EQ(client.Close(h), 0);
}

}  // namespace
