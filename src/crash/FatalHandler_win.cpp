#include <windows.h>

#include <csignal>
#include <cstring>
#include <string>

#include "crash/CrashReport.h"
#include "crash/FatalHandler.h"
#include "crash/FatalReportWriter.h"
#include "platform/WinText.h"

namespace ratemill::crash {
namespace {

// Everything the handler reads is prepared at installation and never freed:
// a handler may run while any other thread is anywhere, so it must not
// depend on objects that could be going away, nor allocate.
struct TFatalState {
  const wchar_t* PendingFile = nullptr;
  const char* PendingFileUtf8 = nullptr;
  const char* Header = nullptr;  // version, system and toolkit lines
  const wchar_t* SettingsFile = nullptr;
  DWORD MainThread = 0;  // the installing thread, which is the main one
};

TFatalState* volatile gState = nullptr;
// The thread that is writing a report; others that crash meanwhile wait for
// it to end the program rather than truncate its file.
volatile LONG gReportingThread = 0;
// What the C runtime's `abort` ends a program with on Windows.
constexpr UINT kAbortExitCode = 3;

const char* ExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION: return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_BREAKPOINT: return "EXCEPTION_BREAKPOINT";
    default: return "Ausnahme";
  }
}

void WriteAll(HANDLE file, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    if (!::WriteFile(file, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    size -= written;
  }
}

// The sink's and the reader's target is the address of a handle.
void WriteToHandle(void* target, const char* data, std::size_t size) {
  WriteAll(*static_cast<HANDLE*>(target), data, size);
}

long ReadFromHandle(void* source, char* buffer, std::size_t size) {
  DWORD n = 0;
  const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  if (!::ReadFile(*static_cast<HANDLE*>(source), buffer, chunk, &n, nullptr)) return -1;
  return static_cast<long>(n);
}

long long SecondsNow() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // 100-nanosecond steps since 1601.
  const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<long long>(ticks / 10000000ULL) - 11644473600LL;
}

// The settings file, every line indented as in every other report.
void WriteSettings(const TFatalSink& sink) {
  HANDLE in = gState->SettingsFile ? ::CreateFileW(gState->SettingsFile, GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                   : INVALID_HANDLE_VALUE;
  WriteIndentedSettings(sink, ReadFromHandle, in == INVALID_HANDLE_VALUE ? nullptr : &in);
  if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
}

// The frame's module and offset in the form the POSIX side writes
// ("module(+0xoffset) [0xaddress]"), so that one reader serves both. Asking
// for the module only reads the loader's list; names of functions would need
// the debug-help library, which is not safe to enter here.
void WriteFrame(const TFatalSink& out, void* address) {
  out.Text("  ");
  HMODULE module = nullptr;
  char name[MAX_PATH];
  name[0] = '\0';
  if (::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module) &&
      ::GetModuleFileNameA(module, name, sizeof name) > 0) {
    out.Text(name);
    out.Text("(+0x");
    out.Number(reinterpret_cast<unsigned long long>(address) - reinterpret_cast<unsigned long long>(module), 16);
    out.Text(")");
  }
  out.Text(" [0x");
  out.Number(reinterpret_cast<unsigned long long>(address), 16);
  out.Text("]\n");
}

// `type` names the error; `record` is the exception when there is one.
void WriteReport(const char* type, const EXCEPTION_RECORD* record, DWORD thread) {
  const HANDLE file =
      ::CreateFileW(gState->PendingFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  HANDLE target = file;
  const TFatalSink out(WriteToHandle, &target);
  BeginFatalReport(out, SecondsNow(), gState->Header, type);
  if (record == nullptr) {
    out.Text(TerminateNote()[0] != '\0' ? TerminateNote() : "Das Programm wurde abgebrochen (abort)");
  } else {
    out.Text("Das Programm ist abgestürzt (");
    out.Text(type);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
      // The second parameter is the address that could not be read or written.
      out.Text(" an Adresse 0x");
      out.Number(static_cast<unsigned long long>(record->ExceptionInformation[1]), 16);
    } else {
      out.Text(" an Adresse 0x");
      out.Number(reinterpret_cast<unsigned long long>(record->ExceptionAddress), 16);
    }
    out.Text(")");
  }
  out.Text("\nHerkunft: ");
  if (record != nullptr) {
    out.Text("Ausnahme 0x");
    out.Number(record->ExceptionCode, 16, 8);
  } else {
    out.Text("std::terminate");
  }
  out.Text(thread == gState->MainThread ? "\nThread: Hauptthread " : "\nThread: Thread ");
  out.Number(thread);
  out.Text("\nAktuelle Quelldatei: -\nStack:\n");
  void* frames[62];
  const USHORT count = ::RtlCaptureStackBackTrace(0, 62, frames, nullptr);
  // Some systems (Wine) walk on past the outermost frame; a null return
  // address marks the end of the stack, and what follows it is no frame.
  for (USHORT i = 0; i < count && frames[i] != nullptr; ++i) WriteFrame(out, frames[i]);
  WriteSettings(out);
  out.Text("\n");
  ::FlushFileBuffers(file);
  ::CloseHandle(file);
  HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE)
    AnnounceFatalReport(TFatalSink(WriteToHandle, &error), type, gState->PendingFileUtf8);
}

// True for the thread that may write the report; a crash inside the report
// itself ends at once, another thread's crash waits for the report in
// progress, which then ends the program.
bool ClaimReport(DWORD thread, UINT exitCode) {
  const LONG previous = ::InterlockedCompareExchange(&gReportingThread, static_cast<LONG>(thread), 0);
  if (previous == 0) return true;
  if (previous == static_cast<LONG>(thread)) ::TerminateProcess(::GetCurrentProcess(), exitCode);
  for (;;) ::Sleep(INFINITE);
}

LONG WINAPI UnhandledExceptionHandler(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception->ExceptionRecord;
  const DWORD thread = ::GetCurrentThreadId();
  ClaimReport(thread, record->ExceptionCode);
  if (gState) WriteReport(ExceptionName(record->ExceptionCode), record, thread);
  // The exit code is the exception's, as it would be without us.
  ::TerminateProcess(::GetCurrentProcess(), record->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// `abort` (also from `std::terminate`) raises SIGABRT in the C runtime and
// ends the program without an exception the filter would see.
void AbortHandler(int) {
  const DWORD thread = ::GetCurrentThreadId();
  ClaimReport(thread, kAbortExitCode);
  if (gState) WriteReport(TerminateNote()[0] != '\0' ? "std::terminate" : "SIGABRT", nullptr, thread);
  ::TerminateProcess(::GetCurrentProcess(), kAbortExitCode);
}

}  // namespace

void InstallFatalHandler(const TFatalReportSetup& setup) {
  // The earlier state stays allocated: a handler on another thread may be
  // reading it.
  auto* state = new TFatalState;
  state->PendingFile = KeepForever(platform::Utf8ToWide(setup.PendingReportFile));
  state->PendingFileUtf8 = KeepForever(setup.PendingReportFile);
  state->Header = KeepForever(FatalReportHeader(setup));
  state->SettingsFile = setup.SettingsFile.empty() ? nullptr : KeepForever(platform::Utf8ToWide(setup.SettingsFile));
  state->MainThread = ::GetCurrentThreadId();
  ::InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&gState), state);

  // A stack overflow leaves too little stack to write the report; this keeps
  // some in reserve for the installing thread.
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
  // The system's own crash dialog would keep a dead program on screen.
  ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(UnhandledExceptionHandler);
  std::signal(SIGABRT, AbortHandler);
  std::set_terminate(NoteTerminateAndAbort);
}

}  // namespace ratemill::crash
