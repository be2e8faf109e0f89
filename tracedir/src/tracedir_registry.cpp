// Registering and unregistering product log folders (see tracedir_registry.h).
#include "tracedir_registry.h"

#include <vector>

#include "log_folders.h"
#include "platform/registry.h"

namespace tracedir {

namespace {

// Opens the key with full access, creating it when it cannot be opened.
HKEY openOrCreateKey() {
  HKEY key = nullptr;
  if (platform::reg_open_key(HKEY_LOCAL_MACHINE, std::u16string_view(kTracedirKey), KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS)
    return key;
  if (platform::reg_create_key(HKEY_LOCAL_MACHINE, std::u16string_view(kTracedirKey), KEY_ALL_ACCESS, &key) ==
      ERROR_SUCCESS)
    return key;
  return nullptr;
}

// Holds null without harm, so the result of openOrCreateKey can be stored before it is tested.
struct KeyCloser {
  HKEY key;
  ~KeyCloser() {
    if (key) platform::reg_close_key(key);
  }
};

// Up to 1024 characters, as the folder values hold.
constexpr DWORD kValueBytes = 1024 * sizeof(char16_t);

}  // namespace

bool RegisterProductFolder(std::u16string_view product, std::u16string_view folder, bool overwrite) {
  if (!IsValidProductName(product)) return false;
  KeyCloser key{openOrCreateKey()};
  if (!key.key) return false;
  std::vector<BYTE> buffer(kValueBytes);
  DWORD type = 0;
  DWORD size = kValueBytes;
  LONG result = platform::reg_query_value(key.key, product, &type, buffer.data(), &size);
  // Only the presence of a value matters, not its text. One longer than the buffer answers
  // ERROR_MORE_DATA and still counts as present, so it is kept unless `overwrite`; another failure
  // counts as absent and leads to the write.
  bool exists = result == ERROR_SUCCESS || result == static_cast<LONG>(ERROR_MORE_DATA);
  if (exists && !overwrite) return true;
  std::u16string data(folder);
  // The size is in bytes and includes the NUL: "D:\Logs" has 7 characters, so (7 + 1) * 2 = 16.
  result = platform::reg_set_value(key.key, product, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  return result == ERROR_SUCCESS;
}

bool UnregisterProduct(std::u16string_view product) {
  if (!IsValidProductName(product)) return false;
  HKEY opened = nullptr;
  // The key is opened but not created here, so a missing key answers false, unlike a missing
  // value.
  if (platform::reg_open_key(HKEY_LOCAL_MACHINE, std::u16string_view(kTracedirKey), KEY_ALL_ACCESS, &opened) !=
      ERROR_SUCCESS)
    return false;
  KeyCloser key{opened};
  // Null buffers ask only whether the value exists.
  if (platform::reg_query_value(key.key, product, nullptr, nullptr, nullptr) == static_cast<LONG>(ERROR_FILE_NOT_FOUND))
    return true;
  return platform::reg_delete_value(key.key, product) == ERROR_SUCCESS;
}

}  // namespace tracedir
