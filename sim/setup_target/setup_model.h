// The device model of the simulated set-up target: the items a labelling machine
// or label printer keeps and the set-up program reads and writes (network and
// system-bus settings, the password record, firmware, operating system and code
// page texts), and the answer to one request in the hexadecimal item form.
//
// Items are kept by their four-digit hex code with their data as it travels (the
// value digits; for a text item its byte count and bytes). A request reads (header
// "90xx") or writes and acts ("D0xx"); lists ("4601", "7621", "96DD", ...) are
// read item by item and closed by "4002". The answer is
//
//   "D0" + header byte 2 | own system-bus address | the PC's address | items
//
// with a read answered by the same items (a list as a list whose byte length
// counts its content and its end mark), a write by "41000000" (accepted), and an
// unknown or read-only item by "4101" and a failure number. This is the target's
// own code; it shares nothing with the set-up program's codec.
//
// Thread-safe: the line thread answers while tests read and change items.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace sim {

class SetupModel {
 public:
  // Failure numbers of an "LW01" answer.
  static constexpr unsigned kBadRequest = 1;
  static constexpr unsigned kUnknownItem = 2;
  static constexpr unsigned kReadOnly = 3;

  // A device with the default settings: 192.168.1.10/255.255.255.0, gateway
  // 192.168.1.1, system-bus address 1, firmware "13.00.05", operating system
  // "LINUX", code page 8, no password record.
  SetupModel();

  // Item data as it travels (upper-case hex digits); nullopt for an unknown item.
  std::optional<std::string> Item(const std::string& code) const;
  void SetItem(const std::string& code, const std::string& data);
  std::uint32_t Number(const std::string& code) const;  // an L or W item's value
  void SetNumber(const std::string& code, std::uint32_t value);
  std::string Text(const std::string& code) const;  // a T item's bytes
  void SetText(const std::string& code, const std::string& text);
  void SetReadOnly(const std::string& code, bool readOnly);

  // The system-bus address (SL80) as the two hex digits an answer carries.
  std::string BusAddress() const;

  // The answer data to one request's data text. Sets the reboot flag for XX0A.
  std::string Answer(const std::string& request);
  // Every answer after this (count times, -1 always) is "4101" with `value`.
  void FailWith(unsigned value, int count);
  // True once after a reboot request was answered.
  bool TakeReboot();

  // The hex form of a text item: its byte count and bytes, padded to even length.
  static std::string TextData(const std::string& text);

 private:
  bool ReadItems(const std::string& hex, size_t& pos, bool inList, std::string& out, unsigned& failure) const;
  bool WriteItems(const std::string& hex, size_t& pos, unsigned& failure);
  // The length of the item data at `pos` for `code`, or nullopt when it does not fit.
  static std::optional<size_t> DataLength(const std::string& code, const std::string& hex, size_t pos);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> items_;
  std::set<std::string> readOnly_;
  unsigned failValue_ = 0;
  int failCount_ = 0;
  bool reboot_ = false;
};

}  // namespace sim
