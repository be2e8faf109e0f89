// LumoDevice: the port monitor's client of one device (printer or labelling
// machine) at a communication server. It creates the server's object, opens the
// port's device there under the client name "spoolgate", and carries every
// printer command as one request/response exchange:
//   lumo_device.cpp           construction, server and device open/close, the exchange
//   lumo_device_commands.cpp  lock, pixel memory, label, status, mode, printhead, version
//   lumo_device_settings.cpp  printer definition file options and registry commands
//   lumo_device_logo.cpp      the labelling machine's logos, layout and label loop
//
// Results are the monitor's result numbers, named in device/lumo_results.h.
//
// Used by its port's worker thread only; it holds no lock of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "device/device_server.h"
#include "device/lumo_results.h"
#include "log/log_thread.h"
#include "platform/bstr.h"

class CTavoTel;
class LumoPageImage;

// Frees a pool telegram.
struct TelFree {
  void operator()(CTavoTel* tel) const;
};
using TelPtr = std::unique_ptr<CTavoTel, TelFree>;

// What the labelling-machine flow asks of the job handler: the spooler status of
// a job. False when it cannot be read.
class LumoJobStatusSource {
 public:
  virtual bool getJobStatus(DWORD jobId, DWORD* status) = 0;

 protected:
  ~LumoJobStatusSource() = default;
};

// How the registry commands reach the spooler's printer data: reads the printer's
// value `valueName` into at most `size` bytes. 0, or the system error (of opening
// the printer: *openFailed set).
class PrinterDataReader {
 public:
  virtual DWORD readPrinterData(std::u16string_view printer, std::u16string_view valueName, BYTE* buffer,
                                DWORD size, bool* openFailed) = 0;

 protected:
  ~PrinterDataReader() = default;
};

class LumoDevice {
 public:
  LumoDevice(LONG category, LogThread* logger);
  ~LumoDevice();
  LumoDevice(const LumoDevice&) = delete;
  LumoDevice& operator=(const LumoDevice&) = delete;

  // ---- Connection.
  int openServer();
  int openDevice(std::u16string_view deviceName);
  int closeDevice();
  LONG getCategory() const { return category_; }
  int getInitError() const { return initError_; }
  // The server's largest telegram minus 100; 125 (the serial link's) when the
  // server cannot tell.
  int getTelMaxSize();
  bool isOpen() const { return open_; }
  // 16-bit results; the telegram is consumed.
  WORD sendRequest(LONG deviceHandle, LONG* receiveHandle, TelPtr tel, DWORD timeoutMs);
  WORD receiveResponse(LONG deviceHandle, LONG receiveHandle, TelPtr* tel, BYTE* more, DWORD timeoutMs);

  // ---- Printer commands.
  int reserve();
  int release();
  int clearPage();
  int writePixelRam(unsigned pixelsPerRow, unsigned resolution, unsigned firstRow, unsigned compression,
                    const BYTE* data, std::size_t size);
  int writeImage(const LumoPageImage* blocks);
  int printLabel(WORD* debugCode);
  int queryStatus(DWORD* status);
  int queryMode(DWORD* mode);
  int queryRotationMode(DWORD* rotation);
  int setRotationMode(DWORD rotation);
  int queryLayoutLength(DWORD* length);
  int setLayoutLength(DWORD length);
  int queryPrintheadPixel(DWORD* pixel);
  int getPrintheadPixel(DWORD* pixel);
  int queryPrinthead(DWORD* width, DWORD* resolution);
  int getPrinthead(DWORD* width, DWORD* resolution);
  int setPrinthead(DWORD width, DWORD resolution);
  int queryVersion(DWORD* major, DWORD* minor);
  int getVersion(DWORD* major, DWORD* minor);
  DWORD lockHandle() const { return lockHandle_; }

  // ---- Printer definition settings.
  int readConfAutomatenablauf(std::u16string_view printerName);
  int SendRegistryCommands(std::u16string_view printerName, int blockMode);
  int sendCommand(std::u16string_view commandList, std::u16string_view valueList);
  static WORD commandClassOf(std::u16string_view name);
  static void appendListItem(std::u16string* list, const char16_t* entry);
  bool isAutomat() const { return automat_ != 0; }
  bool configurationBlockSent() const { return configBlockOk_; }
  void setPrinterDataReader(PrinterDataReader* reader) { printerData_ = reader; }
  LONG remoteMode() const { return remoteMode_; }
  LONG labellingPosition() const { return labellingPos_; }
  LONG layoutNumber() const { return layoutNr_; }
  LONG logoNumber() const { return logoNr_; }

