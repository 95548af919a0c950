#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/Console.h"
#include "platform/Errors.h"

namespace ratemill::platform {

namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a closed terminal or pipe: nobody reads what is lost
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The write end of the pipe that the signal handler wakes the stop thread
// through; -1 while no `TStopRequests` lives. Only write(2) is called on it
// inside the handler, which is async-signal-safe.
volatile sig_atomic_t stopPipeWrite = -1;

constexpr char kStopByte = 's';
constexpr char kQuitByte = 'q';

extern "C" void OnStopSignal(int) {
  const int saved = errno;
  const int fd = stopPipeWrite;
  if (fd >= 0) {
    const char byte = kStopByte;
    // A full pipe already holds requests enough; this one may be dropped.
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void WriteStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text); }

void WriteStandardOutput(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

struct TStopRequests::TState {
  std::function<void()> OnStop;
  int Pipe[2] = {-1, -1};
  struct sigaction OldInt {};
  struct sigaction OldTerm {};
  std::thread Waiter;
};

TStopRequests::TStopRequests(std::function<void()> onStop) : FState(new TState) {
  FState->OnStop = std::move(onStop);
  if (::pipe(FState->Pipe) != 0) {
    const int error = errno;
    delete FState;
    throw ESystemError(error);
  }
  for (int fd : FState->Pipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The handler must never block on a pipe that nobody empties.
  ::fcntl(FState->Pipe[1], F_SETFL, ::fcntl(FState->Pipe[1], F_GETFL) | O_NONBLOCK);
  stopPipeWrite = FState->Pipe[1];

  // The waiter sleeps in read(2) until a byte arrives: no polling.
  TState* state = FState;
  FState->Waiter = std::thread([state] {
    char byte = 0;
    for (;;) {
      const ssize_t got = ::read(state->Pipe[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kQuitByte) return;
      state->OnStop();
    }
  });

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &FState->OldInt);
  ::sigaction(SIGTERM, &action, &FState->OldTerm);
}

TStopRequests::~TStopRequests() {
  ::sigaction(SIGINT, &FState->OldInt, nullptr);
  ::sigaction(SIGTERM, &FState->OldTerm, nullptr);
  stopPipeWrite = -1;
  // A blocking write here: the quit byte must reach the waiter even when
  // stop bytes fill the pipe, which the waiter keeps emptying.
  ::fcntl(FState->Pipe[1], F_SETFL, ::fcntl(FState->Pipe[1], F_GETFL) & ~O_NONBLOCK);
  WriteAll(FState->Pipe[1], std::string_view(&kQuitByte, 1));
  FState->Waiter.join();
  ::close(FState->Pipe[0]);
  ::close(FState->Pipe[1]);
  delete FState;
}

}  // namespace ratemill::platform
