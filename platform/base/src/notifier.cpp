// The notifier that stands where the system shows message boxes or beeps.
#include "platform/notifier.h"

#include <atomic>
#include <cstdio>

namespace platform {

// Answers message boxes and beeps without a screen. One notifier prints the box to stderr and
// picks a default button; the other records boxes and beeps under its lock and hands out queued
// answers before it falls back to the same default. Callers reach the current notifier through an
// atomic pointer, and a static stderr notifier stands in while that is null.
int default_answer(UINT style) {
  switch (style & 0xF) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

int StderrNotifier::message_box(const std::string& caption, const std::string& text, UINT style) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return default_answer(style);
}

void StderrNotifier::beep(DWORD, DWORD) {}

int RecordingNotifier::message_box(const std::string& caption, const std::string& text, UINT style) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({caption, text, style});
  // Queued answers go out in the order they were pushed, one per box, and are not checked against
  // the buttons in `style`.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  return default_answer(style);
}

void RecordingNotifier::beep(DWORD, DWORD) {
  std::lock_guard lock(mutex_);
  ++beeps_;
}

std::vector<RecordingNotifier::Box> RecordingNotifier::boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

int RecordingNotifier::beeps() const {
  std::lock_guard lock(mutex_);
  return beeps_;
}

void RecordingNotifier::push_answer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

namespace {
StderrNotifier g_stderr_notifier;
std::atomic<Notifier*> g_notifier{nullptr};
}  // namespace

Notifier& notifier() {
  Notifier* n = g_notifier.load();
  return n ? *n : g_stderr_notifier;
}

// Stores just the pointer, so the notifier must outlive its use here; null brings the stderr
// notifier back.
void set_notifier(Notifier* n) { g_notifier.store(n); }

}  // namespace platform
