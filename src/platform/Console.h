#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ratemill::platform {

// The program's arguments, the program's own name first, as exact path
// bytes: `argv` itself on POSIX; on Windows the wide-character command line
// in UTF-8, since `argv` there holds the ANSI code page's approximation.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// True when the program's standard error is a terminal that a person reads,
// where a status line may be redrawn in place; false for a file or a pipe.
bool StandardErrorIsTerminal();

// Writes `text` to standard error at once, unbuffered, as one piece where
// the system allows.
void WriteStandardError(std::string_view text);

// Writes `text` to standard output and hands it on at once.
void WriteStandardOutput(std::string_view text);

// The request to stop that a user or the system sends a command-line
// program: Ctrl-C and SIGTERM on POSIX, Ctrl-C, Ctrl-Break and closing the
// console on Windows. While a `TStopRequests` lives, such a request no longer
// ends the program: `onStop` is called instead, on a thread of its own (never
// inside a signal handler), once per request. The program's default
// reaction comes back when the object goes.
class TStopRequests {
 public:
  explicit TStopRequests(std::function<void()> onStop);
  ~TStopRequests();
  TStopRequests(const TStopRequests&) = delete;
  TStopRequests& operator=(const TStopRequests&) = delete;

  struct TState;

 private:
  TState* FState;
};

}  // namespace ratemill::platform
