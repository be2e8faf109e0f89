/*
 * Turns raster data into hex text for the spool stream and answers the driver's other calls. The
 * driver publishes its helper first; FilterGraphics then converts a buffer on the stack and passes
 * the text to that helper, which DisableDriver or the destructor releases. Device blocks travel
 * through the driver, from EnablePDEV to DisablePDEV. Settings calls work on blocks the caller
 * supplies, so the helper pointer is the object's one piece of state.
 */
#include "oem_uni2.h"

#include <cstring>
#include <new>

#include "oem_ids.h"
#include "oem_module.h"
#include "platform/errors.h"
#include "private_block.h"
#include "raster_hex.h"

namespace dotforge {
namespace {

// The plug-in's device data: nothing is kept per device, but the driver gets a
// block of its own to hand back.
struct OemDevice {
  DWORD reserved = 0;
};

HRESULT fail_with(DWORD error) {
  platform::set_last_error(error);
  return E_FAIL;
}

}  // namespace

COemUni2::COemUni2() { OemModule::instance().object_created(); }

// The helper goes back before the object is uncounted, so the module does not report itself unused
// while a Release into the driver is still to come.
COemUni2::~COemUni2() {
  release_helper();
  OemModule::instance().object_destroyed();
}

void COemUni2::release_helper() {
  if (helper_) {
    helper_->Release();
    helper_ = nullptr;
  }
}

HRESULT COemUni2::GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) {
  if (!needed || (mode != OEMGI_GETSIGNATURE && mode != OEMGI_GETVERSION)) {
    return fail_with(ERROR_INVALID_PARAMETER);
  }
  *needed = sizeof(DWORD);
  // The needed size is already stored here, so a caller can pass a null buffer, read 4 and call
  // again, although the first call returns E_FAIL.
  if (!buffer || size < sizeof(DWORD)) return fail_with(ERROR_INSUFFICIENT_BUFFER);
  DWORD value = mode == OEMGI_GETSIGNATURE ? kOemSignature : kOemVersion;
  std::memcpy(buffer, &value, sizeof value);
  return S_OK;
}

HRESULT COemUni2::DevMode(DWORD mode, OEMDMPARAM* param) {
  if (!param || mode < OEMDM_SIZE || mode > OEMDM_MERGE) return fail_with(ERROR_INVALID_PARAMETER);
  auto* in = static_cast<const OemPrivateBlock*>(param->pOEMDMIn);
  auto* out = static_cast<OemPrivateBlock*>(param->pOEMDMOut);
  switch (mode) {
    case OEMDM_SIZE:
      param->cbBufSize = sizeof(OemPrivateBlock);
      break;
    case OEMDM_DEFAULT:
      // A driver always names the block to fill; without one there is nothing to
      // write, and success would claim defaults that nobody got.
      if (!out) return fail_with(ERROR_INVALID_PARAMETER);
      write_default_block(out);
      break;
    case OEMDM_CONVERT:
      convert_block(in, out);
      break;
    case OEMDM_MERGE:
      convert_block(in, out);
      // The defaults replace whatever the conversion produced: merging a block with data 42 still
      // ends with data 0. Without an input block the conversion does nothing, but the output gets
      // its defaults all the same.
      if (out) write_default_block(out);
      break;
  }
  return S_OK;
}

HRESULT COemUni2::EnableDriver(DWORD, DWORD, DRVENABLEDATA* driver_data) {
  if (!driver_data) return E_POINTER;
  driver_data->iDriverVersion = PRINTER_OEMINTF_VERSION;
  driver_data->c = 0;
  driver_data->pdrvfn = nullptr;
  return S_OK;
}

HRESULT COemUni2::DisableDriver() {
  release_helper();
  return S_OK;
}

HRESULT COemUni2::EnablePDEV(PDEVOBJ, const WCHAR*, DRVENABLEDATA*, void** device_data) {
  if (!device_data) return E_POINTER;
  auto* device = new (std::nothrow) OemDevice{};
  if (!device) return E_OUTOFMEMORY;
  *device_data = device;
  return S_OK;
}

