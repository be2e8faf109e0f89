// The engine's frame: construction, Init and Exit, Send with its dispatch and
// reply building, ReceiveResponse, Abort, and the factory.
#include "engine/lumo58_mon.h"

#include <algorithm>
#include <initializer_list>

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "ports/lumo58_port_factory.h"
#include "ports/usb/lumo58_usb.h"
#include "tavo_tel_mgr.h"

namespace {

constexpr WORD kAckCode = 0x4100;
constexpr WORD kErrorList = 0x4600;
constexpr WORD kErrorResult = 0x4101;
constexpr WORD kErrorCode = 0x4102;
constexpr WORD kErrorExtra = 0x4103;
constexpr WORD kErrorListOperand = 0x4105;
constexpr WORD kReplySizeValue = 10;
constexpr WORD kReplySizeList = 200;

// Every code the engine knows, read or write.
constexpr std::initializer_list<WORD> kKnownCodes = {
    0x3203, 0xA204, 0x970C, 0x02C6, 0x017F, 0x019B, 0x6618, 0x4601, 0xA206, 0xA205, 0xA207,
    0x02AE, 0x022A, 0x022D, 0x01A2, 0x016C, 0x0197, 0x01A9, 0x01E8, 0x025F, 0x0269, 0x0270,
    0x0297, 0x029A};

bool Known(WORD code) {
  return std::find(kKnownCodes.begin(), kKnownCodes.end(), code) != kKnownCodes.end();
}

// Bits 8 to 10 of a code give its operand type: 0x017F yields 1 (word), 0x02C6 yields 2 (long),
// 0x4601 yields 6 (list) and 0x970C yields 7 (text).
int TypeOf(WORD code) { return (code >> 8) & 7; }

}  // namespace

CLumo58Mon::CLumo58Mon(const Lumo58DeviceInfo& device)
    : CLumo58Mon(device, MakeLumo58Port(device.typ)) {
  if (port_ && port_->IsUsb() && device.usbPathInUse) {
    static_cast<CLumo58Usb*>(port_.get())->SetPathInUseCheck(device.usbPathInUse);
  }
}

CLumo58Mon::CLumo58Mon(const Lumo58DeviceInfo& device, std::unique_ptr<CLumo58Serial> port)
    : device_(device), port_(std::move(port)) {
  if (port_) port_->SetPortNumber(device_.nummer);
}

CLumo58Mon::~CLumo58Mon() {
  // map_ exists from Init until Exit, so it tells whether Exit is still due; after Destroy it is
  // null and the port is not closed twice.
  if (map_) Exit();
}

WORD CLumo58Mon::Init() {
  map_ = std::make_unique<CLumo58MapLongToTel>();
  if (!port_) return SLIM_ERR_PORT;
  return port_->Init();
}

WORD CLumo58Mon::Exit() {
  // Waits for a running Send, so the port and the replies do not vanish under it.
  std::lock_guard lock(requestLock_);
  if (port_) port_->Exit();
  else SLIM_DEBUG("CLumo58Mon::Exit(): sender and receiver not started correctly");
  map_.reset();  // frees every reply still filed
  return SLIM_OK;
}

bool CLumo58Mon::ReadWord(CTavoTel* tel, WORD* value) {
  *value = 0;
  // The operand must end at or before the read limit; *value is 0 when it does not.
  return tel->ReadOffset() + 2 <= tel->ReadLimit() && tel->GetWord(value);
}

bool CLumo58Mon::ReadLong(CTavoTel* tel, DWORD* value) {
  // The high word comes first: 0x0001 then 0x0002 gives 0x00010002.
  WORD hi = 0, lo = 0;
  *value = 0;
  if (tel->ReadOffset() + 4 > tel->ReadLimit() || !tel->GetWord(&hi) || !tel->GetWord(&lo)) return false;
  *value = (DWORD{hi} << 16) | lo;
  return true;
}

