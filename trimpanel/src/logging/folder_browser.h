// The folder choice of the logging dialog's copy buttons: the desktop's folder
// dialog, opened on an initial folder, shown again until the user picks a folder
// with a drive letter (unless any path is allowed) or cancels. The process's
// current folder is kept and put back when the browser goes.
#pragma once
#include <filesystem>
#include <string>

namespace platform::ui {
class Dialog;
}

class FolderBrowser {
 public:
  FolderBrowser(const std::string& initial_folder, const std::string& title, platform::ui::Dialog* owner,
                bool any_path);
  ~FolderBrowser();
  FolderBrowser(const FolderBrowser&) = delete;
  FolderBrowser& operator=(const FolderBrowser&) = delete;

  // Shows the dialog; true with a folder accepted, false when cancelled or when
  // there is no owner to show it on.
  bool Browse();
  // The chosen folder (Windows form, without a trailing "\").
  const std::string& GetPath() const { return m_path; }

 private:
  std::string m_initial;
  std::string m_title;
  platform::ui::Dialog* m_owner;
  bool m_anyPath;
  std::string m_path;
  std::filesystem::path m_savedDirectory;
};
