// ExecuteProcess: a command line started as a program with an argument vector,
// never through a shell. The program is named by an absolute path or found on the
// absolute entries of PATH, so a program planted in the current folder is never
// started. The object's lock is not held while the process is waited for, so a
// long wait on the shared instance does not stall the other threads.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kelv/core/utilities.h"
#include "kelv/kelv_format.h"
#include "kelv/kelv_operation.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace nsKelvUtilities {

namespace {

constexpr const TCHAR* kExecute = u"nsKelvUtilities::CUtilities::ExecuteProcess";

// Splits a command line as Windows programs split theirs: blanks and tabs part the
// arguments, double quotes group, 2n backslashes before a quote give n backslashes,
// 2n+1 give n and a literal quote.
std::vector<std::string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::string> args;
  std::u16string current;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < line.size();) {
    char16_t c = line[i];
    if (!quoted && (c == u' ' || c == u'\t')) {
      if (inArgument) args.push_back(platform::utf16_to_utf8(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == u'\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == u'\\') ++n, ++i;
      if (i < line.size() && line[i] == u'"') {
        current.append(n / 2, u'\\');
        if (n % 2) {
          current += u'"';
          ++i;
        }
      } else {
        current.append(n, u'\\');
      }
      continue;
    }
    if (c == u'"') {
      quoted = !quoted;
    } else {
      current += c;
    }
    ++i;
  }
  if (inArgument) args.push_back(platform::utf16_to_utf8(current));
  return args;
}

// The native path of the program, or "" (last error set) when it may not be started.
std::string ResolveProgram(const std::string& program) {
  bool windowsAbsolute = program.size() >= 3 && program[1] == ':' && (program[2] == '\\' || program[2] == '/');
  if (!program.empty() && program[0] == '/') return program;
  if (windowsAbsolute || (!program.empty() && program[0] == '\\'))
    return platform::to_native_path(platform::PathArg::from_utf8(program));
  if (program.find_first_of("/\\") == std::string::npos && !program.empty()) {
    if (const char* path = std::getenv("PATH")) {
      std::string entries(path);
      size_t start = 0;
      while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') {
          std::string candidate = dir + "/" + program;
          std::error_code ec;
          if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
        }
        start = end + 1;
      }
    }
  }
  platform::set_last_error(ERROR_FILE_NOT_FOUND);
  return {};
}

}  // namespace

std::int32_t CUtilities::ExecuteProcess(const std::u16string& commandLine, bool wantExitCode, bool wantLastError,
                                        DWORD timeout, DWORD& exitCode) {
  exitCode = DWORD(-10002);
  if (commandLine.empty()) return KELV_INVALID_ARGUMENT;
  try {
    platform::Process process;
    bool started = false;
    KelvLockedOperation(*m_pCriticalSection, m_pLogger, kExecute, [&]() -> std::int32_t {
      std::vector<std::string> args = SplitCommandLine(commandLine);
      std::string program = args.empty() ? std::string() : ResolveProgram(args[0]);
      if (args.empty()) platform::set_last_error(ERROR_FILE_NOT_FOUND);
      started = !program.empty() && process.start(program, std::vector<std::string>(args.begin() + 1, args.end()));
      if (!started) GetLastErrorCode(kExecute, exitCode);
      return 0;
    });
    std::uint32_t handle = started ? std::uint32_t(process.pid()) : 0;
    m_pLogger->Print(KELV_LEVEL_DEBUG, kExecute, u"WaitForSingleObject for process >0x%.08X<", handle);

    std::int32_t result;
    DWORD wait = started ? process.wait(timeout) : WAIT_FAILED;
    if (wait == WAIT_OBJECT_0) {
      m_pLogger->Print(KELV_LEVEL_DEBUG, kExecute, u"WaitForSingleObject for process done >0x%.08X<", handle);
      result = 0;
    } else if (wait == WAIT_TIMEOUT) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kExecute, u"WaitForSingleObject for process timed out >0x%.08X<", handle);
      result = std::int32_t(WAIT_TIMEOUT);
    } else {
      m_pLogger->Print(KELV_LEVEL_ERROR, kExecute, u"WaitForSingleObject for process failed >0x%.08X<", handle);
      result = -1;
    }
    if (wantExitCode && started) {
      exitCode = process.exit_code();
      if (exitCode == 0 && wantLastError) GetLastErrorCode(kExecute, exitCode);
    }
    return result;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, kExecute, u"Exception");
    return KELV_EXCEPTION;
  }
}

}  // namespace nsKelvUtilities