  // ---- Labelling-machine logo flow.
  int writeLogo(LumoJobStatusSource* handler, DWORD jobId, const LumoPageImage* list1, unsigned rows1,
                unsigned copies, const LumoPageImage* list2, unsigned rows2);
  int writePixelRam(unsigned pixelsPerRow, unsigned compression, const BYTE* data, std::size_t size,
                    unsigned pieces, unsigned index, unsigned rows, unsigned logoNumber);
  int writeLayout(unsigned pixelsPerRow, unsigned rows1, unsigned rows2, unsigned resolutionCode);
  int writePsvPack();
  int writeLabellingPos(LONG position);
  // form 0: PL12, form 1: GLD7.
  int queryIsMirexPReady(DWORD* value, int form);
  static unsigned resolutionCode(unsigned resolution);

 private:
  enum class Reply { Ack, Value };
  // Runs one exchange: sends `request`, receives the reply into *reply. 0, 2060,
  // 3000 or 2000; `tag` is added to the exchange's log lines ("(layout)"). A
  // request the server does not take is logged at `sendFailureLevel`: an error,
  // unless the caller has a way on without the answer and says what it means.
  int exchange(TelPtr request, TelPtr* reply, DWORD sendTimeout, DWORD receiveTimeout, const char* tag = "",
               unsigned sendFailureLevel = LOG_ERROR);
  // A new pool telegram (address word 0 read, 1 write); null after the log line.
  TelPtr newTelegram(WORD addressWord, std::size_t dataSize);
  // Frees the reply of an exchange once it is checked, with its log line; answers
  // the check's result `rc`.
  int dropReply(TelPtr* reply, int rc);
  // Reads a value reply for `code`: 2020 when the reply's code differs.
  int readValue(CTavoTel* reply, WORD code, DWORD* value);
  // The reply's acknowledgement: true for a positive one, else the three fields.
  static bool readAck(CTavoTel* reply, WORD* func, WORD* ret, WORD* debug);
  // After block `number` of `count` of the pixel memory answered `rc`: logs a
  // failure; false when no further block may be written (the image or logo fails
  // with `rc`). 1021, a block outside the label, is passed over.
  bool nextBlockAfter(int rc, std::size_t number, std::size_t count);
  // Read request of one value: 0 or the exchange's result; the value handed out.
  int readRequest(WORD code, DWORD* value, std::string* text = nullptr, unsigned sendFailureLevel = LOG_ERROR);
  // Write request of one value; negative acknowledgement → 2000 (fields handed out).
  int writeRequest(WORD code, DWORD value, WORD* ret = nullptr, WORD* debug = nullptr);
  int ackResult(CTavoTel* reply, WORD* ret, WORD* debug, const char* tag = "");
  // Before a reserve: releases the lock the port's record says it still holds (lost
  // with a broken connection or a killed process). 0, or the exchange's failure
  // when the printer was not reached (the record stays).
  int releaseLeftLock();
  int pixelRamResult(CTavoTel* reply);
  // Sets the option the key begins with; false for any other key.
  bool setOption(std::string_view key, std::string_view value);
  int openDefinitionFile(std::u16string_view printerName, std::string* content);
  void log(LogSite site, unsigned level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  std::unique_ptr<DeviceServer> server_;
  LONG deviceHandle_ = 0;
  LONG category_;
  LONG printheadResolution_ = -1;
  LONG printheadWidth_ = -1;
  LONG printheadPixels_ = -1;
  LONG rotationMode_ = -1;
  LONG layoutLength_ = -1;
  platform::Bstr deviceName_;
  platform::Bstr clientName_;
  bool initialised_ = false;
  bool open_ = false;
  bool comToRelease_ = false;
  int initError_ = 0;
  DWORD lockHandle_ = 0;
  DWORD versionMajor_ = 0;
  DWORD versionMinor_ = 0;
  LogThread* logger_;
  LONG automat_ = 0;
  LONG remoteMode_ = 0;
  LONG layoutNr_ = 0;
  LONG logoNr_ = 0;
  LONG labellingPos_ = 0;
  bool hasLastLogoJob_ = false;
  DWORD lastLogoJob_ = 0;
  unsigned labelCounter_ = 0;
  bool psvPackPending_ = false;
  bool configBlockOk_ = false;
  PrinterDataReader* printerData_ = nullptr;
};
