#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arguments/WavHeaderReader.h"
#include "batch/RunOverview.h"

namespace ratemill {

namespace platform {
class TAppendFile;
}

// What became of one file of a run, as a run's report keeps it.
struct TReportRecord {
  std::string Source;  // exact path bytes
  std::string Output;  // exact path bytes; empty when no output was named
  TFileState State = TFileState::Done;
  // Why it failed or was skipped; for a converted file, what was not as it
  // should be (empty when nothing was).
  std::string Reason;
  // The converter's exit code; empty when no converter ran for the file.
  std::optional<std::int64_t> ExitCode;
  double Seconds = 0;
  // The output's rate, bits and channels as read back from the written
  // file; empty when there is none.
  std::optional<TWavFormat> Format;
};

// A run's report is a JSON Lines file: one object per finished file, each on
// a line of its own, in the order the files ended. The fields:
//
//   "source", "output"  the paths as text. A path that is no valid UTF-8 is
//                       given there with each bad byte as U+FFFD, and its
//                       exact bytes as lower-case hex digits in
//                       "source_hex" / "output_hex", which a reader prefers.
//   "state"             "converted", "failed", "skipped" or "cancelled"
//   "reason"            text, perhaps empty
//   "exit_code"         a number, or null when no converter ran
//   "seconds"           the time the file took, a number
//   "rate", "bits", "channels"  the written output's format, or null
//
// The text of one record.
std::string FormatReportLine(const TReportRecord& record);

// The records of a report's text, in file order. A last line without its
// line end (a run killed while writing it) and lines that are no record are
// passed over, so a report cut short still gives all its whole records.
std::vector<TReportRecord> ParseReport(const std::string& text);

// The records of the report file at `path`; empty when there is no such
// file. Throws `platform::ESystemError` when it is there but cannot be read.
std::vector<TReportRecord> ReadReport(const std::string& path);

// Bytes as lower-case hexadecimal digits, two a byte, and back: how a path
// that is no valid UTF-8 keeps its exact bytes in a report or a journal.
// `BytesOfHex` takes either case and is empty for text that is no such hex.
std::string HexOf(const std::string& bytes);
std::optional<std::string> BytesOfHex(const std::string& hex);

// The state's name in a report ("converted" for `Done`).
const char* ReportStateName(TFileState state);

// Adds records to a report file as files end. Each record reaches the file
// in one write before `Write` returns, so a run killed at any point leaves a
// report of whole records. An existing file is added to, not replaced.
class TReportWriter {
 public:
  // Throws `platform::ESystemError` when the file cannot be opened.
  explicit TReportWriter(const std::string& path);
  ~TReportWriter();
  TReportWriter(const TReportWriter&) = delete;
  TReportWriter& operator=(const TReportWriter&) = delete;

  void Write(const TReportRecord& record);

 private:
  std::unique_ptr<platform::TAppendFile> FFile;
};

}  // namespace ratemill
