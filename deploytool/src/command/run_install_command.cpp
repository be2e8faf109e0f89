// The installer's start and dispatch loop.
//
// Each word from word 1 on is inspected in turn. An option word becomes the
// pending option (or runs at once, or sets the verbose flag); a plain word with an
// option pending starts a run of that option with its group of words, and the
// option stays pending for the next group. An option word met while another is
// pending, an unknown word beginning with "-", and a group cut short by the end of
// the command line (an option word last of all included) show the usage box and
// end with exit code 1 (the work already done is kept). The loop stops as soon as a worker has set the result code.
#include "command/run_install_command.h"

#include <memory>
#include <string>
#include <vector>

#include "command/option_table.h"
#include "command/split_command_line.h"
#include "command/usage.h"
#include "console/debug_trace.h"
#include "platform/notifier.h"
#include "platform/text.h"
#include "spool/spooler_workers.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

int UsageExit() {
  ShowUsage();
  return kResultUsage;
}

bool IsOptionWord(const char* word) { return word[0] == '-'; }

void TraceGroup(const char* option, char* const* group, int count) {
  TraceLine(option);
  for (int i = 0; i < count; ++i) TraceLine(group[i]);
}

class Dispatcher {
 public:
  Dispatcher(InstallContext& ctx, char** words, int count) : ctx_(ctx), words_(words), count_(count) {}

  int Run() {
    int i = 1;
    while (i < count_ && ctx_.result == kResultOk) {
      const char* word = words_[i];
      TraceLine("inspecting argument:");
      TraceLine(platform::format("  %d", i));
      TraceLine(word);
      if (IsOptionWord(word)) {
        if (!Option(word)) return done_;
        ++i;
        continue;
      }
      if (!pending_) {
        ++i;
        continue;
      }
      int next = 0;
      if (!RunGroup(i, &next)) return done_;
      groupRan_ = true;
      i = next;
    }
    // An option that ends the line without one group of its words is cut short
    // like a group that lacks some of them.
    if (ctx_.result == kResultOk && pending_ && !groupRan_) return UsageExit();
    return ctx_.result;
  }

 private:
  // An option word; false when the program ends (done_ holds the exit code).
  bool Option(const char* word) {
    const OptionEntry* entry = FindOption(word);
    if (!entry || pending_) return End(UsageExit());
    switch (entry->kind) {
      case GroupKind::kFlag:
        ctx_.verbose = true;
        break;
      case GroupKind::kAtOnce:
        if (entry->run) {
          if (std::string_view(word) == "-info") TraceLine(word);
          entry->run(ctx_, nullptr, 0);
        } else {
          ShowParameters(std::vector<const char*>(words_, words_ + count_));
        }
        break;
      default:
        pending_ = entry;
        groupRan_ = false;
        break;
    }
    return true;
  }

  // A run of the pending option starting at word `i`; `*next` is the word after
  // its group. False when the program ends.
  bool RunGroup(int i, int* next) {
    const int left = count_ - i;
    char* const* group = words_ + i;
    switch (pending_->kind) {
      case GroupKind::kFileList:
        return CheckFiles(i, next);
      case GroupKind::kRemaining: {
        if (left < pending_->words) return End(UsageExit());
        // Every word from the data file on must be in the driver directory.
        for (int k = 3; k < left; ++k) {
          if (!checkDriverFiles(group[k])) {
            platform::message_box("LumoInstall - missing driver file", group[k],
                                  platform::MB_OK | platform::MB_ICONERROR);
            ctx_.fail();
            return End(kResultFailed);
          }
        }
        TraceGroup(pending_->word, group, left);
        pending_->run(ctx_, group, left);
        *next = count_;
        return true;
      }
      default:
        break;
    }
    if (std::string_view(pending_->word) == "-listform" && left == 1) {
      // The ini file may be left out at the end of the line.
      char forms_ini[] = "forms.ini";
      char* listform_group[] = {group[0], forms_ini};
      TraceGroup(pending_->word, listform_group, 2);
      pending_->run(ctx_, listform_group, 2);
      *next = count_;
      return true;
    }
    if (left < pending_->words) return End(UsageExit());
    TraceGroup(pending_->word, group, pending_->words);
    pending_->run(ctx_, group, pending_->words);
    *next = i + pending_->words;
    return true;
  }

  // "-chkdrv": tests each plain word up to one that begins with "-" or "/"; that
  // word ends the list and is dispatched anew.
  bool CheckFiles(int i, int* next) {
    TraceLine(pending_->word);
    int j = i;
    for (; j < count_ && words_[j][0] != '-' && words_[j][0] != '/'; ++j) {
      TraceLine(words_[j]);
      if (!checkDriverFiles(words_[j])) {
        platform::message_box("LumoInstall - check driver FAILED", words_[j],
                              platform::MB_OK | platform::MB_ICONERROR);
        ctx_.fail();
        return End(kResultFailed);
      }
    }
    if (j == count_) {
      platform::message_box("LumoInstall - check driver", "All drivers have been found in place",
                            platform::MB_OK | platform::MB_ICONINFORMATION);
    } else {
      pending_ = nullptr;
    }
    *next = j;
    return true;
  }

  bool End(int code) {
    done_ = code;
    return false;
  }

  InstallContext& ctx_;
  char** words_;
  int count_;
  const OptionEntry* pending_ = nullptr;
  bool groupRan_ = false;  // the pending option has run at least once
  int done_ = kResultOk;
};

}  // namespace

int RunInstallCommand(InstallContext& ctx, const std::string& command_line) {
  TraceLine("Deploytool.exe");
  TraceLine(__DATE__);
  TraceLine("command line:");
  TraceLine(command_line);
  std::vector<char> copy(command_line.begin(), command_line.end());
  copy.push_back('\0');
  std::unique_ptr<char*[]> words;
  int count = 0;
  if (SplitCommandLine(copy.data(), &words, &count) < 2 || !words) {
    ShowUsage();
    TraceLine("print usage...");
    return kResultUsage;
  }
  return Dispatcher(ctx, words.get(), count).Run();
}

}  // namespace deploytool
