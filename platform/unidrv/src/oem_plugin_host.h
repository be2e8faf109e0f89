// The driver's side of a rendering plug-in for one job: loads the plug-in module,
// creates the plug-in by CLSID_OEMRENDER, publishes the driver's helper (whose
// DrvWriteSpoolBuf appends to the job's spool buffer), settles the plug-in's
// private settings, enables driver and device, and takes it all down again in the
// reverse order when the host ends.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com_object.h"
#include "platform/inproc_server.h"
#include "platform/printoem.h"

namespace platform::unidrv {

// The spool stream of one job, as the plug-in sees it through the driver's helper.
class SpoolBuffer final : public ComObject<IPrintOemDriverUni> {
 public:
  HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, const void* buffer, DWORD size, DWORD* written) override;
  void append(const std::string& text) { data_ += text; }
  std::string take() { return std::move(data_); }

 private:
  std::string data_;
};

class OemPluginHost {
 public:
  OemPluginHost() = default;
  OemPluginHost(const OemPluginHost&) = delete;
  OemPluginHost& operator=(const OemPluginHost&) = delete;
  ~OemPluginHost();

  // Loads and starts the plug-in for a job with these settings; `private_block`,
  // when given, is the plug-in's part of the job's settings, merged into its
  // defaults. False with a message when any step fails.
  bool start(const std::string& plugin_path, const DEVMODEW& devmode,
             const std::optional<std::vector<std::uint8_t>>& private_block, std::string* error);

  // The driver's own command strings go straight into the spool stream.
  void write(const std::string& text) { spool_->append(text); }
  // One raster line through the plug-in's FilterGraphics; false when the plug-in
  // did not write all of it.
  bool filter_line(const std::uint8_t* bytes, std::size_t n);
  std::string take_spool() { return spool_->take(); }

  // The plug-in's private settings as they stand after start().
  const std::vector<std::uint8_t>& private_settings() const { return private_; }

 private:
  void stop();

  InprocServer module_;
  ComPtr<IPrintOemUni2> plugin_;
  ComPtr<SpoolBuffer> spool_{new SpoolBuffer};
  DEVMODEW devmode_{};
  DEVOBJ devobj_{};
  std::vector<std::uint8_t> private_;
  bool driver_enabled_ = false;
  bool device_enabled_ = false;
};

}  // namespace platform::unidrv
