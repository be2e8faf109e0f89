/*
 * Shows a prompt by starting a separate program and turning its exit code into the answer. The
 * request travels as a flat list of name and value pairs; the parser here reads the same list
 * back, so both functions must know the same names. While the program runs, the calling thread
 * polls it and also watches for its own stop. If the program cannot be started, the headless
 * service answers instead.
 */
#include "dialogs/window_prompt_service.h"

#include <cstdlib>
#include <cstring>

#include "dialogs/auto_retry_wait.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/process.h"

namespace {

// A variable that is set but empty counts as not set.
bool named(const char* variable) {
  const char* v = std::getenv(variable);
  return v && *v;
}

std::string programPath() { return platform::to_native_path(platform::expand_environment(kPromptProgramPath)); }

}  // namespace

// The headless choice wins over any display. The program file is looked for last, only when a
// display is named.
bool windowPromptsAvailable() {
  const char* choice = std::getenv("ORVANTA_UI");
  if (choice && std::strcmp(choice, "headless") == 0) return false;
  if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
  return platform::file_exists(programPath());
}

// Empty values are sent too, so that each name keeps its value and the list length stays even.
std::vector<std::string> promptArguments(const PromptRequest& r) {
  return {"--dialog",       std::to_string(r.dialogId), "--title",  r.title,      "--message",      r.message,
          "--retry",        r.retryLabel,               "--cancel", r.cancelLabel, "--picture",     std::to_string(r.picture),
          "--mode-heading", r.modeHeading,              "--mode-line", r.modeLine, "--timer",       std::to_string(r.timerMs)};
}

// Fields without an argument keep what *r held, and a repeated name takes the last value. On
// false, *r may already be partly filled.
bool parsePromptArguments(const std::vector<std::string>& args, PromptRequest* r) {
  if (args.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& key = args[i];
    const std::string& value = args[i + 1];
    auto number = [&](auto* out) {
      char* end = nullptr;
      unsigned long n = std::strtoul(value.c_str(), &end, 10);
      // The whole value must be a number: "12x" stops at the x and is refused. The empty value
      // needs its own test, since there the end pointer also stands on a terminator.
      if (value.empty() || *end != '\0') return false;
      *out = static_cast<std::remove_pointer_t<decltype(out)>>(n);
      return true;
    };
    bool ok = true;
    if (key == "--dialog") ok = number(&r->dialogId);
    else if (key == "--title") r->title = value;
    else if (key == "--message") r->message = value;
    else if (key == "--retry") r->retryLabel = value;
    else if (key == "--cancel") r->cancelLabel = value;
    else if (key == "--picture") ok = number(&r->picture);
    else if (key == "--mode-heading") r->modeHeading = value;
    else if (key == "--mode-line") r->modeLine = value;
    else if (key == "--timer") ok = number(&r->timerMs);
    else ok = false;
    if (!ok) return false;
  }
  // Checked after the loop because the pairs may come in any order. A fresh request without
  // --dialog still has number 0 and is refused.
  return r->dialogId == dialog::kError || r->dialogId == dialog::kErrorRetry || r->dialogId == dialog::kWarningRetry ||
         r->dialogId == dialog::kMode;
}

int WindowPromptService::prompt(const PromptRequest& request) {
  platform::Process program;
  if (!program.start(programPath(), promptArguments(request))) {
    // The program that holds the dialogs is missing: the operator is told (the
    // notifier never blocks the worker), and the prompt is answered as nobody
    // answered it, so a retry prompt still retries when its timer runs out.
    platform::beep(0, 0);
    platform::message_box("Lumo-80/160", std::string("Can't find Module: ") + kPromptProgramName,
                          platform::MB_ICONERROR);
    return HeadlessPromptService().prompt(request);
  }
  // The short wait lets the loop notice a stop of the port about every 100 ms.
  while (program.wait(100) == WAIT_TIMEOUT) {
    if (!autoRetryRunning()) {  // the port closes: its prompt goes with it
      program.terminate();
      // The program gets 5 seconds to end before the second call with true. The last wait makes
      // sure it is gone before the worker goes on.
      if (program.wait(5000) == WAIT_TIMEOUT) program.terminate(true);
      program.wait(INFINITE);
      return kPromptCancel;
    }
  }
  const DWORD code = program.exit_code();
  // Any other exit code, such as 255, becomes -1, which callers do not take as Retry.
  return code == kPromptRetry || code == kPromptCancel ? static_cast<int>(code) : -1;
}
