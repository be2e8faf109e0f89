// The registry calls: handles, access rights, path walking, and the conversions
// between the 8-bit and wide forms and the stored data (text types as UTF-16LE).
#include "platform/registry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/text.h"
#include "registry_store.h"

using platform::registry_detail::Store;
using platform::registry_detail::StoreError;
using platform::registry_detail::StoredValue;

// An open key: its store, its row, the rights it was opened with, and whether it
// lies in the machine hive (HKLM or HKCR).
struct RegKeyObject {
  std::shared_ptr<Store> store;
  std::int64_t id = 0;
  REGSAM access = 0;
  bool machine = false;
};

namespace platform {
namespace {

std::mutex g_handles_mutex;
std::set<RegKeyObject*> g_handles;
std::atomic<bool> g_narrowed{false};  // set_registry_admin(false)

bool is_hive(HKEY k) { return k == HKEY_LOCAL_MACHINE || k == HKEY_CURRENT_USER || k == HKEY_CLASSES_ROOT; }

bool is_text_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The key a handle stands for (hives resolved in the current root), or a Win32 error.
LONG resolve(HKEY key, RegKeyObject* out) {
  if (is_hive(key)) {
    out->store = key == HKEY_CURRENT_USER ? Store::current_user() : Store::current();
    out->access = KEY_ALL_ACCESS;
    out->machine = key != HKEY_CURRENT_USER;
    std::lock_guard<std::recursive_mutex> lock(out->store->mutex());
    out->id = key == HKEY_LOCAL_MACHINE  ? registry_detail::kMachineRootId
              : key == HKEY_CURRENT_USER ? registry_detail::kUserRootId
                                         : out->store->classes_root();
    return ERROR_SUCCESS;
  }
  {
    std::lock_guard<std::mutex> lock(g_handles_mutex);
    if (!key || !g_handles.count(key)) return ERROR_INVALID_HANDLE;
    *out = *key;
  }
  std::lock_guard<std::recursive_mutex> lock(out->store->mutex());
  if (!out->store->key_exists(out->id)) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.emplace_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

HKEY new_handle(const RegKeyObject& k) {
  auto* h = new RegKeyObject(k);
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  g_handles.insert(h);
  return h;
}

// Changes need a store this process may write (the machine store: its owner or
// root) and, on the machine hive, a process that has not given up the right.
bool may_change(const RegKeyObject& k) { return k.store->writable() && (!k.machine || !g_narrowed.load()); }

// Resolves `key` for a call that needs `right`: the resolve's error, or
// ERROR_ACCESS_DENIED when the handle was opened without it.
LONG resolve_with(HKEY key, REGSAM right, RegKeyObject* k) {
  if (LONG r = resolve(key, k)) return r;
  return (k->access & right) ? LONG(ERROR_SUCCESS) : LONG(ERROR_ACCESS_DENIED);
}

// Resolves `key` for a change of its values: KEY_SET_VALUE and, on the machine
// hive, an administrator.
LONG resolve_to_change(HKEY key, RegKeyObject* k) {
  if (LONG r = resolve_with(key, KEY_SET_VALUE, k)) return r;
  return may_change(*k) ? LONG(ERROR_SUCCESS) : LONG(ERROR_ACCESS_DENIED);
}

// Runs `body` (which answers a LONG) turning store failures into Win32 numbers.
template <typename Body>
LONG guarded(Body body) {
  try {
    return body();
  } catch (const StoreError& e) {
    return e.code;
  }
}

LONG open_key(HKEY parent, const std::string& subkey, REGSAM access, HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  return guarded([&] {
    RegKeyObject p;
    if (LONG r = resolve(parent, &p)) return r;
    std::lock_guard<std::recursive_mutex> lock(p.store->mutex());
    std::int64_t id = p.id;
    for (const std::string& part : split_path(subkey)) {
      auto next = p.store->child(id, part);
      if (!next) return LONG(ERROR_FILE_NOT_FOUND);
      id = *next;
    }
    RegKeyObject k{p.store, id, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), p.machine};
    *out = new_handle(k);
    return LONG(ERROR_SUCCESS);
  });
}

LONG create_key(HKEY parent, const std::string& subkey, REGSAM access, HKEY* out, DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  return guarded([&] {
    RegKeyObject p;
    if (LONG r = resolve(parent, &p)) return r;
    std::lock_guard<std::recursive_mutex> lock(p.store->mutex());
    std::vector<std::string> parts = split_path(subkey);
    // Opening what exists needs no right to create.
    std::int64_t id = p.id;
    bool exists = true;
    for (const std::string& part : parts) {
      auto next = p.store->child(id, part);
      if (!next) {
        exists = false;
        break;
      }
      id = *next;
    }
    // As on Windows, the rights the parent handle was opened with do not matter:
    // creating is governed by the key itself (here: the machine hive's administrator
    // rule). The keys right below HKEY_LOCAL_MACHINE are the machine's hives: no
    // program creates one (Windows refuses it too).
    if (!exists) {
      if (!may_change(p) || (p.id == registry_detail::kMachineRootId && id == p.id)) return LONG(ERROR_ACCESS_DENIED);
      id = p.store->write([&] {
        std::int64_t cur = p.id;
        bool created = false;
        for (const std::string& part : parts) cur = p.store->ensure_child(cur, part, &created);
        return cur;
      });
    }
    if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *out = new_handle(RegKeyObject{p.store, id, access & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY), p.machine});
    return LONG(ERROR_SUCCESS);
  });
}

// Deletes `subkey` below `parent` (without subkeys unless `tree`). An empty
// `subkey`: reg_delete_key deletes the open key itself, reg_delete_tree empties it
// through the handle, which needs the rights Windows asks for there. As on Windows,
// a path below the handle is deleted whatever rights the handle holds.
LONG delete_key(HKEY parent, const std::string& subkey, bool tree) {
  return guarded([&] {
    RegKeyObject p;
    if (LONG r = resolve(parent, &p)) return r;
    std::vector<std::string> parts = split_path(subkey);
    if (parts.empty() && !tree && is_hive(parent)) return LONG(ERROR_ACCESS_DENIED);
    constexpr REGSAM kEmptyTree = DELETE_ACCESS | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
    if (parts.empty() && tree && (p.access & kEmptyTree) != kEmptyTree) return LONG(ERROR_ACCESS_DENIED);
    if (!may_change(p)) return LONG(ERROR_ACCESS_DENIED);
    std::lock_guard<std::recursive_mutex> lock(p.store->mutex());
    return p.store->write([&] {
      std::int64_t id = p.id;
      for (const std::string& part : parts) {
        auto next = p.store->child(id, part);
        if (!next) return LONG(ERROR_FILE_NOT_FOUND);
        id = *next;
      }
      bool keep_top = parts.empty() && tree;
      // Neither a hive nor one of the machine's hives right below HKEY_LOCAL_MACHINE
      // can be deleted.
      if (!keep_top && (id == registry_detail::kMachineRootId || id == registry_detail::kUserRootId ||
                        p.store->parent(id) == registry_detail::kMachineRootId))
        return LONG(ERROR_ACCESS_DENIED);
      if (!tree && p.store->count_children(id) > 0) return LONG(ERROR_ACCESS_DENIED);
      p.store->delete_keys(id, keep_top);
      return LONG(ERROR_SUCCESS);
    });
  });
}

// Stored text (UTF-16LE) as the 8-bit caller sees it: one Windows-1252 byte per
// character.
std::vector<BYTE> narrow_data(const std::vector<BYTE>& stored) {
  std::u16string w;
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) w += static_cast<char16_t>(stored[i] | (stored[i + 1] << 8));
  std::string n = utf16_to_cp1252(w);
  return std::vector<BYTE>(n.begin(), n.end());
}

