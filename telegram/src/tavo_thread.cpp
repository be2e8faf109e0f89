// The thread base: start, cooperative stop, exit code and the crash log.
#include "tavo_thread.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/owned_file.h"
#include "platform/text.h"
#include "tavo_crash_line.h"
#include "tavo_error_log.h"
#include "tavo_log_file.h"

// What the fatal-signal handler of a thread needs, made before Run starts: the
// handler may not allocate, lock or format with the library.
struct TavoCrashContext {
  char text[512] = {};         // "Fatal Error in (<name>)"
  char path[4096] = {};        // the crash log's native path, "" when it has none
  std::int64_t utcOffsetMs = 0;
};

namespace {

thread_local TavoCrashContext* t_crash = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[NSIG];
std::once_flag g_handlersInstalled;

TavoExceptionInfo ExceptionFromSignal(int sig, const siginfo_t* si, const void* context) {
  TavoExceptionInfo info;
  info.address = reinterpret_cast<std::uintptr_t>(si->si_addr);
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  info.address = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#else
  (void)context;
#endif
  switch (sig) {
    case SIGSEGV:
      info.code = TAVO_EXCEPTION_ACCESS_VIOLATION;
      info.accessedAddress = reinterpret_cast<std::uintptr_t>(si->si_addr);
#if defined(__x86_64__)
      // Bit 1 of the page-fault error code marks a write.
      info.accessFlag = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
      break;
    case SIGBUS:
      info.code = si->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
      break;
    case SIGFPE:
      switch (si->si_code) {
        case FPE_INTDIV: info.code = TAVO_EXCEPTION_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: info.code = 0xC0000095; break;
        case FPE_FLTDIV: info.code = 0xC000008E; break;
        case FPE_FLTOVF: info.code = 0xC0000091; break;
        case FPE_FLTUND: info.code = 0xC0000093; break;
        case FPE_FLTRES: info.code = 0xC000008F; break;
        case FPE_FLTSUB: info.code = 0xC000008C; break;
        default: info.code = 0xC0000090; break;
      }
      break;
    case SIGILL:
      info.code = (si->si_code == ILL_PRVOPC || si->si_code == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
      break;
    default:
      break;
  }
  return info;
}

// A fatal signal: a thread of ours writes its crash line; then the signal goes on
// to what handled it before (the default action ends the process).
void FatalSignalHandler(int sig, siginfo_t* si, void* context) {
  const int savedErrno = errno;
  TavoCrashContext* ctx = t_crash;
  if (ctx && ctx->path[0] && si) {
    t_crash = nullptr;  // a fault while writing must not come back here
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    TavoCrashTime t = TavoCrashTimeFromMs(std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000, ctx->utcOffsetMs);
    char line[1024];
    std::size_t n = TavoFormatCrashLine(line, sizeof line, t, ctx->text, ExceptionFromSignal(sig, si, context));
    int fd = platform::open_owned_file(ctx->path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ssize_t ignored = ::write(fd, line, n);
      (void)ignored;
      ::close(fd);
    }
  }
  sigaction(sig, &g_previous[sig], nullptr);
  errno = savedErrno;
  // A signal sent by a process does not come again by returning: send it on.
  if (!si || si->si_code <= 0) raise(sig);
}

void InstallHandlers() {
  std::call_once(g_handlersInstalled, [] {
    struct sigaction action {};
    action.sa_sigaction = FatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &action, &g_previous[sig]);
  });
}

// The difference of local time to UTC now, by the clock in use.
std::int64_t UtcOffsetMs() {
  std::int64_t now = platform::active_clock().now_utc_ms();
  return platform::ms_from_utc(platform::local_from_ms(now)) - now;
}

void CopyText(char* out, std::size_t capacity, const std::string& text) {
  std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// An alternate signal stack for the running thread, so that its handler runs also
// when the thread's own stack is used up.
class AltStack {
 public:
  AltStack() : memory_(std::max<std::size_t>(SIGSTKSZ, 16384) * 4) {
    stack_t stack{};
    stack.ss_sp = memory_.data();
    stack.ss_size = memory_.size();
    installed_ = sigaltstack(&stack, &previous_) == 0;
  }
  ~AltStack() {
    if (installed_) sigaltstack(&previous_, nullptr);
  }

 private:
  std::vector<char> memory_;
  stack_t previous_{};
  bool installed_ = false;
};

}  // namespace

CThread::CThread(bool crashCapture) : crashCapture_(crashCapture) {}

CThread::~CThread() {
  if (state_ == TAVO_THREAD_RUNNING && QueryState() == TAVO_THREAD_RUNNING) {
    // The owner should have ended the thread; never leave it running on a freed object.
    RequestTermination();
    thread_.join(INFINITE);
    QueryState();
  }
  if (TavoLogGet()) {
    std::string text = "Thread stopped: " + name_;
    TavoLog(text.c_str(), __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
    platform::debug_output(text);
  }
}

platform::Thread* CThread::Start(const char* name) {
  if (state_ == TAVO_THREAD_RUNNING) return nullptr;  // one thread per object
  // A thread of an earlier start has ended: take it back, and close the start gate
  // and the stop event it left open, so that the new thread waits for its name and
  // WaitForEnd waits for the new thread.
  if (state_ == TAVO_THREAD_ENDED) thread_.join(INFINITE);
  startGate_.reset();
  stopEvent_.Reset();
  name_ = name ? name : "";
  terminate_ = false;
  exitCode_ = STILL_ACTIVE;
  crash_ = std::make_unique<TavoCrashContext>();
  if (!thread_.start(name_, [this](platform::Thread&) { return ThreadEntry(); })) {
    state_ = TAVO_THREAD_START_FAILED;
    return nullptr;
  }
  threadId_ = static_cast<DWORD>(thread_.id());
  name_ += platform::format(", ID=0x%X", threadId_);
  if (crashCapture_) {
    CopyText(crash_->text, sizeof crash_->text, "Fatal Error in (" + name_ + ")");
    std::string path = CrashLogPath();
    CopyText(crash_->path, sizeof crash_->path, platform::to_native_path(path));
    crash_->utcOffsetMs = UtcOffsetMs();
    InstallHandlers();
  }
  int level = TavoLogGetLevel();
  if (level == TAVO_LOG_TRACE || level == TAVO_LOG_DEBUG) {
    std::string text = "Thread started: " + name_;
    TavoLog(text.c_str(), __FILE__, __LINE__, false, -1, TAVO_LOG_DEBUG);
    platform::debug_output(text);
  }
  state_ = TAVO_THREAD_RUNNING;
  startGate_.set();
  return &thread_;
}

DWORD CThread::ThreadEntry() {
  startGate_.wait(INFINITE);
  std::unique_ptr<AltStack> altStack;
  if (crashCapture_) {
    altStack = std::make_unique<AltStack>();
    t_crash = crash_.get();
  }
  DWORD result = TAVO_THREAD_CRASH_EXIT_CODE;
  platform::debug_output(name_ + ": Run() started\n");
  try {
    result = Run();
  } catch (...) {
    t_crash = nullptr;
    if (crashCapture_) {
      TavoExceptionInfo info;
      info.code = TAVO_EXCEPTION_CPP;
      WriteExceptionLog(info, crash_->text, 0);
    }
    exitCode_ = TAVO_THREAD_CRASH_EXIT_CODE;
    stopEvent_.Post();
    CloseIo();
    return TAVO_THREAD_CRASH_EXIT_CODE;
  }
  t_crash = nullptr;
  platform::debug_output(name_ + platform::format(": Run() finished, rc=0x%X\n", result));
  exitCode_ = result;
  stopEvent_.Post();
  return result;
}

void CThread::RequestTermination() {
  terminate_ = true;
  platform::debug_output(name_ + ": Termination requested.\n");
  thread_.request_stop();
  TerminateRequestPoster();
}

int CThread::Stop(DWORD ms) {
  RequestTermination();
  return WaitForEnd(ms);
}

int CThread::WaitForEnd(DWORD ms) {
  if (state_ == TAVO_THREAD_ENDED) return -1;
  return stopEvent_.Wait(ms);
}

int CThread::QueryState() {
  if (state_ == TAVO_THREAD_RUNNING && !thread_.running()) state_ = TAVO_THREAD_ENDED;
  return state_ == TAVO_THREAD_RUNNING ? TAVO_THREAD_RUNNING : TAVO_THREAD_ENDED;
}

void CThread::Kill() {
  if (state_ != TAVO_THREAD_RUNNING) return;
  RequestTermination();
  thread_.join(INFINITE);
  QueryState();
}

bool CThread::SetPriority(int priority) { return thread_.set_priority(priority); }

std::string CThread::DescribeException(const TavoExceptionInfo& info) {
  char text[256];
  TavoFormatExceptionText(text, sizeof text, info);
  return text;
}

std::string CThread::CrashLogPath() {
  std::string folder;
  if (!GetLogFolder(folder)) return "pelktavoerrexcept.log";
  return TavoFolderPart(folder + "\\") + "pelktavoerrexcept.log";
}

int CThread::WriteExceptionLog(const TavoExceptionInfo& info, const char* text, int result) {
  platform::SystemTime now = platform::local_time();
  TavoCrashTime t{now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond};
  std::vector<char> line(std::strlen(text ? text : "") + 512);
  std::size_t n = TavoFormatCrashLine(line.data(), line.size(), t, text, info);
  TavoLogFile::Append(CrashLogPath(), std::string_view(line.data(), n));
  return result;
}
