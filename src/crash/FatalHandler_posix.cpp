#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "crash/CrashReport.h"
#include "crash/FatalHandler.h"
#include "crash/FatalReportWriter.h"

namespace ratemill::crash {
namespace {

// Everything the handler reads is prepared at installation and never freed:
// a handler may run while any other thread is anywhere, so it must not
// depend on objects that could be going away.
struct TFatalState {
  const char* PendingFile = nullptr;
  const char* Header = nullptr;  // version, system and toolkit lines
  const char* SettingsFile = nullptr;
};

TFatalState* gState = nullptr;
// The thread that is writing a report; others that crash meanwhile wait for
// it to end the program rather than truncate its file.
long gReportingThread = 0;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "Signal";
  }
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// The sink's and the reader's target is the address of a descriptor.
void WriteToFd(void* target, const char* data, std::size_t size) { WriteAll(*static_cast<int*>(target), data, size); }

long ReadFromFd(void* source, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(*static_cast<int*>(source), buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

// The settings file, every line indented as in every other report.
void WriteSettings(const TFatalSink& sink) {
  int in = gState->SettingsFile ? ::open(gState->SettingsFile, O_RDONLY | O_CLOEXEC) : -1;
  WriteIndentedSettings(sink, ReadFromFd, in < 0 ? nullptr : &in);
  if (in >= 0) ::close(in);
}

void WriteReport(int signal, const siginfo_t* info, long thread) {
  const int fd = ::open(gState->PendingFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  int target = fd;
  const TFatalSink out(WriteToFd, &target);
  const bool terminated = signal == SIGABRT && TerminateNote()[0] != '\0';
  const char* type = terminated ? "std::terminate" : SignalName(signal);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  BeginFatalReport(out, now.tv_sec, gState->Header, type);
  if (terminated) {
    out.Text(TerminateNote());
  } else {
    out.Text("Das Programm ist abgestürzt (");
    out.Text(SignalName(signal));
    if (info && info->si_code <= 0) {
      // Sent by a process (`kill`, `raise`, `abort`), not raised by a fault:
      // the address fields then hold the sender instead.
      out.Text(", gesendet von Prozess ");
      out.Number(static_cast<unsigned long long>(info->si_pid));
    } else if (info) {
      out.Text(" an Adresse 0x");
      out.Number(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    out.Text(")");
  }
  out.Text("\nHerkunft: Signal ");
  out.Number(static_cast<unsigned long long>(signal));
  out.Text("\nThread: ");
  out.Text(thread == ::getpid() ? "Hauptthread " : "Thread ");
  out.Number(static_cast<unsigned long long>(thread));
  out.Text("\nAktuelle Quelldatei: -\nStack:\n");
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  // One frame at a time, so that each line gets the report's indentation.
  for (int i = 0; i < count; ++i) {
    out.Text("  ");
    ::backtrace_symbols_fd(frames + i, 1, fd);
  }
  WriteSettings(out);
  out.Text("\n");
  ::fsync(fd);
  ::close(fd);
  int errorTarget = STDERR_FILENO;
  AnnounceFatalReport(TFatalSink(WriteToFd, &errorTarget), type, gState->PendingFile);
}

[[noreturn]] void EndBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // Only a signal that the default action ignores could get here; none of
  // ours does, but the program must end whatever happens.
  ::_exit(128 + signal);
}

void FatalSignalHandler(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const long thread = ::syscall(SYS_gettid);
  long expected = 0;
  if (!__atomic_compare_exchange_n(&gReportingThread, &expected, thread, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    // A crash inside the report itself ends at once; another thread's crash
    // waits for the report in progress, which then ends the program.
    if (expected == thread) EndBySignal(signal);
    for (;;) ::pause();
  }
  if (gState) WriteReport(signal, info, thread);
  errno = savedErrno;
  EndBySignal(signal);
}

}  // namespace

void InstallFatalHandler(const TFatalReportSetup& setup) {
  // The first call of `backtrace` loads the unwinder, which allocates; done
  // here it need not happen inside a handler.
  void* warmUp[4];
  ::backtrace(warmUp, 4);

  // The earlier state stays allocated: a handler on another thread may be
  // reading it.
  auto* state = new TFatalState;
  state->PendingFile = KeepForever(setup.PendingReportFile);
  state->Header = KeepForever(FatalReportHeader(setup));
  state->SettingsFile = setup.SettingsFile.empty() ? nullptr : KeepForever(setup.SettingsFile);
  __atomic_store_n(&gState, state, __ATOMIC_SEQ_CST);

  // A stack overflow leaves no stack to run the handler on; it gets its own.
  static char alternateStack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = FatalSignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  std::set_terminate(NoteTerminateAndAbort);
}

}  // namespace ratemill::crash
