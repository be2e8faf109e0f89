// Store: SQLite in WAL mode with a busy time-out, so several processes read and
// write at once; each change is one short IMMEDIATE transaction. Key rows form a
// tree (parent id, name as written, folded name for lookups); value rows keep their
// first insertion order (rowid), which is the enumeration order. Subkeys enumerate
// in the order Windows gives them: names compared as upper case, code unit by code
// unit, so "_" (between "Z" and "a") sorts after every letter.
#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/access_group.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform::registry_detail {
namespace {

std::string root_of(const std::string& store_path) { return store_path.substr(0, store_path.rfind('/')); }

// A prepared statement that finalises itself.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); rc != SQLITE_OK) throw StoreError{store_error(db, rc)};
  }
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  Stmt& bind(int i, std::string_view s) {
    sqlite3_bind_text(stmt_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind_blob(int i, const BYTE* data, std::size_t size) {
    static const BYTE empty = 0;
    sqlite3_bind_blob(stmt_, i, data ? data : &empty, static_cast<int>(size), SQLITE_TRANSIENT);
    return *this;
  }
  // True for a row, false when done.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError{store_error(db_, rc)};
  }
  std::int64_t integer(int col) { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::vector<BYTE> blob(int col) {
    const BYTE* b = static_cast<const BYTE*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return b ? std::vector<BYTE>(b, b + n) : std::vector<BYTE>();
  }
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::mutex g_stores_mutex;
std::map<std::string, std::shared_ptr<Store>> g_stores;

std::vector<BYTE> utf16le(std::string_view cp1252_text_with_nul) {
  std::u16string w = cp1252_to_utf16(cp1252_text_with_nul);
  std::vector<BYTE> out;
  for (char16_t c : w) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  return out;
}

// Upper case for the letters `Store::fold` folds (ASCII and Latin-1), so names
// that compare equal also sort together.
char16_t upcase(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  return c;
}

// The "winreg" collation: both texts as UTF-16 (native order), compared upper-cased.
// SQLite does not promise aligned text, so the code units are copied out.
int compare_upcased(void*, int a_bytes, const void* a, int b_bytes, const void* b) {
  auto unit = [](const void* text, std::size_t i) {
    char16_t c;
    std::memcpy(&c, static_cast<const unsigned char*>(text) + 2 * i, 2);
    return upcase(c);
  };
  std::size_t n = static_cast<std::size_t>(a_bytes) / 2;
  std::size_t m = static_cast<std::size_t>(b_bytes) / 2;
  for (std::size_t i = 0; i < n && i < m; ++i) {
    char16_t cx = unit(a, i);
    char16_t cy = unit(b, i);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return n < m ? -1 : n > m ? 1 : 0;
}

// A file of a store is a plain file with one name, or missing (SQLite makes it).
// Anything else in its place (a link, a FIFO, a folder, a second name of some
// other file) is never opened: the store counts as damaged.
void check_plain(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) throw_damaged(path, "a symbolic link, not a regular file");
  if (!S_ISREG(st.st_mode)) throw_damaged(path, "not a regular file");
  if (st.st_nlink != 1) throw_damaged(path, "a file with more than one name");
}

// The machine store and its journal files: the owner reads and writes them, the
// access group (where this process knows one) reads them, nobody else comes in.
// A process that knows no group takes nothing from the group: a program started
// without it must not lock the members out of reading. `path` is made when
// `create` and missing; a file of another owner is left as it is.
void keep_machine_file(const std::string& path, bool create) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    FileAccess access;
    if (auto group = access_group()) {
      access.mode = 0640;
      access.group = *group;
    } else {
      access.mode = st.st_mode & 0640;
    }
    apply_file_access(fd, access);
  }
  ::close(fd);
}

// The folder of the users' own stores: the machine store's owner makes it, sticky
// and open to the access group so that each member can make its own file there
// and none can take another's.
std::string user_folder(const std::string& root) { return root + "/user-registry"; }

