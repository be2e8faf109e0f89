// COemUni2: the raster plug-in object. It writes every block of raster data the
// driver hands to FilterGraphics into the spool stream as lower-case hexadecimal
// text, through the driver's DrvWriteSpoolBuf; everything else it answers as a
// plug-in that hooks nothing, keeps no settings of its own and draws nothing.
//
// Any number of these objects may live on any threads; each counts in the module's
// live-object counter from creation to its last Release.
#pragma once
#include "platform/com_object.h"
#include "platform/printoem.h"

namespace dotforge {

class COemUni2 final : public platform::ComObject<IPrintOemUni2> {
 public:
  // At most this many raster bytes are written by one FilterGraphics call.
  static constexpr DWORD kMaxFilterBytes = 1024;

  COemUni2();

  HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) override;
  HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
  HRESULT EnableDriver(DWORD driver_version, DWORD size, DRVENABLEDATA* driver_data) override;
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(PDEVOBJ pdevobj, const WCHAR* printer_name, DRVENABLEDATA* driver_data,
                     void** device_data) override;
  HRESULT DisablePDEV(PDEVOBJ pdevobj) override;
  HRESULT ResetPDEV(PDEVOBJ old_pdevobj, PDEVOBJ new_pdevobj) override;
  HRESULT PublishDriverInterface(IUnknown* driver) override;
  HRESULT GetImplementedMethod(const char* method_name) override;
  HRESULT DriverDMS(void* devobj, void* buffer, DWORD size, DWORD* needed) override;
  HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD command, DWORD count, DWORD* params, INT* result) override;
  HRESULT ImageProcessing(PDEVOBJ pdevobj, BYTE* bits, void* bitmap_info, BYTE* color_table, DWORD callback_id,
                          void* params, BYTE** result) override;
  HRESULT FilterGraphics(PDEVOBJ pdevobj, BYTE* buffer, DWORD length) override;
  HRESULT Compression(PDEVOBJ pdevobj, BYTE* in, BYTE* out, DWORD in_length, DWORD out_length,
                      INT* result) override;
  HRESULT HalftonePattern(PDEVOBJ pdevobj, BYTE* pattern, DWORD width, DWORD height, DWORD id,
                          const BYTE* resource, DWORD resource_size) override;
  HRESULT MemoryUsage(PDEVOBJ pdevobj, void* usage) override;
  HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD mode, void* buffer, DWORD size, DWORD* needed) override;
  HRESULT DownloadFontHeader(PDEVOBJ pdevobj, void* font, DWORD* result) override;
  HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, void* font, ULONG glyph, DWORD* width, DWORD* result) override;
  HRESULT TTDownloadMethod(PDEVOBJ pdevobj, void* font, DWORD* result) override;
  HRESULT OutputCharStr(PDEVOBJ pdevobj, void* font, ULONG type, ULONG count, void* glyphs) override;
  HRESULT SendFontCmd(PDEVOBJ pdevobj, void* font, void* command) override;
  HRESULT TextOutAsBitmap(PDEVOBJ pdevobj, void* text_call) override;
  HRESULT WritePrinter(PDEVOBJ pdevobj, void* buffer, DWORD size, DWORD* written) override;

 private:
  ~COemUni2() override;
  void release_helper();

  // The driver's helper, held from PublishDriverInterface until DisableDriver or the
  // object's end. The driver publishes it before it renders and takes it back only
  // after, so FilterGraphics never races with these two.
  IPrintOemDriverUni* helper_ = nullptr;
};

}  // namespace dotforge
