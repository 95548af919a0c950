/*
 * Gives the POSIX answers to the system facts a crash report records: the kernel's name, release,
 * version and machine from `uname`, the calling thread's stack with names made readable by
 * `DemangleStackLine`, and the calling thread's kernel id and name. The first two return an empty
 * string when their system call fails.
 */
#include <execinfo.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "crash/SystemFacts.h"

namespace ratemill::crash {

std::string OperatingSystemDescription() {
  struct utsname name {};
  if (::uname(&name) != 0) return {};
  return std::string(name.sysname) + ' ' + name.release + ' ' + name.version + ' ' + name.machine;
}

std::string CaptureStackTrace() {
  // `backtrace` fills at most 64 frames, so a deeper stack loses its outermost callers.
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
  if (!symbols) return {};
  std::string trace;
  // Frame 0 is this function itself.
  for (int i = 1; i < count; ++i) {
    trace += DemangleStackLine(symbols.get()[i]);
    trace += '\n';
  }
  return trace;
}

std::string CurrentThreadDescription() {
  const long id = ::syscall(SYS_gettid);
  char name[32] = {};
  ::pthread_getname_np(::pthread_self(), name, sizeof name);
  // The main thread's kernel thread id equals the process id.
  std::string text = id == ::getpid() ? "Hauptthread" : "Thread";
  text += " " + std::to_string(id);
  // The buffer starts zeroed, so an unnamed thread or a failed lookup adds nothing.
  if (name[0] != '\0') text += std::string(" (") + name + ")";
  return text;
}

}  // namespace ratemill::crash