// Reads and writes report failure differently. A failed read answers its error directly, while a
// failed write, except on a time-out, answers SLIM_OK and carries the error inside the filed
// reply.
WORD CLumo58Mon::Send(DWORD* receiveHandle, CTavoTel* request, LONG timeout) {
  std::lock_guard lock(requestLock_);
  *receiveHandle = 0;
  if (!request || !map_) return SLIM_ERR_PORT;
  timeout_ = timeout;
  // A negative time-out counts as 0; cast unclamped to unsigned it would become a huge deadline.
  // timeout_ limits single steps, deadline_ the whole busy wait.
  deadline_ = platform::tick_ms() + static_cast<std::uint64_t>(std::max<LONG>(timeout, 0));

  request->StartRead();
  WORD code = 0;
  if (!ReadWord(request, &code)) return SLIM_ERR_INVALID_DATA;
  const WORD access = request->addressWord;
  if (access > 1) {
    if (TavoLogIsEnabled(TAVO_LOG_DEBUG))
      TavoLogString("CLumo58Mon::Send(): Unknown access type", __FILE__, __LINE__, false, access, TAVO_LOG_DEBUG);
    return SLIM_ERR_ACCESS;
  }
  bool unused = false;
  // Unknown codes never reach Dispatch. A known code that does not fit the access, such as 0x970C
  // written, comes back as SLIM_OK and is acknowledged like any other write.
  const WORD r = Known(code) ? Dispatch(code, access, request, &unused) : SLIM_ERR_UNKNOWN_CODE;

  const int type = TypeOf(code);
  WORD header = 0;
  BYTE own = 0, link = 0;
  request->GetHeader(&header, &own, &link);
  auto makeReply = [&](WORD size) {
    CTavoTel* reply = CreateTel(request->clientName, request->deviceName, 1, size);
    if (reply) reply->SetHeader(header, own, link);
    return reply;
  };

  if (access == 0) {
    // Reading a code of another type, such as the list 0x4601, files no reply, so the handle stays
    // 0 even though r is SLIM_OK.
    if (type != 1 && type != 2 && type != 7) return r;
    // A failed read files nothing: the client gets no handle to fetch it with.
    if (r != SLIM_OK) return r;
    CTavoTel* reply = makeReply(type == 7 ? kReplySizeList : kReplySizeValue);
    if (!reply) return TAVO_ERR_NO_MEMORY;
    if (type == 1) reply->PutWCom(code, wordAnswer_);
    else if (type == 2) reply->PutLCom(code, longAnswer_);
    else reply->PutTCom(code, versionText_.data(), static_cast<WORD>(versionText_.size()));
    reply->PrepareToSend(own, link);
    *receiveHandle = map_->Add(reply);
    return r;
  }

  // A timed-out write is the one failure reported without a reply.
  if (r == SLIM_ERR_TIMEOUT) return r;
  CTavoTel* reply = makeReply(r == SLIM_OK ? kReplySizeValue : kReplySizeList);
  if (!reply) return TAVO_ERR_NO_MEMORY;
  if (r == SLIM_OK) {
    reply->PutWCom(kAckCode, code);
  } else {
    // For 0xA206 the extra value is the first status byte, sign-extended: 0x04 becomes 0x0004,
    // 0x80 becomes 0xFF80. Other codes repeat the result.
    const WORD extra = code == 0xA206 ? static_cast<WORD>(static_cast<SHORT>(static_cast<signed char>(statusArea_[0])))
                                      : r;
    reply->PutVComBegin(kErrorList);
    reply->PutWCom(kErrorResult, r);
    reply->PutWCom(kErrorCode, code);
    reply->PutWCom(kErrorExtra, extra);
    // WalkList left the last operand code it read here, which tells the client where the list
    // stopped.
    if (type == 6) reply->PutWCom(kErrorListOperand, listOperand_);
    reply->PutVComEnd();
  }
  reply->PrepareToSend(own, link);
  *receiveHandle = map_->Add(reply);
  // The command itself may have failed; the client learns that from the reply.
  return SLIM_OK;
}

WORD CLumo58Mon::ReceiveResponse(DWORD receiveHandle, CTavoTel** reply, bool* more) {
  std::lock_guard lock(requestLock_);
  *more = false;
  *reply = map_ ? map_->Remove(receiveHandle) : nullptr;
  // Remove takes the entry out, so a second fetch of the same handle ends here with
  // SLIM_ERR_HANDLE.
  return *reply ? SLIM_OK : SLIM_ERR_HANDLE;
}

WORD CLumo58Mon::Abort(DWORD receiveHandle) {
  std::lock_guard lock(requestLock_);
  CTavoTel* reply = map_ ? map_->Remove(receiveHandle) : nullptr;
  if (!reply) return SLIM_ERR_HANDLE;
  // Remove handed over ownership and no client will fetch this reply, so it is freed here.
  FreeTel(reply);
  return SLIM_OK;
}

CLumo58MonFactory& CLumo58MonFactory::Get() {
  static CLumo58MonFactory factory;
  return factory;
}

WORD CLumo58MonFactory::Create(const Lumo58DeviceInfo& device, std::unique_ptr<CLumo58Mon>* engine) {
  *engine = std::make_unique<CLumo58Mon>(device);
  // The caller must Destroy the engine even after a failure, since *engine is set before Init
  // runs.
  return (*engine)->Init();
}

void CLumo58MonFactory::Destroy(std::unique_ptr<CLumo58Mon>* engine) {
  if (*engine) (*engine)->Exit();
  engine->reset();
}