std::vector<BYTE> widen_data(const BYTE* data, DWORD size) {
  std::u16string w = cp1252_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<BYTE> out;
  for (char16_t c : w) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// RegQueryValueEx. The buffer size is read before anything is written, so a caller
// may pass one DWORD as both `type` and `size` (it ends holding the size). An 8-bit
// text value stored without its NUL gets one after the data when the buffer has
// room (not counted in `*size`), so a C-string read stops inside the buffer.
LONG query_value(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size, bool narrow) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  const DWORD capacity = data ? *size : 0;
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_with(key, KEY_QUERY_VALUE, &k)) return r;
    std::optional<StoredValue> v;
    {
      std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
      v = k.store->value(k.id, name);
    }
    if (!v) return LONG(ERROR_FILE_NOT_FOUND);
    std::vector<BYTE> bytes = narrow && is_text_type(v->type) ? narrow_data(v->data) : std::move(v->data);
    if (type) *type = v->type;
    DWORD needed = static_cast<DWORD>(bytes.size());
    if (!data) {
      if (size) *size = needed;
      return LONG(ERROR_SUCCESS);
    }
    if (capacity < needed) {
      *size = needed;
      return LONG(ERROR_MORE_DATA);
    }
    if (needed) std::memcpy(data, bytes.data(), needed);
    if (narrow && is_text_type(v->type) && capacity > needed && (needed == 0 || bytes.back() != 0)) data[needed] = 0;
    *size = needed;
    return LONG(ERROR_SUCCESS);
  });
}