void keep_user_folder(const std::string& root) {
  const std::string folder = user_folder(root);
  auto group = access_group();
  const mode_t mode = group ? 01770 : 0700;
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && group) {
    if (st.st_gid != *group) (void)!::fchown(fd, static_cast<uid_t>(-1), *group);
    if ((st.st_mode & 07777) != mode) ::fchmod(fd, mode);
  }
  ::close(fd);
}

}  // namespace

LONG store_error(sqlite3* db, int rc) {
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return LONG(ERROR_BUSY);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return LONG(ERROR_ACCESS_DENIED);
    case SQLITE_NOMEM: return LONG(ERROR_NOT_ENOUGH_MEMORY);
    case SQLITE_CANTOPEN:
      // A reader that may not open a journal file is kept out, not faced with damage.
      if (sqlite3_db_readonly(db, "main") == 1) return LONG(ERROR_ACCESS_DENIED);
      break;
    default: break;
  }
  const char* file = sqlite3_db_filename(db, "main");
  try {
    throw_damaged(file && *file ? file : "registry.db", sqlite3_errmsg(db));
  } catch (const StoreError& e) {
    return e.code;
  }
}

void throw_damaged(const std::string& path, const std::string& why) {
  static std::mutex reported_mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard<std::mutex> lock(reported_mutex);
    if (reported.insert(path).second)
      std::fprintf(stderr, "registry: the registry store %s is damaged (%s)\n", path.c_str(), why.c_str());
  }
  throw StoreError{LONG(ERROR_REGISTRY_CORRUPT)};
}

std::string Store::fold(std::string_view utf8_name) {
  std::u16string w = utf8_to_utf16(utf8_name);
  for (char16_t& c : w) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
  }
  return utf16_to_utf8(w);
}

std::shared_ptr<Store> Store::get(const std::string& path, Kind kind) {
  std::lock_guard<std::mutex> lock(g_stores_mutex);
  auto& slot = g_stores[path];
  if (slot && slot->pid_ == ::getpid()) return slot;
  if (slot) slot->db_ = nullptr;  // a connection inherited over fork is never used (or closed)
  auto store = std::shared_ptr<Store>(new Store());
  store->pid_ = ::getpid();
  store->open(path, kind);
  slot = store;
  return store;
}

std::shared_ptr<Store> Store::current() { return get(machine_root() + "/registry.db", Kind::kMachine); }

std::shared_ptr<Store> Store::current_user() {
  std::shared_ptr<Store> machine = current();
  if (machine->writable()) return machine;
  return get(user_folder(machine_root()) + "/" + std::to_string(::geteuid()) + ".db", Kind::kUser);
}

Store::~Store() {
  if (db_ && pid_ == ::getpid()) sqlite3_close(db_);
}

void Store::exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw StoreError{store_error(db_, rc)};
}

