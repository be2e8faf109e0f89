// The folder choice of the logging dialog.
#include "logging/folder_browser.h"

#include <system_error>

#include "platform/files.h"
#include "platform/ui/dialog.h"

FolderBrowser::FolderBrowser(const std::string& initial_folder, const std::string& title,
                             platform::ui::Dialog* owner, bool any_path)
    : m_initial(initial_folder), m_title(title), m_owner(owner), m_anyPath(any_path) {
  // A failed lookup leaves this path empty instead of throwing, and the destructor then restores
  // nothing.
  std::error_code ec;
  m_savedDirectory = std::filesystem::current_path(ec);
}

FolderBrowser::~FolderBrowser() {
  if (m_savedDirectory.empty()) return;
  // With an error code, a folder that has vanished meanwhile cannot throw out of the destructor.
  std::error_code ec;
  std::filesystem::current_path(m_savedDirectory, ec);
}

bool FolderBrowser::Browse() {
  if (!m_owner) return false;
  for (;;) {
    std::optional<std::string> chosen = m_owner->browse_for_folder(m_title, m_initial);
    if (!chosen) return false;
    // A window back end answers a native path; the programs work with Windows paths.
    std::string path = !chosen->empty() && (*chosen)[0] == '/' ? platform::to_windows_path(*chosen) : *chosen;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    // A network path such as "\\server\share" fails the colon test and the dialog opens again. An
    // empty path is refused even with m_anyPath set.
    if (!path.empty() && (m_anyPath || (path.size() >= 2 && path[1] == ':'))) {
      m_path = path;
      return true;
    }
  }
}