LONG set_value(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size, bool narrow) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_to_change(key, &k)) return r;
    std::vector<BYTE> bytes = narrow && is_text_type(type) ? widen_data(data, size)
                                                           : std::vector<BYTE>(data, data + size);
    // Text is stored with its terminating NUL even when the caller's count left it
    // out (as Windows does for the 8-bit call), so a reader of a C string stops
    // inside the value whichever call wrote it. An empty write stays empty.
    if (is_text_type(type) && size > 0) {
      if (bytes.size() % 2) bytes.push_back(0);
      if (bytes[bytes.size() - 2] != 0 || bytes.back() != 0) bytes.insert(bytes.end(), 2, 0);
    }
    std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
    k.store->write([&] {
      k.store->set_value(k.id, name, type, bytes.data(), bytes.size());
      return 0;
    });
    return LONG(ERROR_SUCCESS);
  });
}

LONG delete_value(HKEY key, const std::string& name) {
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_to_change(key, &k)) return r;
    std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
    bool deleted = k.store->write([&] { return k.store->delete_value(k.id, name); });
    return deleted ? LONG(ERROR_SUCCESS) : LONG(ERROR_FILE_NOT_FOUND);
  });
}

LONG enum_key(HKEY key, DWORD index, std::string* utf8_name) {
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_with(key, KEY_ENUMERATE_SUB_KEYS, &k)) return r;
    std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
    auto name = k.store->child_name_at(k.id, index);
    if (!name) return LONG(ERROR_NO_MORE_ITEMS);
    *utf8_name = *name;
    return LONG(ERROR_SUCCESS);
  });
}

LONG enum_value(HKEY key, DWORD index, StoredValue* out) {
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_with(key, KEY_QUERY_VALUE, &k)) return r;
    std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
    auto v = k.store->value_at(k.id, index);
    if (!v) return LONG(ERROR_NO_MORE_ITEMS);
    *out = std::move(*v);
    return LONG(ERROR_SUCCESS);
  });
}

std::string u8(std::string_view cp1252) { return cp1252_to_utf8(cp1252); }
std::string u8(std::u16string_view utf16) { return utf16_to_utf8(utf16); }

}  // namespace

