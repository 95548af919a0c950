/*
 * Windows side of the console services. Arguments are rebuilt from the wide command line as UTF-8,
 * and the standard streams are written through their handles. Stop requests arrive as console
 * control events: a TStopRequests publishes its state in `current` before installing
 * OnConsoleControl, and clears it after removing the handler.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <atomic>
#include <utility>

#include "platform/Console.h"
#include "platform/WinText.h"

namespace ratemill::platform {

namespace {

void WriteAll(DWORD which, std::string_view text) {
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD written = 0;
    // A failed write ends the loop, and whatever remains is dropped.
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return;
    text.remove_prefix(written);
  }
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // When the system cannot split the command line, the ANSI-converted `argv` is used as it stands.
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console handle, so a file or a pipe answers false.
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteStandardError(std::string_view text) { WriteAll(STD_ERROR_HANDLE, text); }

void WriteStandardOutput(std::string_view text) { WriteAll(STD_OUTPUT_HANDLE, text); }

struct TStopRequests::TState {
  std::function<void()> OnStop;
};

namespace {

// The system calls the handler on a thread of its own; the state it reaches
// lives as long as the handler is installed.
std::atomic<TStopRequests::TState*> current{nullptr};

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (TStopRequests::TState* state = current.load()) {
        state->OnStop();
        // TRUE marks the event handled, so the system's default handler does not end the program.
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

TStopRequests::TStopRequests(std::function<void()> onStop) : FState(new TState) {
  FState->OnStop = std::move(onStop);
  current.store(FState);
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

TStopRequests::~TStopRequests() {
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  current.store(nullptr);
  delete FState;
}

}  // namespace ratemill::platform