HRESULT COemUni2::DisablePDEV(PDEVOBJ pdevobj) {
  if (pdevobj && pdevobj->pdevOEM) {
    // The driver carries the block as a void pointer, so the cast must name the type EnablePDEV
    // allocated. Clearing the field turns a second call into a no-op.
    delete static_cast<OemDevice*>(pdevobj->pdevOEM);
    pdevobj->pdevOEM = nullptr;
  }
  return S_OK;
}

HRESULT COemUni2::ResetPDEV(PDEVOBJ, PDEVOBJ) { return S_OK; }

HRESULT COemUni2::PublishDriverInterface(IUnknown* driver) {
  // The first helper stays until release_helper clears it. Taking another reference here would
  // leak one, since release_helper gives back just one.
  if (helper_) return S_OK;
  void* helper = nullptr;
  if (!driver || FAILED(driver->QueryInterface(IID_IPrintOemDriverUni, &helper)) || !helper) {
    helper_ = nullptr;
    return E_FAIL;
  }
  // The reference QueryInterface added becomes the object's own, so no further AddRef is needed.
  helper_ = static_cast<IPrintOemDriverUni*>(helper);
  return S_OK;
}

HRESULT COemUni2::GetImplementedMethod(const char* method_name) {
  if (!method_name) return S_FALSE;
  return std::strcmp(method_name, "CommandCallback") == 0 || std::strcmp(method_name, "FilterGraphics") == 0
             ? S_OK
             : S_FALSE;
}

HRESULT COemUni2::DriverDMS(void*, void*, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT COemUni2::CommandCallback(PDEVOBJ, DWORD, DWORD, DWORD*, INT* result) {
  if (result) *result = 0;
  return S_OK;
}

HRESULT COemUni2::ImageProcessing(PDEVOBJ, BYTE*, void*, BYTE*, DWORD, void*, BYTE**) { return E_NOTIMPL; }

HRESULT COemUni2::FilterGraphics(PDEVOBJ pdevobj, BYTE* buffer, DWORD length) {
  // Called only after the driver published its helper; a driver that did not gets
  // a failure instead of a crash.
  if (!helper_) return E_FAIL;
  // The cap keeps the output inside the stack buffer: a length of 1500 gives n = 1024, whose 2048
  // characters fill text exactly. A null buffer is accepted when n is 0.
  DWORD n = length < kMaxFilterBytes ? length : kMaxFilterBytes;
  if (n > 0 && !buffer) return E_POINTER;
  char text[2 * kMaxFilterBytes];
  to_raster_hex(buffer, n, text);
  const DWORD count = static_cast<WORD>(2 * n);
  DWORD written = 0;
  helper_->DrvWriteSpoolBuf(pdevobj, text, count, &written);
  // The result rests on the reported count: 4 characters offered and 3 reported give S_FALSE.
  return written == count ? S_OK : S_FALSE;
}

HRESULT COemUni2::Compression(PDEVOBJ, BYTE*, BYTE*, DWORD, DWORD, INT*) { return E_NOTIMPL; }
HRESULT COemUni2::HalftonePattern(PDEVOBJ, BYTE*, DWORD, DWORD, DWORD, const BYTE*, DWORD) { return E_NOTIMPL; }
HRESULT COemUni2::MemoryUsage(PDEVOBJ, void*) { return E_NOTIMPL; }
HRESULT COemUni2::TTYGetInfo(PDEVOBJ, DWORD, void*, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni2::DownloadFontHeader(PDEVOBJ, void*, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni2::DownloadCharGlyph(PDEVOBJ, void*, ULONG, DWORD*, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni2::TTDownloadMethod(PDEVOBJ, void*, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni2::OutputCharStr(PDEVOBJ, void*, ULONG, ULONG, void*) { return E_NOTIMPL; }
HRESULT COemUni2::SendFontCmd(PDEVOBJ, void*, void*) { return E_NOTIMPL; }
HRESULT COemUni2::TextOutAsBitmap(PDEVOBJ, void*) { return E_NOTIMPL; }
HRESULT COemUni2::WritePrinter(PDEVOBJ, void*, DWORD, DWORD*) { return E_NOTIMPL; }

}  // namespace dotforge
