// Device-interface folders and device paths, and the search for the present
// interfaces of a class (see platform/usb.h).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "platform/usb.h"
#include "usb_socket.h"

namespace platform {
namespace {

// Maps USB interface classes and device names to folders below the machine root, and converts
// between those folders and Windows-style device paths. The search reads a class folder, keeps the
// entries that hold a control socket and returns their device paths in name order. The parser
// takes such a path, with or without a pipe at its end, back to the native one. Search and parser
// apply the same name filter, so a name the search returns is one the parser accepts.
constexpr std::string_view kControlSocket = ".control";

// A '#' would upset the split in usb_native_path, and the dot test drops "." and "..", which
// readdir returns too.
bool fit_name(std::string_view name) {
  return is_single_component(name) && name.find('#') == std::string_view::npos && name[0] != '.';
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

std::string usb_class_folder(const Guid& interface_class) {
  return machine_root() + "/dev/usb/" + guid_to_string(interface_class);
}

std::string usb_device_path(const Guid& interface_class, std::string_view name) {
  return "\\\\?\\usb#" + std::string(name) + "#" + guid_to_string(interface_class);
}

std::optional<std::string> usb_native_path(std::string_view path) {
  auto invalid = [] {
    set_last_error(ERROR_INVALID_NAME);
    return std::nullopt;
  };
  if (path.size() < 4 || (path.substr(0, 4) != "\\\\?\\" && path.substr(0, 4) != "\\\\.\\")) return invalid();
  path.remove_prefix(4);
  if (!starts_with_nocase(path, "usb#")) return invalid();
  path.remove_prefix(4);
  const size_t end = path.find_first_of("\\/");
  std::string_view interface_part = path.substr(0, end);
  std::string_view pipe = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
  // Splitting at the last '#' leaves an earlier one in the name, where fit_name refuses it:
  // a#b#{guid} gives the name a#b.
  const size_t hash = interface_part.rfind('#');
  if (hash == std::string_view::npos) return invalid();
  const std::string_view name = interface_part.substr(0, hash);
  const auto cls = guid_from_string(interface_part.substr(hash + 1));
  if (!cls || !fit_name(name)) return invalid();
  std::string native = usb_class_folder(*cls) + "/" + std::string(name);
  if (end != std::string_view::npos) {
    // The branch depends on end, not on pipe, so a path with a trailing separator comes here with
    // an empty pipe.
    if (!is_single_component(pipe)) return invalid();
    native += "/" + std::string(pipe);
  }
  return native;
}

std::optional<std::vector<std::string>> enumerate_device_interfaces(const Guid& interface_class) {
  const std::string folder = usb_class_folder(interface_class);
  struct stat st {};
  // An absent class folder gives an empty list, which a caller can tell from the nullopt of a
  // failure.
  if (::stat(folder.c_str(), &st) != 0) return std::vector<std::string>{};
  if (!S_ISDIR(st.st_mode)) {
    set_last_error(ERROR_DIRECTORY);
    return std::nullopt;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    set_last_error_from_errno(errno);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (!fit_name(name)) continue;
    // This looks at the file type alone; nothing connects to the device.
    if (usb_detail::is_socket(folder + "/" + name + "/" + std::string(kControlSocket))) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back(usb_device_path(interface_class, name));
  return paths;
}

}  // namespace platform
