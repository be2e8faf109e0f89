// The modem link: a serial link whose line is a dial-up modem of the modem pool.
// At its start it opens the pool modem's COM port with that port's line settings,
// checks the modem ("AT" answered "OK", three tries), sends the configured command
// strings (pre-dial strings of GENERAL and of the modem), dials the device's `dial`
// value ("AT" + value, answered "CONNECT..."), sends the post-dial strings, and
// then runs the serial block protocol over the connection (never searching for a
// baud rate). Before the port closes it hangs up: "+++", "ATH0", the post-hook
// strings.
//
// Each answer is read up to its second line end, within the answer time-out,
// measured on the monotonic clock. Dialogue failures are written as raw entries
// "<modem name>: <message>" into the error log and fail the start with 300. With
// `logmessages` every sent text and every answer becomes a line of the error log.
//
// Threads: the dialogues run on the thread that starts or stops the link, while
// the protocol threads do not run.
#pragma once
#include <string>

#include "settings/config_link_com.h"
#include "links/serial/tavo_link_com.h"
#include "links/serial/tavo_modem.h"

class CTavoLinkModem : public CTavoLinkCom {
 public:
  CTavoLinkModem(CTavoConfigLinkModem* settings, CTavoModem* modem, CTavoLinkComThreads threads = {});
  ~CTavoLinkModem() override;

  WORD Init() override;
  WORD Exit() override;
  WORD AfterOpenComPort() override;
  void BeforeCloseComPort() override;

  WORD SendString(const std::string& text);
  // Reads an answer line into *answer: at most maxLength - 1 characters, up to the
  // second line end, within `seconds`.
  WORD ReadModemAnswer(std::string* answer, size_t maxLength, int seconds);
  // One character within `ms`: 0 with *count 0 or 1; 305 communication error;
  // 306 nothing in time.
  WORD RecModemChar(BYTE* character, DWORD* count, DWORD ms);
  WORD CheckModem(int seconds);
  WORD SendCommand(const std::string& command, int seconds);
  WORD Dial(const std::string& number, int seconds);
  void SendPlain(const std::string& text);
  static void StripLineEnds(std::string& text);

  CTavoModem* GetModem() const { return modem_; }
  BYTE GetLineEnd() const { return lineEnd_; }

 protected:
  // The number to dial: the `dial` value of the device's section.
  virtual std::string GetDialNumber() const;

 private:
  const CTavoConfigModem* ModemSettings() const { return modem_ ? modem_->GetSettings() : nullptr; }
  std::string ModemName() const;
  void Pause(INT ms) const;
  void PurgeBoth();
  void LogModemLine(const char* arrow, const std::string& text) const;
  void RawEntry(const char* message) const;

  CTavoModem* modem_;  // not owned; goes back to the pool with the link
  bool readPending_ = false;
  bool lineError_ = false;
  BYTE lineEnd_ = 0x0D;
};
