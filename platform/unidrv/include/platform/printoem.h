// The rendering plug-in interface of the printer driver stand-in, and the driver's
// call-back interface that a plug-in writes to the spool stream through.
//
// A rendering plug-in is an in-process server (platform/inproc_server.h). The driver
// asks its class object for IClassFactory, creates the plug-in object as
// IPrintOemUni2, publishes its own helper object to it (PublishDriverInterface),
// enables driver and device, and calls FilterGraphics once for every raster line it
// renders. The methods are declared in the slot order the plug-ins are built for:
// IPrintOemCommon (3-4), IPrintOemEngine (5-9), IPrintOemUni (10-25), IPrintOemUni2 (26).
//
// Only the members the driver stand-in and its plug-ins use are given a shape of their
// own; the rest take opaque pointers. Records passed between driver and plug-in are
// native structures; the plug-in's private settings block is 16 bytes of
// little-endian 32-bit words wherever it is stored.
#pragma once
#include <cstddef>

#include "platform/winspool_types.h"
#include "platform/unknown.h"

// GetInfo modes.
inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;

// DevMode modes.
inline constexpr DWORD OEMDM_SIZE = 1;
inline constexpr DWORD OEMDM_DEFAULT = 2;
inline constexpr DWORD OEMDM_CONVERT = 3;
inline constexpr DWORD OEMDM_MERGE = 4;

// The version a plug-in reports in EnableDriver's driver data.
inline constexpr ULONG PRINTER_OEMINTF_VERSION = 0x00010000u;

// The head of every plug-in's private settings block.
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
};

// The parameters of IPrintOemCommon::DevMode. cbBufSize is the size of the output
// block's buffer; OEMDM_SIZE answers the size the plug-in needs there.
struct OEMDMPARAM {
  DWORD cbSize = sizeof(OEMDMPARAM);
  void* pdriverobj = nullptr;
  void* hPrinter = nullptr;
  void* hModule = nullptr;
  DEVMODEW* pPublicDMIn = nullptr;
  DEVMODEW* pPublicDMOut = nullptr;
  void* pOEMDMIn = nullptr;
  void* pOEMDMOut = nullptr;
  DWORD cbBufSize = 0;
};

// What a plug-in hooks of the driver's graphics calls (this driver hooks none).
struct DRVENABLEDATA {
  ULONG iDriverVersion = 0;
  ULONG c = 0;
  void* pdrvfn = nullptr;
};

// One rendering device (one job on one printer) as the driver shows it to a plug-in.
struct DEVOBJ {
  DWORD dwSize = sizeof(DEVOBJ);
  void* pdevOEM = nullptr;      // the plug-in's own device data (from EnablePDEV)
  void* pOEMDM = nullptr;       // the plug-in's private settings block
  DEVMODEW* pPublicDM = nullptr;
  void* hEngine = nullptr;      // the driver's own device
};
using PDEVOBJ = DEVOBJ*;

// The driver's helper, published to the plug-in. DrvWriteSpoolBuf appends bytes to the
// spool stream of the device and reports how many it took.
struct IPrintOemDriverUni : IUnknown {
  static constexpr IID iid = make_guid(0xD67EBBF1, 0x78BF, 0x11D1, 0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8);
  virtual HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, const void* buffer, DWORD size, DWORD* written) = 0;

 protected:
  ~IPrintOemDriverUni() = default;
};

struct IPrintOemCommon : IUnknown {
  virtual HRESULT GetInfo(DWORD mode, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DevMode(DWORD mode, OEMDMPARAM* param) = 0;

 protected:
  ~IPrintOemCommon() = default;
};

struct IPrintOemEngine : IPrintOemCommon {
  virtual HRESULT EnableDriver(DWORD driver_version, DWORD size, DRVENABLEDATA* driver_data) = 0;
  virtual HRESULT DisableDriver() = 0;
  virtual HRESULT EnablePDEV(PDEVOBJ pdevobj, const WCHAR* printer_name, DRVENABLEDATA* driver_data,
                             void** device_data) = 0;
  virtual HRESULT DisablePDEV(PDEVOBJ pdevobj) = 0;
  virtual HRESULT ResetPDEV(PDEVOBJ old_pdevobj, PDEVOBJ new_pdevobj) = 0;

 protected:
  ~IPrintOemEngine() = default;
};

struct IPrintOemUni : IPrintOemEngine {
  virtual HRESULT PublishDriverInterface(IUnknown* driver) = 0;
  virtual HRESULT GetImplementedMethod(const char* method_name) = 0;
  virtual HRESULT DriverDMS(void* devobj, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT CommandCallback(PDEVOBJ pdevobj, DWORD command, DWORD count, DWORD* params, INT* result) = 0;
  virtual HRESULT ImageProcessing(PDEVOBJ pdevobj, BYTE* bits, void* bitmap_info, BYTE* color_table,
                                  DWORD callback_id, void* params, BYTE** result) = 0;
  virtual HRESULT FilterGraphics(PDEVOBJ pdevobj, BYTE* buffer, DWORD length) = 0;
  virtual HRESULT Compression(PDEVOBJ pdevobj, BYTE* in, BYTE* out, DWORD in_length, DWORD out_length,
                              INT* result) = 0;
  virtual HRESULT HalftonePattern(PDEVOBJ pdevobj, BYTE* pattern, DWORD width, DWORD height, DWORD id,
                                  const BYTE* resource, DWORD resource_size) = 0;
  virtual HRESULT MemoryUsage(PDEVOBJ pdevobj, void* usage) = 0;
  virtual HRESULT TTYGetInfo(PDEVOBJ pdevobj, DWORD mode, void* buffer, DWORD size, DWORD* needed) = 0;
  virtual HRESULT DownloadFontHeader(PDEVOBJ pdevobj, void* font, DWORD* result) = 0;
  virtual HRESULT DownloadCharGlyph(PDEVOBJ pdevobj, void* font, ULONG glyph, DWORD* width, DWORD* result) = 0;
  virtual HRESULT TTDownloadMethod(PDEVOBJ pdevobj, void* font, DWORD* result) = 0;
  virtual HRESULT OutputCharStr(PDEVOBJ pdevobj, void* font, ULONG type, ULONG count, void* glyphs) = 0;
  virtual HRESULT SendFontCmd(PDEVOBJ pdevobj, void* font, void* command) = 0;
  virtual HRESULT TextOutAsBitmap(PDEVOBJ pdevobj, void* text_call) = 0;

 protected:
  ~IPrintOemUni() = default;
};

struct IPrintOemUni2 : IPrintOemUni {
  static constexpr IID iid = make_guid(0xB91220AC, 0x15CC, 0x4E7A, 0xA2, 0x1E, 0x95, 0x91, 0xF3, 0x4D, 0x6F, 0x6C);
  virtual HRESULT WritePrinter(PDEVOBJ pdevobj, void* buffer, DWORD size, DWORD* written) = 0;

 protected:
  ~IPrintOemUni2() = default;
};

// The class a driver asks a rendering plug-in's module for.
inline constexpr CLSID CLSID_OEMRENDER =
    make_guid(0x6D6ABF26, 0x9F38, 0x11D1, 0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC);
inline constexpr IID IID_IPrintOemUni2 = IPrintOemUni2::iid;
inline constexpr IID IID_IPrintOemDriverUni = IPrintOemDriverUni::iid;
