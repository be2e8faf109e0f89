// What the information and configuration clients do alike with their server
// object: create it, open it as a named user, and read its error record. Each
// client names its interface ("info", "config") for the log lines; the callers
// hold the object's lock (ClientGuarded) around the open and error calls.
#pragma once
#include <cstdint>

#include "client_guard.h"
#include "kelv/log/debuglogger.h"
#include "pelkproxy/pelk_server.h"

namespace nsKelvPelkProxy {

// The interface's name in log lines, as a word and at the start of a line.
struct InterfaceName {
  const TCHAR* word;   // "info"
  const TCHAR* title;  // "Info"
};

// Creates the client's server object. A failure leaves `server` null; all but
// "no such interface" is logged.
template <class I>
void CreateServer(REFCLSID clsid, platform::ComPtr<I>& server, nsKelvUtilities::CDebugLogger* logger,
                  const TCHAR* function) {
  try {
    const HRESULT hr = PelkCreate(clsid, &server);
    if (FAILED(hr)) {
      server = {};
      if (hr != E_NOINTERFACE && logger) {
        logger->Print(50, function, u"COM-Error: Error >%ld<, Text >%s<", hr, ComErrorText(hr).c_str());
      }
    }
  } catch (...) {
    server = {};
    if (logger) logger->Print(50, function, u"Exception");
  }
}

// Opens the server object as `user`; no object opens nothing and answers 0.
// A failing result is handed to `onFailure` before it is logged and answered.
template <class I, class OnFailure>
std::int32_t OpenServer(I* server, nsKelvUtilities::CDebugLogger* logger, const TCHAR* function, InterfaceName which,
                        const TCHAR* user, bool& isOpen, OnFailure&& onFailure) {
  if (!server) return 0;
  logger->Print(20, function, u"Opening %s interface as user: >%s<", which.word, user);
  platform::Bstr name(user);
  LONG result = -1;
  CheckCall(server->Open(name.get(), &result));
  if (result != 0) {
    onFailure(result);
    logger->Print(50, function, u"Could not open %s interface, ReturnCode >%ld<", which.word, result);
    return result;
  }
  isOpen = true;
  logger->Print(30, function, u"%s interface is open", which.title);
  return 0;
}

// The server's error record, read by its Error() call.
struct ServerErrorRecord {
  LONG error = 0;
  LONG system = 0;
  OutBstr text;

  void HandOut(std::int32_t* errorOut, std::int32_t* systemOut, TCHAR** textOut) const {
    if (errorOut) *errorOut = error;
    if (systemOut) *systemOut = system;
    if (textOut) *textOut = CopyBstr(text.get());
  }
};

template <class I>
HRESULT ReadServerError(I& server, nsKelvUtilities::CDebugLogger* logger, const TCHAR* function, InterfaceName which,
                        ServerErrorRecord& record) {
  logger->Print(20, function, u"Calling %s interface Error()", which.word);
  const HRESULT hr = server.Error(&record.error, &record.system, record.text.put());
  CheckCall(hr);
  return hr;
}

// Hands out the server's error record; a failing Error() call answers its status.
template <class I>
std::int32_t GetServerError(I& server, nsKelvUtilities::CDebugLogger* logger, const TCHAR* function,
                            InterfaceName which, std::int32_t* error, std::int32_t* systemError, TCHAR** text) {
  ServerErrorRecord record;
  const HRESULT hr = ReadServerError(server, logger, function, which, record);
  if (hr != 0) {
    logger->Print(50, function, u"Error() failed, ReturnCode >%ld<", hr);
    return hr;
  }
  logger->Print(10, function, u"GetError() done, ErrorNo >%ld, SystemId >%ld<, ErrorText >%s< - >0x%.08X<",
                record.error, record.system, Shown(record.text.get()), Address(record.text.get()));
  record.HandOut(error, systemError, text);
  return 0;
}

// Explains `code`: a COM status code locally, any other by the server's error
// record, which is logged as "PELK Error". No server object answers PELK_NOT_OPEN.
template <class I>
std::int32_t ExplainServerError(I* server, nsKelvUtilities::CDebugLogger* logger, const TCHAR* function,
                                InterfaceName which, std::int32_t code, std::int32_t* error,
                                std::int32_t* systemError, TCHAR** text, std::int32_t* isCom) {
  if (IsComStatus(code)) {
    ExplainComStatus(logger, function, code, error, systemError, text, isCom);
    return 0;
  }
  if (isCom) *isCom = 0;
  if (!server) return PELK_NOT_OPEN;
  ServerErrorRecord record;
  const HRESULT hr = ReadServerError(*server, logger, function, which, record);
  logger->Print(50, function, u"PELK Error: ErrorNr: >%ld<, SystemNr: >%ld<, ErrorText: >%s<", record.error,
                record.system, Shown(record.text.get()));
  record.HandOut(error, systemError, text);
  return hr;
}

}  // namespace nsKelvPelkProxy
