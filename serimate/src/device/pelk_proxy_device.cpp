/*
 * Puts a string-based interface over the proxy's device object, converting flags, timeouts and
 * text types on the way. SendRequestOne gives back a handle that ReceiveResponseOne takes to name
 * the request, and TakeReceivedData empties the device's receive queue into plain strings. Results
 * of the device calls are passed on as they come.
 */
#include "device/pelk_proxy_device.h"

#include <climits>

#include "pelkproxy/device.h"
#include "pelkproxy/pelk_server.h"

namespace nsSerimate {

namespace {

// The proxy takes signed timeouts. 3000000000 becomes 2147483647 here, where a plain cast would
// turn it negative.
std::int32_t Milliseconds(std::uint32_t ms) { return ms > std::uint32_t(INT32_MAX) ? INT32_MAX : std::int32_t(ms); }

// The length comes from the BSTR itself, so embedded null characters survive; a null BSTR gives an
// empty text.
std::u16string Text(BSTR b) { return b ? std::u16string(b, platform::SysStringLen(b)) : std::u16string(); }

}  // namespace

CPelkProxyDevice::CPelkProxyDevice() : m_pDevice(std::make_unique<nsKelvPelkProxy::CDevice>()) {}

CPelkProxyDevice::~CPelkProxyDevice() = default;

std::int32_t CPelkProxyDevice::Open(const std::u16string& device, const ProxyOpenOptions& options) {
  // The last two flags are inverted: asking for the version or the OS passes 0, declining passes
  // 1. The other two pass 1 for true.
  return m_pDevice->Open(options.user.c_str(), device.c_str(), std::int16_t(options.access),
                         std::int16_t(options.telegramType), options.physicalCheck ? 1 : 0,
                         options.queryCharacterSet ? 1 : 0, options.queryVersion ? 0 : 1, options.queryOS ? 0 : 1,
                         nullptr);
}

bool CPelkProxyDevice::IsOpen() { return m_pDevice->IsOpen(); }

std::int32_t CPelkProxyDevice::Close() { return m_pDevice->Close(); }

std::int32_t CPelkProxyDevice::SendRequestOne(const std::u16string& request, std::uint32_t timeoutMs, bool sendCheck,
                                              std::u16string& handle, std::int32_t& status) {
  nsKelvPelkProxy::OutBstr out;
  const std::int32_t result =
      m_pDevice->SendRequestOne(request.c_str(), out.put(), Milliseconds(timeoutMs), &status, sendCheck ? 1 : 0);
  // The text is copied while `out` still holds the BSTR. This happens on failure too, so the
  // handle never keeps the value of an earlier request.
  handle = Text(out.get());
  return result;
}

std::int32_t CPelkProxyDevice::ReceiveResponseOne(const std::u16string& handle, std::uint32_t timeoutMs,
                                                  bool acknowledge, std::int32_t& status) {
  return m_pDevice->ReceiveResponseOne(handle.c_str(), Milliseconds(timeoutMs), &status, acknowledge ? 1 : 0, 0);
}

std::int32_t CPelkProxyDevice::Reboot() { return m_pDevice->Reboot(); }

std::int16_t CPelkProxyDevice::GetTavoVersion() { return std::int16_t(m_pDevice->GetTavoVersion()); }

std::u16string CPelkProxyDevice::GetOSVersion() { return m_pDevice->GetOSVersion(); }

std::int32_t CPelkProxyDevice::TakeReceivedData(std::vector<std::u16string>& texts) {
  nsKelvUtilities::CKelvPendQueue* queue = m_pDevice->GetReceiveDataQueuePtr();
  if (!queue) return SM_NULL_ARGUMENT;
  // The wait time is 0 because this only collects answers that are already queued, until the queue
  // gives null.
  while (auto* element = queue->WaitAndDequeue(0)) {
    // Each dequeued answer is owned from here on, so it is freed even when it adds no text.
    std::unique_ptr<nsKelvPelkProxy::CTcharHeaderDataElement> answer(
        static_cast<nsKelvPelkProxy::CTcharHeaderDataElement*>(element));
    std::u16string text;
    // A nonzero type means one combined text; with type 0, a header "AB" and data "12" become
    // "AB12", and either part may be missing.
    if (answer->GetHeaderDataTyp() != 0) {
      if (answer->GetHeaderDataPtr()) text = answer->GetHeaderDataPtr();
    } else {
      // An answer received as header and data counts as the two texts joined.
      if (answer->GetHeaderPtr()) text = answer->GetHeaderPtr();
      if (answer->GetDataPtr()) text += answer->GetDataPtr();
    }
    // Answers without text are dropped, and the others are appended to what `texts` already holds.
    // SM_OK can therefore come back with nothing added.
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return SM_OK;
}

}  // namespace nsSerimate
