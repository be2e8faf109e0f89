// The SQLite store behind the registry calls: one connection per process and
// machine root, the schema, the first-use seed, and the key and value statements.
// All names handed in and out here are UTF-8; value data are stored bytes (text
// types as UTF-16LE).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform::registry_detail {

inline constexpr std::int64_t kMachineRootId = 1;
inline constexpr std::int64_t kUserRootId = 2;

// Thrown inside the store for an SQLite failure; turned into a Win32 number at the
// call boundary (never leaves the library).
struct StoreError {
  LONG code;
};

// The Win32 number for an SQLite result; a store found damaged (not a database,
// corrupt, unreadable, not a plain file) is reported once per process on standard
// error, with its path, before ERROR_REGISTRY_CORRUPT goes back to the caller.
LONG store_error(sqlite3* db, int rc);
[[noreturn]] void throw_damaged(const std::string& path, const std::string& why);

struct StoredValue {
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class Store {
 public:
  // The machine store of the current machine root, `<root>/registry.db` (opened,
  // created and seeded on first use). Its owner and root open it for writing;
  // anybody else who may read it (the access group) reads it only.
  static std::shared_ptr<Store> current();
  // The store that holds HKEY_CURRENT_USER for this process's user: the machine
  // store for its owner and root, else the user's own store under
  // `<root>/user-registry/` (see user_store_path()).
  static std::shared_ptr<Store> current_user();
  ~Store();

  // False for a store this process may only read: every change of it is refused.
  bool writable() const { return writable_; }

  std::recursive_mutex& mutex() { return mutex_; }

  // Runs `body` in one write transaction (BEGIN IMMEDIATE ... COMMIT), rolled back
  // when it throws.
  template <typename Body>
  auto write(Body body) {
    exec("BEGIN IMMEDIATE");
    try {
      auto result = body();
      exec("COMMIT");
      return result;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  bool key_exists(std::int64_t id);
  // The parent of key `id` (0 for the hive roots); nullopt when it is gone.
  std::optional<std::int64_t> parent(std::int64_t id);
  std::optional<std::int64_t> child(std::int64_t parent, std::string_view name);
  // Creates the child when missing; `*created` tells which.
  std::int64_t ensure_child(std::int64_t parent, std::string_view name, bool* created);
  std::int64_t classes_root();  // HKLM\SOFTWARE\Classes, created when missing
  std::optional<std::string> child_name_at(std::int64_t parent, std::int64_t index);
  std::int64_t count_children(std::int64_t parent);
  // Deletes the key `id` with its subtree and values; with `keep_top` the key
  // itself stays (emptied).
  void delete_keys(std::int64_t id, bool keep_top);

  std::optional<StoredValue> value(std::int64_t key, std::string_view name);
  std::optional<StoredValue> value_at(std::int64_t key, std::int64_t index);
  std::int64_t count_values(std::int64_t key);
  void set_value(std::int64_t key, std::string_view name, DWORD type, const BYTE* data, std::size_t size);
  bool delete_value(std::int64_t key, std::string_view name);

  // Case folding of names: ASCII and Latin-1 letters.
  static std::string fold(std::string_view utf8_name);

 private:
  enum class Kind { kMachine, kUser };
  Store() = default;
  static std::shared_ptr<Store> get(const std::string& path, Kind kind);
  void open(const std::string& path, Kind kind);
  void exec(const char* sql);
  void seed(Kind kind);

  sqlite3* db_ = nullptr;
  bool writable_ = true;
  std::recursive_mutex mutex_;
  int pid_ = 0;
};

}  // namespace platform::registry_detail
