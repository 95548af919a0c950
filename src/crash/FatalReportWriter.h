#pragma once

#include <cstddef>
#include <string>

#include "crash/FatalHandler.h"

namespace ratemill::crash {

// What the fatal handlers of both systems write alike, with nothing but
// calls that are safe while the program dies: no allocation, no lock. Each
// system hands in its own way of writing bytes to an open file.
class TFatalSink {
 public:
  using TWriteAll = void (*)(void* target, const char* data, std::size_t size);

  TFatalSink(TWriteAll writeAll, void* target) : FWriteAll(writeAll), FTarget(target) {}

  void Bytes(const char* data, std::size_t size) const { FWriteAll(FTarget, data, size); }
  void Text(const char* text) const;
  void Number(unsigned long long value, unsigned base = 10, int minDigits = 1) const;
  // "2026-12-13 05:26:21 UTC".
  void Time(long long secondsSinceEpoch) const;

 private:
  TWriteAll FWriteAll;
  void* FTarget;
};

// The report's opening up to its message: the marker, the time, `header`
// (`FatalReportHeader`) and the error's type, then "Meldung: ".
void BeginFatalReport(const TFatalSink& sink, long long secondsSinceEpoch, const char* header, const char* type);

// The one line on standard error that says where the report of a crash went.
void AnnounceFatalReport(const TFatalSink& errorOutput, const char* type, const char* pendingFile);

// Reads up to `size` bytes of an open file into `buffer`: the count read, 0
// at its end, below 0 on an error.
using TFatalRead = long (*)(void* source, char* buffer, std::size_t size);

// The settings file's lines under their heading, each indented as in every
// other report; `source` null: there is no settings file to quote.
void WriteIndentedSettings(const TFatalSink& sink, TFatalRead read, void* source);

// The version, system and toolkit lines that every report of this program
// run begins with, made once when the handler is installed.
std::string FatalReportHeader(const TFatalReportSetup& setup);

// The note of a `std::terminate` (what was thrown, when anything was), kept
// for the report that the following abort writes; empty before one.
const char* TerminateNote();
// The terminate handler of both systems: notes what was thrown, then aborts.
[[noreturn]] void NoteTerminateAndAbort();

// A copy of `text` that is never freed: a handler on another thread may read
// it while a later installation replaces it.
template <typename TChar>
const TChar* KeepForever(const std::basic_string<TChar>& text);

}  // namespace ratemill::crash