void Store::open(const std::string& path, Kind kind) {
  for (const char* suffix : {"", "-wal", "-shm"}) check_plain(path + suffix);
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (kind == Kind::kMachine) {
    // The machine store is its owner's and root's to change; whoever made it owns it.
    writable_ = !exists || st.st_uid == ::geteuid() || ::geteuid() == 0;
  } else if (exists && st.st_uid != ::geteuid()) {
    throw StoreError{LONG(ERROR_ACCESS_DENIED)};  // another's file in this user's place
  }
  if (writable_) {
    // SQLite makes the journal files with the store's mode and owner. Files left by
    // an older store are set here, before this process opens any of them: the
    // store's locks are per process and closing any descriptor of a file drops
    // them all, so a descriptor of our own on an open store's journal would let
    // another process take the store for unused and reset the shared index under
    // the readers that have it mapped.
    if (kind == Kind::kMachine) {
      keep_machine_file(path, true);
      keep_machine_file(path + "-wal", false);
      keep_machine_file(path + "-shm", false);
      keep_user_folder(root_of(path));
    } else {
      int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_CREAT, 0600);
      if (fd < 0) throw StoreError{LONG(ERROR_ACCESS_DENIED)};  // no folder of users' stores
      ::close(fd);
    }
  } else if (::access(path.c_str(), R_OK) != 0) {
    throw StoreError{LONG(ERROR_ACCESS_DENIED)};
  }
  const int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX |
                    (writable_ ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
  if (int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr); rc != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    throw_damaged(path, why);
  }
  sqlite3_busy_timeout(db_, 30000);
  if (int rc = sqlite3_create_collation(db_, "winreg", SQLITE_UTF16, nullptr, compare_upcased); rc != SQLITE_OK)
    throw StoreError{store_error(db_, rc)};
  if (!writable_) {
    // A reader: the owner made the store and keeps its journal files in place.
    Stmt q(db_, "SELECT v FROM meta WHERE k='seeded'");
    if (!q.step()) throw_damaged(path, "not seeded");
    return;
  }
  // The journal files stay when the last connection closes, so that readers who
  // may not make them can still open the store.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  // Switching a new database to WAL needs it to itself for a moment; when another
  // process is doing the same, SQLite answers busy at once instead of waiting, so
  // the switch is tried again for as long as the busy time-out would have waited.
  for (int attempt = 0;; ++attempt) {
    try {
      exec("PRAGMA journal_mode=WAL");
      break;
    } catch (const StoreError& e) {
      if (e.code != LONG(ERROR_BUSY) || attempt >= 3000) throw;
      ::usleep(10000);
    }
  }
  exec("PRAGMA synchronous=NORMAL");
  write([&] {
    exec(
        "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
        " name TEXT NOT NULL, fold TEXT NOT NULL);"
        "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);"
        "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, name TEXT NOT NULL, fold TEXT NOT NULL,"
        " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, fold));"
        "CREATE TABLE IF NOT EXISTS meta(k TEXT PRIMARY KEY, v TEXT);");
    Stmt q(db_, "SELECT v FROM meta WHERE k='seeded'");
    if (!q.step()) seed(kind);
    return 0;
  });
}

