// The port monitor's printer for fuzz targets: the communication server's class
// registered in this process (the monitor reaches it through CoCreateInstance as
// in the field), answering from a small printer model: every write acknowledged,
// the reads a job makes answered (status, lock handle, version, layout length,
// rotation, printhead), the printer's identity value present, prompts answered
// "cancel" at once. The printer is "Lumo 80" on port P1.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "device/lumo_device.h"
#include "dialogs/prompt_service.h"
#include "fuzz_support.h"
#include "platform/apartment.h"
#include "platform/profile.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"
#include "tavo_tel_mgr.h"
#include "tests/fake_device_server.h"

namespace fuzz {

class MonitorPrinter : public PrinterDataReader, public PromptService {
 public:
  MonitorPrinter() {
    Root();
    TavoTelMgrInit();
    platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The device's open is not retried at length.
    platform::WritePrivateProfileStringA("General", "DeviceOpenDelay", "1", getSettingsFilePath().c_str());
    platform::WritePrivateProfileStringA("General", "DeviceOpenTimeout", "1", getSettingsFilePath().c_str());
    table_.responder = [](const std::string& tel) { return Answer(tel); };
    main_ = std::make_unique<lumopmon_test::FakeServerRegistration<lumopmon_test::FakeMainServer>>(
        CLSID_TavoDriverCommunication, &table_);
    compact_ = std::make_unique<lumopmon_test::FakeServerRegistration<lumopmon_test::FakeCompactServer>>(
        CLSID_SlimhostCommunication, &table_);
    setPromptService(this);
  }

  // The printer definition file's path for "Lumo 80" (its folder made).
  static std::string DefinitionFilePath() {
    char path[1024];
    if (!GetPrinterCfgFile(std::u16string_view(u"Lumo 80"), path, sizeof path, true)) abort();
    return path;
  }

  DWORD readPrinterData(std::u16string_view, std::u16string_view valueName, BYTE*, DWORD, bool* openFailed) override {
    *openFailed = false;
    return valueName == u"OrvantaID" ? 0 : 2;
  }
  int prompt(const PromptRequest&) override { return kPromptCancel; }

  // Forgets the calls recorded so far (the record would grow with every input).
  void ClearRecord() {
    std::lock_guard<std::mutex> g(table_.lock);
    table_.calls.clear();
  }

 private:
  static std::string Word(unsigned w) { return std::string{static_cast<char>(w >> 8), static_cast<char>(w)}; }
  static std::optional<lumopmon_test::ReplyAnswer> Answer(const std::string& tel) {
    const std::string_view b = std::string_view(tel).substr(tel.find('\0') + 1);
    if (b.size() < 6) return std::nullopt;
    if ((static_cast<unsigned char>(b[0]) & 0x40) != 0) return std::nullopt;  // a write: acknowledged
    const unsigned code = (static_cast<unsigned char>(b[4]) << 8) | static_cast<unsigned char>(b[5]);
    const std::string header(4, '\0');
    auto valueL = [&](unsigned v) {
      return lumopmon_test::ReplyAnswer{0, header + Word(code) + Word(v >> 16) + Word(v & 0xFFFF)};
    };
    auto valueW = [&](unsigned v) { return lumopmon_test::ReplyAnswer{0, header + Word(code) + Word(v)}; };
    switch (code) {
      case 0x3203: return valueL(0);       // status: ready
      case 0xA204: return valueL(0x1234);  // lock handle
      case 0x970C: return lumopmon_test::ReplyAnswer{0, header + Word(code) + Word(4) + "8.60"};
      case 0x02C6: return valueL(60);      // layout length
      case 0x019B: return valueW(0);       // rotation
      case 0x017F: return valueW(4);       // printhead: 80 mm at 80
      case 0x6210: return valueL(640);     // printhead pixels
      case 0x01A2: return valueW(2);
      case 0x01A9: return valueW(1);
      default: return std::nullopt;
    }
  }

  lumopmon_test::ServerTable table_;
  std::unique_ptr<lumopmon_test::FakeServerRegistration<lumopmon_test::FakeMainServer>> main_;
  std::unique_ptr<lumopmon_test::FakeServerRegistration<lumopmon_test::FakeCompactServer>> compact_;
};

}  // namespace fuzz
