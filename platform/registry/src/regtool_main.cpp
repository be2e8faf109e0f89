// regtool: queries, adds and deletes registry keys and values of the machine root
// (ORVANTA_ROOT), for people and tests. Arguments and output are UTF-8.
//
//   regtool query  <key> [<name>]              the key's values and subkeys, or one value
//   regtool add    <key> [<name> <type> <data>...]  creates the key; sets the value
//   regtool delete <key> [<name>]              deletes the value, or the key with its tree
//
// <key> starts with HKLM, HKCU, HKCR (or the long hive names); <name> "" is the
// default value. Types: REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (one argument per
// string), REG_DWORD (decimal or 0x hex), REG_BINARY (hex digits).
// Exit codes: 0 done, 1 not found or failed (message on stderr), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::utf16_to_utf8;
using platform::utf8_to_utf16;

// Returns the exit code, so a caller can print the text and leave in one statement; add() and
// delete_entry() also use it for arguments that main() lets through.
int usage() {
  std::fprintf(stderr,
               "usage: regtool query <key> [<name>]\n"
               "       regtool add <key> [<name> <type> <data>...]\n"
               "       regtool delete <key> [<name>]\n");
  return 2;
}

// Prints the Win32 number in decimal, so ERROR_ACCESS_DENIED shows as "error 5", the text the
// access tests search for.
int fail(const std::string& what, LONG code) {
  std::fprintf(stderr, "regtool: %s: error %d\n", what.c_str(), static_cast<int>(code));
  return 1;
}

// Cuts at the first backslash and compares the hive name without case: "hklm\SOFTWARE\X" gives
// HKEY_LOCAL_MACHINE and "SOFTWARE\X". On an unknown hive both outputs stay untouched.
bool split_key(const std::string& full, HKEY* hive, std::u16string* sub) {
  // Without a backslash `cut` is npos and the whole text is the hive name. That case needs its own
  // branch below, since npos + 1 wraps to 0 and would hand the hive name on as the subkey.
  std::size_t cut = full.find('\\');
  std::string head = platform::ascii_upper(full.substr(0, cut));
  if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") {
    *hive = HKEY_LOCAL_MACHINE;
  } else if (head == "HKCU" || head == "HKEY_CURRENT_USER") {
    *hive = HKEY_CURRENT_USER;
  } else if (head == "HKCR" || head == "HKEY_CLASSES_ROOT") {
    *hive = HKEY_CLASSES_ROOT;
  } else {
    return false;
  }
  *sub = cut == std::string::npos ? std::u16string() : utf8_to_utf16(full.substr(cut + 1));
  return true;
}

// REG_QWORD is named for query output only, as encode() does not take it. Any type not listed also
// prints as REG_NONE.
const char* type_name(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_NONE";
  }
}

// Joins low byte first: 41 00 becomes "A". The bound `i + 1 < size` drops an odd last byte and
// holds for empty data, where `size - 1` would wrap.
std::u16string utf16_of(const std::vector<BYTE>& data) {
  std::u16string w;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) w += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  return w;
}

// The type picks the form, but a REG_DWORD that is not exactly four bytes long falls through to
// the hex dump instead of being read past its end.
std::string show(DWORD type, const std::vector<BYTE>& data) {
  char buf[16];
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string w = utf16_of(data);
    while (!w.empty() && w.back() == 0) w.pop_back();
    return utf16_to_utf8(w);
  }
  if (type == REG_MULTI_SZ) {
    // The closing terminators go first, so only separators between strings remain; the strings "a"
    // and "b" print as a\0b, with a visible backslash and zero.
    std::u16string w = utf16_of(data);
    while (!w.empty() && w.back() == 0) w.pop_back();
    std::string out;
    for (char16_t c : w) out += c == 0 ? std::string("\\0") : utf16_to_utf8(std::u16string(1, c));
    return out;
  }
  if (type == REG_DWORD && data.size() == 4) {
    // Each byte is widened to DWORD before the shift, because a BYTE promotes to int and `<< 24`
    // could reach the sign bit. Bytes 07 00 00 00 print as 0x00000007.
    DWORD v = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
  }
  // Two digits a byte without separators, so 0A FF prints as 0AFF, which add accepts again as
  // REG_BINARY data.
  std::string out;
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// The inverse of utf16_of(). It adds no terminator; encode() appends those before calling.
std::vector<BYTE> bytes_of(const std::u16string& text) {
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// Expects `type` in upper case, which add() sees to. After false the outputs may be partly filled
// and must not be used.
bool encode(const std::string& type, const std::vector<std::string>& args, DWORD* code, std::vector<BYTE>* data) {
  if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
    if (args.size() != 1) return false;
    *code = type == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
    *data = bytes_of(utf8_to_utf16(args[0]) + u'\0');
  } else if (type == "REG_MULTI_SZ") {
    // Each string gets its terminator and the list one more: "a" "b" becomes a,0,b,0,0, which is
    // ten bytes.
    std::u16string all;
    for (const std::string& a : args) all += utf8_to_utf16(a) + u'\0';
    *code = REG_MULTI_SZ;
    *data = bytes_of(all + u'\0');
  } else if (type == "REG_DWORD") {
    // An empty argument has to be refused here: strtoul would read nothing, leave `end` on the
    // final NUL and pass as 0.
    if (args.size() != 1 || args[0].empty()) return false;
    char* end = nullptr;
    // Base 0 lets the prefix decide: "16" and "0x10" both give 16, while "010" is read as octal 8.
    unsigned long v = std::strtoul(args[0].c_str(), &end, 0);
    // Where unsigned long has 64 bits, 4294967296 parses without trouble and would be cut to 0 by
    // the byte casts; this range check refuses it.
    if (*end || v > 0xFFFFFFFFul) return false;
    *code = REG_DWORD;
    *data = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  } else if (type == "REG_BINARY") {
    // The arguments are joined before pairing, so bytes may be split among them: "0" "AFF" gives
    // 0A FF. Only the total count of digits must be even.
    std::string hex;
    for (const std::string& a : args) hex += a;
    if (hex.size() % 2) return false;
    *code = REG_BINARY;
    data->clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      char* end = nullptr;
      std::string pair = hex.substr(i, 2);
      unsigned long b = std::strtoul(pair.c_str(), &end, 16);
      if (*end) return false;
      data->push_back(static_cast<BYTE>(b));
    }
  } else {
    return false;
  }
  return true;
}