// What the programs read from Windows itself, present from the first use on.
void Store::seed(Kind kind) {
  exec(
      "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
      " (1, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'), (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user')");
  auto path = [&](std::int64_t root, std::initializer_list<const char*> parts) {
    std::int64_t id = root;
    bool created = false;
    for (const char* p : parts) id = ensure_child(id, p, &created);
    return id;
  };
  if (kind == Kind::kUser) {
    path(kUserRootId, {"Software"});
    exec("INSERT INTO meta(k, v) VALUES('seeded', '1')");
    return;
  }
  auto sz = [&](std::int64_t key, const char* name, DWORD type, const char* text) {
    std::vector<BYTE> data = utf16le(std::string(text) + '\0');
    set_value(key, name, type, data.data(), data.size());
  };
  std::int64_t classes = path(kMachineRootId, {"SOFTWARE", "Classes"});
  for (const char* k : {"AppID", "CLSID", "Interface", "TypeLib"}) path(classes, {k});
  std::int64_t cv = path(kMachineRootId, {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion"});
  sz(cv, "ProgramFilesDir", REG_SZ, "C:\\Program Files");
  sz(cv, "CommonFilesDir", REG_SZ, "C:\\Program Files\\Common Files");
  sz(path(cv, {"Explorer", "Shell Folders"}), "Common AppData", REG_SZ, "C:\\ProgramData");
  sz(path(cv, {"Explorer", "User Shell Folders"}), "Common AppData", REG_EXPAND_SZ, "%ProgramData%");
  sz(path(kMachineRootId, {"SOFTWARE", "Microsoft", "Windows NT", "CurrentVersion"}), "SystemRoot", REG_SZ,
     "C:\\Windows");
  path(kMachineRootId, {"SYSTEM", "CurrentControlSet", "Services"});
  path(kMachineRootId, {"HARDWARE", "DEVICEMAP", "SERIALCOMM"});
  path(kUserRootId, {"Software"});
  exec("INSERT INTO meta(k, v) VALUES('seeded', '1')");
}

bool Store::key_exists(std::int64_t id) {
  Stmt q(db_, "SELECT 1 FROM keys WHERE id=?");
  return q.bind(1, id).step();
}

std::optional<std::int64_t> Store::parent(std::int64_t id) {
  Stmt q(db_, "SELECT parent FROM keys WHERE id=?");
  if (!q.bind(1, id).step()) return std::nullopt;
  return q.integer(0);
}

std::optional<std::int64_t> Store::child(std::int64_t parent, std::string_view name) {
  Stmt q(db_, "SELECT id FROM keys WHERE parent=? AND fold=?");
  std::string f = fold(name);
  if (!q.bind(1, parent).bind(2, f).step()) return std::nullopt;
  return q.integer(0);
}

std::int64_t Store::ensure_child(std::int64_t parent, std::string_view name, bool* created) {
  if (auto id = child(parent, name)) {
    *created = false;
    return *id;
  }
  Stmt ins(db_, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
  ins.bind(1, parent).bind(2, name).bind(3, fold(name)).step();
  *created = true;
  return sqlite3_last_insert_rowid(db_);
}

std::int64_t Store::classes_root() {
  bool created = false;
  if (auto sw = child(kMachineRootId, "SOFTWARE")) {
    if (auto cls = child(*sw, "Classes")) return *cls;
  }
  return write([&] {
    std::int64_t sw = ensure_child(kMachineRootId, "SOFTWARE", &created);
    return ensure_child(sw, "Classes", &created);
  });
}

std::optional<std::string> Store::child_name_at(std::int64_t parent, std::int64_t index) {
  Stmt q(db_, "SELECT name FROM keys WHERE parent=? ORDER BY fold COLLATE winreg, id LIMIT 1 OFFSET ?");
  if (!q.bind(1, parent).bind(2, index).step()) return std::nullopt;
  return q.text(0);
}

std::int64_t Store::count_children(std::int64_t parent) {
  Stmt q(db_, "SELECT count(*) FROM keys WHERE parent=?");
  q.bind(1, parent).step();
  return q.integer(0);
}

void Store::delete_keys(std::int64_t id, bool keep_top) {
  const char* tree =
      "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE id=?1 UNION ALL"
      " SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) ";
  // The top key's values go in both cases; the key itself stays with `keep_top`.
  std::string vals = std::string(tree) + "DELETE FROM vals WHERE key IN (SELECT id FROM sub)";
  std::string keys = std::string(tree) + "DELETE FROM keys WHERE id IN (SELECT id FROM sub)" +
                     (keep_top ? " AND id<>?1" : "");
  Stmt(db_, vals.c_str()).bind(1, id).step();
  Stmt(db_, keys.c_str()).bind(1, id).step();
}

std::optional<StoredValue> Store::value(std::int64_t key, std::string_view name) {
  Stmt q(db_, "SELECT name, type, data FROM vals WHERE key=? AND fold=?");
  std::string f = fold(name);
  if (!q.bind(1, key).bind(2, f).step()) return std::nullopt;
  return StoredValue{q.text(0), static_cast<DWORD>(q.integer(1)), q.blob(2)};
}

std::optional<StoredValue> Store::value_at(std::int64_t key, std::int64_t index) {
  Stmt q(db_, "SELECT name, type, data FROM vals WHERE key=? ORDER BY rowid LIMIT 1 OFFSET ?");
  if (!q.bind(1, key).bind(2, index).step()) return std::nullopt;
  return StoredValue{q.text(0), static_cast<DWORD>(q.integer(1)), q.blob(2)};
}

std::int64_t Store::count_values(std::int64_t key) {
  Stmt q(db_, "SELECT count(*) FROM vals WHERE key=?");
  q.bind(1, key).step();
  return q.integer(0);
}

void Store::set_value(std::int64_t key, std::string_view name, DWORD type, const BYTE* data, std::size_t size) {
  std::string f = fold(name);
  Stmt upd(db_, "UPDATE vals SET type=?, data=? WHERE key=? AND fold=?");
  upd.bind(1, type).bind_blob(2, data, size).bind(3, key).bind(4, f).step();
  if (sqlite3_changes(db_) > 0) return;
  Stmt ins(db_, "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)");
  ins.bind(1, key).bind(2, name).bind(3, f).bind(4, type).bind_blob(5, data, size).step();
}

bool Store::delete_value(std::int64_t key, std::string_view name) {
  Stmt del(db_, "DELETE FROM vals WHERE key=? AND fold=?");
  std::string f = fold(name);
  del.bind(1, key).bind(2, f).step();
  return sqlite3_changes(db_) > 0;
}

}  // namespace platform::registry_detail
