// The communication server's logging function (see tavo_log_device.h).
#include "device/tavo_log_device.h"

#include "tavo_error_log.h"

// Both overloads end in one TavoLog entry that keeps the caller's source position; the link number
// is asked from the object at each call, and the string form only passes its characters on.
void TavoLogDevice(const char* message, const char* sourceFile, int line, bool box,
                   const CTavoLogSource* object, int level) {
  const int linkNr = object ? object->GetLogLinkNumber() : -1;
  TavoLog(message, sourceFile, line, box, linkNr, level);
}

void TavoLogDevice(const std::string& message, const char* sourceFile, int line, bool box,
                   const CTavoLogSource* object, int level) {
  TavoLogDevice(message.c_str(), sourceFile, line, box, object, level);
}