int query(HKEY hive, const std::u16string& sub, const std::string& full, const std::vector<std::string>& rest) {
  HKEY key = nullptr;
  if (LONG r = platform::reg_open_key(hive, std::u16string_view(sub), KEY_READ, &key)) return fail(full, r);
  platform::RegKey guard(key);
  if (!rest.empty()) {
    std::u16string name = utf8_to_utf16(rest[0]);
    DWORD type = 0;
    DWORD size = 0;
    // The first call, without a buffer, only asks for the size; the second fetches the data.
    if (LONG r = platform::reg_query_value(key, std::u16string_view(name), &type, nullptr, &size))
      return fail(rest[0], r);
    std::vector<BYTE> data(size);
    if (LONG r = platform::reg_query_value(key, std::u16string_view(name), &type, data.data(), &size))
      return fail(rest[0], r);
    // Keeps just the bytes the second call reported, in case the value became shorter between the
    // two calls.
    data.resize(size);
    std::printf("%s\t%s\t%s\n", rest[0].c_str(), type_name(type), show(type, data).c_str());
    return 0;
  }
  // Value lines start with a tab and subkey lines with the full path, so a subkey line can be
  // given back to regtool as <key>.
  std::printf("%s\n", full.c_str());
  platform::RegValueW v;
  for (DWORD i = 0; platform::reg_enum_value(key, i, &v) == ERROR_SUCCESS; ++i)
    std::printf("\t%s\t%s\t%s\n", utf16_to_utf8(v.name).c_str(), type_name(v.type), show(v.type, v.data).c_str());
  std::u16string name;
  for (DWORD i = 0; platform::reg_enum_key(key, i, &name) == ERROR_SUCCESS; ++i)
    std::printf("%s\\%s\n", full.c_str(), utf16_to_utf8(name).c_str());
  return 0;
}

int add(HKEY hive, const std::u16string& sub, const std::string& full, const std::vector<std::string>& rest) {
  // A name alone or a name with a type is incomplete; valid is no argument at all, or name, type
  // and at least one data argument.
  if (rest.size() == 1 || rest.size() == 2) return usage();
  DWORD code = 0;
  std::vector<BYTE> data;
  // Encoding comes before the key is created, so a bad type or bad data leaves the registry
  // unchanged.
  if (rest.size() >= 3 && !encode(platform::ascii_upper(rest[1]), {rest.begin() + 2, rest.end()}, &code, &data))
    return usage();
  HKEY key = nullptr;
  if (LONG r = platform::reg_create_key(hive, std::u16string_view(sub), KEY_ALL_ACCESS, &key)) return fail(full, r);
  platform::RegKey guard(key);
  if (rest.empty()) return 0;
  std::u16string name = utf8_to_utf16(rest[0]);
  if (LONG r = platform::reg_set_value(key, std::u16string_view(name), code, data.data(), static_cast<DWORD>(data.size())))
    return fail(rest[0], r);
  return 0;
}

int delete_entry(HKEY hive, const std::u16string& sub, const std::string& full, const std::vector<std::string>& rest) {
  if (rest.empty()) {
    // "HKLM" and "HKLM\" both arrive with an empty `sub`, and reg_delete_tree() with an empty path
    // empties the key it is given.
    if (sub.empty()) return usage();  // never a whole hive
    LONG r = platform::reg_delete_tree(hive, std::u16string_view(sub));
    return r ? fail(full, r) : 0;
  }
  HKEY key = nullptr;
  // Opens instead of creating, so deleting a value under a missing key fails and adds no key.
  if (LONG r = platform::reg_open_key(hive, std::u16string_view(sub), KEY_ALL_ACCESS, &key)) return fail(full, r);
  platform::RegKey guard(key);
  LONG r = platform::reg_delete_value(key, std::u16string_view(utf8_to_utf16(rest[0])));
  return r ? fail(rest[0], r) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  std::string full = argv[2];
  std::vector<std::string> rest(argv + 3, argv + argc);
  HKEY hive = nullptr;
  std::u16string sub;
  if (!split_key(full, &hive, &sub)) return usage();
  // Query and delete take one name at most, so a surplus argument falls through to usage(); add()
  // checks its own count.
  if (cmd == "query" && rest.size() <= 1) return query(hive, sub, full, rest);
  if (cmd == "add") return add(hive, sub, full, rest);
  if (cmd == "delete" && rest.size() <= 1) return delete_entry(hive, sub, full, rest);
  return usage();
}