LONG reg_open_key(HKEY parent, std::string_view subkey, REGSAM access, HKEY* out) {
  return open_key(parent, u8(subkey), access, out);
}
LONG reg_open_key(HKEY parent, std::u16string_view subkey, REGSAM access, HKEY* out) {
  return open_key(parent, u8(subkey), access, out);
}
LONG reg_create_key(HKEY parent, std::string_view subkey, REGSAM access, HKEY* out, DWORD* disposition) {
  return create_key(parent, u8(subkey), access, out, disposition);
}
LONG reg_create_key(HKEY parent, std::u16string_view subkey, REGSAM access, HKEY* out, DWORD* disposition) {
  return create_key(parent, u8(subkey), access, out, disposition);
}

LONG reg_close_key(HKEY key) {
  if (is_hive(key)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_handles_mutex);
  if (!key || !g_handles.erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

LONG reg_delete_key(HKEY parent, std::string_view subkey) { return delete_key(parent, u8(subkey), false); }
LONG reg_delete_key(HKEY parent, std::u16string_view subkey) { return delete_key(parent, u8(subkey), false); }
LONG reg_delete_tree(HKEY parent, std::string_view subkey) { return delete_key(parent, u8(subkey), true); }
LONG reg_delete_tree(HKEY parent, std::u16string_view subkey) { return delete_key(parent, u8(subkey), true); }

LONG reg_enum_key(HKEY key, DWORD index, std::string* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  std::string utf8;
  LONG r = enum_key(key, index, &utf8);
  if (r == ERROR_SUCCESS) *name = utf8_to_cp1252(utf8);
  return r;
}

LONG reg_enum_key(HKEY key, DWORD index, std::u16string* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  std::string utf8;
  LONG r = enum_key(key, index, &utf8);
  if (r == ERROR_SUCCESS) *name = utf8_to_utf16(utf8);
  return r;
}

LONG reg_query_info_key(HKEY key, DWORD* subkeys, DWORD* values) {
  return guarded([&] {
    RegKeyObject k;
    if (LONG r = resolve_with(key, KEY_QUERY_VALUE, &k)) return r;
    std::lock_guard<std::recursive_mutex> lock(k.store->mutex());
    if (subkeys) *subkeys = static_cast<DWORD>(k.store->count_children(k.id));
    if (values) *values = static_cast<DWORD>(k.store->count_values(k.id));
    return LONG(ERROR_SUCCESS);
  });
}

LONG reg_query_value(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  return query_value(key, u8(name), type, data, size, true);
}
LONG reg_query_value(HKEY key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size) {
  return query_value(key, u8(name), type, data, size, false);
}
LONG reg_set_value(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  return set_value(key, u8(name), type, data, size, true);
}
LONG reg_set_value(HKEY key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size) {
  return set_value(key, u8(name), type, data, size, false);
}
LONG reg_delete_value(HKEY key, std::string_view name) { return delete_value(key, u8(name)); }
LONG reg_delete_value(HKEY key, std::u16string_view name) { return delete_value(key, u8(name)); }

LONG reg_enum_value(HKEY key, DWORD index, RegValue* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  LONG r = enum_value(key, index, &v);
  if (r != ERROR_SUCCESS) return r;
  value->name = utf8_to_cp1252(v.name);
  value->type = v.type;
  value->data = is_text_type(v.type) ? narrow_data(v.data) : std::move(v.data);
  return r;
}

LONG reg_enum_value(HKEY key, DWORD index, RegValueW* value) {
  if (!value) return ERROR_INVALID_PARAMETER;
  StoredValue v;
  LONG r = enum_value(key, index, &v);
  if (r != ERROR_SUCCESS) return r;
  value->name = utf8_to_utf16(v.name);
  value->type = v.type;
  value->data = std::move(v.data);
  return r;
}

// ---------------------------------------------------------------------------------
// Conveniences

std::optional<std::string> reg_get_string(HKEY root, std::string_view subkey, std::string_view name) {
  RegKey key;
  if (key.open(root, subkey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
  std::string value;
  if (key.get_string(name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

std::optional<std::u16string> reg_get_string(HKEY root, std::u16string_view subkey, std::u16string_view name) {
  HKEY key = nullptr;
  if (reg_open_key(root, subkey, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  RegKey guard(key);
  DWORD type = 0;
  DWORD size = 0;
  if (reg_query_value(key, name, &type, nullptr, &size) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  std::vector<BYTE> data(size);
  if (reg_query_value(key, name, &type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  std::u16string out;
  for (std::size_t i = 0; i + 1 < size; i += 2) out += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  while (!out.empty() && out.back() == u'\0') out.pop_back();
  return out;
}

std::optional<DWORD> reg_get_dword(HKEY root, std::string_view subkey, std::string_view name) {
  RegKey key;
  if (key.open(root, subkey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return std::nullopt;
  DWORD value = 0;
  if (key.get_dword(name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

LONG reg_set_string(HKEY root, std::string_view subkey, std::string_view name, std::string_view value) {
  RegKey key;
  if (LONG r = key.create(root, subkey, KEY_SET_VALUE)) return r;
  return key.set_string(name, value);
}

LONG reg_set_string(HKEY root, std::u16string_view subkey, std::u16string_view name, std::u16string_view value) {
  HKEY key = nullptr;
  if (LONG r = reg_create_key(root, subkey, KEY_SET_VALUE, &key)) return r;
  RegKey guard(key);
  std::u16string text(value);
  text += u'\0';
  std::vector<BYTE> data;
  for (char16_t c : text) {
    data.push_back(static_cast<BYTE>(c & 0xFF));
    data.push_back(static_cast<BYTE>(c >> 8));
  }
  return reg_set_value(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

LONG reg_set_dword(HKEY root, std::string_view subkey, std::string_view name, DWORD value) {
  RegKey key;
  if (LONG r = key.create(root, subkey, KEY_SET_VALUE)) return r;
  return key.set_dword(name, value);
}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    close();
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

LONG RegKey::open(HKEY parent, std::string_view subkey, REGSAM access) {
  close();
  return reg_open_key(parent, subkey, access, &key_);
}

LONG RegKey::create(HKEY parent, std::string_view subkey, REGSAM access, DWORD* disposition) {
  close();
  return reg_create_key(parent, subkey, access, &key_, disposition);
}

void RegKey::close() {
  if (key_) reg_close_key(key_);
  key_ = nullptr;
}

LONG RegKey::get_string(std::string_view name, std::string* value) const {
  DWORD type = 0;
  DWORD size = 0;
  if (LONG r = reg_query_value(key_, name, &type, nullptr, &size)) return r;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  std::string data(size, '\0');
  if (LONG r = reg_query_value(key_, name, &type, reinterpret_cast<BYTE*>(data.data()), &size)) return r;
  data.resize(size);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  if (value) *value = std::move(data);
  return ERROR_SUCCESS;
}

LONG RegKey::get_dword(std::string_view name, DWORD* value) const {
  DWORD type = 0;
  BYTE data[4] = {};
  DWORD size = sizeof data;
  LONG r = reg_query_value(key_, name, &type, data, &size);
  if (r == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
  if (r) return r;
  if (type != REG_DWORD || size != 4) return ERROR_INVALID_DATA;
  if (value) *value = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
  return ERROR_SUCCESS;
}

LONG RegKey::set_string(std::string_view name, std::string_view value) {
  std::string text(value);
  text += '\0';
  return reg_set_value(key_, name, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}

LONG RegKey::set_dword(std::string_view name, DWORD value) {
  BYTE data[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return reg_set_value(key_, name, REG_DWORD, data, 4);
}

LONG RegKey::delete_value(std::string_view name) { return reg_delete_value(key_, name); }

void set_registry_admin(bool admin) { g_narrowed = !admin; }

bool registry_admin() {
  if (g_narrowed.load()) return false;
  try {
    return Store::current()->writable();
  } catch (const StoreError&) {
    return false;
  }
}

}  // namespace platform
