/*
 * Carries one rendering plug-in through a job: start loads and enables it, filter_line feeds it
 * raster lines, and the bytes it writes back collect in the spool buffer. The flags set during
 * start tell stop which steps succeeded, so a start that fails halfway is undone only as far as it
 * got. filter_line needs a start that returned true.
 */
#include "oem_plugin_host.h"

#include <algorithm>
#include <cstdio>

namespace platform::unidrv {
namespace {

std::string describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = hresult_text(hr);
  return text.empty() ? code : text + ", " + code;
}

}  // namespace

HRESULT SpoolBuffer::DrvWriteSpoolBuf(PDEVOBJ, const void* buffer, DWORD size, DWORD* written) {
  if (written) *written = 0;
  // A null buffer is refused only when there are bytes to copy; written stays 0 then.
  if (size > 0 && !buffer) return E_POINTER;
  data_.append(static_cast<const char*>(buffer), size);
  if (written) *written = size;
  return S_OK;
}

OemPluginHost::~OemPluginHost() { stop(); }

void OemPluginHost::stop() {
  if (plugin_) {
    if (device_enabled_) plugin_->DisablePDEV(&devobj_);
    if (driver_enabled_) plugin_->DisableDriver();
    // The plug-in's code lives in the module, so it has to be released before the module is
    // unloaded.
    plugin_.reset();
  }
  device_enabled_ = driver_enabled_ = false;
  module_.unload_if_unused();
}

bool OemPluginHost::start(const std::string& plugin_path, const DEVMODEW& devmode,
                          const std::optional<std::vector<std::uint8_t>>& private_block, std::string* error) {
  auto fail = [error](const std::string& why, HRESULT hr = S_OK) {
    if (error) *error = hr == S_OK ? why : why + " (" + describe(hr) + ")";
    return false;
  };
  if (!module_.load(plugin_path)) return fail("the rendering plug-in " + plugin_path + " cannot be loaded");
  ComPtr<IClassFactory> factory;
  HRESULT hr = module_.get_class_object(CLSID_OEMRENDER, IID_IClassFactory, factory.put_void());
  if (FAILED(hr)) return fail("the plug-in offers no rendering class", hr);
  hr = factory->CreateInstance(nullptr, IID_IPrintOemUni2, plugin_.put_void());
  if (FAILED(hr)) return fail("the rendering plug-in cannot be created", hr);
  factory.reset();

  hr = plugin_->PublishDriverInterface(static_cast<IUnknown*>(spool_.get()));
  if (FAILED(hr)) return fail("the plug-in does not take the driver's interface", hr);
  // Only S_OK means yes here; S_FALSE is a success code too and would slip past a FAILED test.
  if (plugin_->GetImplementedMethod("FilterGraphics") != S_OK) return fail("the plug-in does not filter graphics");

  // The plug-in's private settings: its size, its defaults, then the job's own
  // block merged in. The job's bytes are copied into a buffer of the plug-in's own
  // size, so a block of another length is cut or padded, never overrun.
  OEMDMPARAM param;
  hr = plugin_->DevMode(OEMDM_SIZE, &param);
  if (FAILED(hr)) return fail("the plug-in does not say the size of its settings", hr);
  // A job's settings keep at most 64 KiB for a plug-in.
  if (param.cbBufSize > 0xFFFF) return fail("the plug-in asks for " + std::to_string(param.cbBufSize) + " bytes of settings");
  // The size is raised to at least that of the header, so a plug-in reporting 0 still gets a whole
  // zeroed header.
  private_.assign(std::max<DWORD>(param.cbBufSize, sizeof(OEM_DMEXTRAHEADER)), 0);
  std::vector<std::uint8_t> job_block(private_.size(), 0);
  devmode_ = devmode;
  // The plug-in reads and changes the host's own copy, which leaves the caller's device mode as it
  // was.
  param.pPublicDMIn = param.pPublicDMOut = &devmode_;
  param.pOEMDMOut = private_.data();
  param.cbBufSize = static_cast<DWORD>(private_.size());
  hr = plugin_->DevMode(OEMDM_DEFAULT, &param);
  if (FAILED(hr)) return fail("the plug-in gives no default settings", hr);
  if (private_block) {
    std::copy_n(private_block->begin(), std::min(private_block->size(), job_block.size()), job_block.begin());
    param.pOEMDMIn = job_block.data();
    hr = plugin_->DevMode(OEMDM_MERGE, &param);
    if (FAILED(hr)) return fail("the plug-in refuses the job's settings", hr);
  }

  DRVENABLEDATA driver_data;
  hr = plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof driver_data, &driver_data);
  if (FAILED(hr)) return fail("the plug-in cannot be enabled", hr);
  driver_enabled_ = true;
  // devobj_ keeps raw pointers into private_ and devmode_, so private_ must not be resized while
  // the plug-in is enabled.
  devobj_.pOEMDM = private_.data();
  devobj_.pPublicDM = &devmode_;
  hr = plugin_->EnablePDEV(&devobj_, devmode_.dmDeviceName, &driver_data, &devobj_.pdevOEM);
  if (FAILED(hr)) return fail("the plug-in cannot set up the device", hr);
  device_enabled_ = true;
  return true;
}

// The interface takes a writable pointer, hence the cast. Any result but S_OK counts as failure.
bool OemPluginHost::filter_line(const std::uint8_t* bytes, std::size_t n) {
  return plugin_->FilterGraphics(&devobj_, const_cast<std::uint8_t*>(bytes), static_cast<DWORD>(n)) == S_OK;
}

}  // namespace platform::unidrv
