// Where the system shows a message box or beeps, the call goes to the notifier.
// A notifier never blocks the caller for long: a service thread must never wait
// on a box that nobody sees. The default notifier writes the caption and text to
// standard error and answers `default_answer`; tests install a RecordingNotifier;
// the dialog layer installs one with real windows.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Message box styles and answers with their Windows numbers.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_SERVICE_NOTIFICATION = 0x200000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answer a box gets when nobody can answer it: the first button of its style.
int default_answer(UINT style);

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual int message_box(const std::string& caption, const std::string& text, UINT style) = 0;
  virtual void beep(DWORD frequency, DWORD duration_ms) = 0;
};

// Writes to standard error and answers default_answer(style).
class StderrNotifier : public Notifier {
 public:
  int message_box(const std::string& caption, const std::string& text, UINT style) override;
  void beep(DWORD frequency, DWORD duration_ms) override;
};

// Records every call; answers from `answers` in order, then default_answer(style).
class RecordingNotifier : public Notifier {
 public:
  struct Box {
    std::string caption;
    std::string text;
    UINT style;
  };
  int message_box(const std::string& caption, const std::string& text, UINT style) override;
  void beep(DWORD frequency, DWORD duration_ms) override;
  std::vector<Box> boxes() const;
  int beeps() const;
  void push_answer(int answer);

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::vector<int> answers_;
  int beeps_ = 0;
};

// The notifier in use; set_notifier(nullptr) restores the standard-error one.
Notifier& notifier();
void set_notifier(Notifier* n);

class ScopedNotifier {
 public:
  explicit ScopedNotifier(Notifier& n) { set_notifier(&n); }
  ~ScopedNotifier() { set_notifier(nullptr); }
  ScopedNotifier(const ScopedNotifier&) = delete;
  ScopedNotifier& operator=(const ScopedNotifier&) = delete;
};

// Shorthands for the calls the ported code makes.
inline int message_box(const std::string& caption, const std::string& text, UINT style) {
  return notifier().message_box(caption, text, style);
}
inline void beep(DWORD frequency, DWORD duration_ms) { notifier().beep(frequency, duration_ms); }

}  // namespace platform
