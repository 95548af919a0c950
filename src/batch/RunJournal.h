#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/OutputLayout.h"
#include "batch/RunReport.h"

namespace ratemill {

namespace platform {
class TAppendFile;
}

// A run's journal in the `log` folder: `run-<time>-<process>.jsonl`, whose
// first line names the run's sources (with the folders they were added
// under) and whose further lines are the records of a run report
// (`FormatReportLine`), one as each file ends. Beside it,
// `run-<time>-<process>.ini` keeps the run's settings as `Ratemill.ini`
// keeps them. A run that ends as runs end removes both; what a program that
// ended during a run left is found at the next start (`FindUnfinishedRuns`).
class TRunJournal {
 public:
  // Writes the first line, so that from here on a killed program leaves a
  // journal that names every source. Throws `platform::ESystemError` when
  // the file cannot be made. `logFolder` ends with a delimiter; `stamp`
  // makes the name (the time, seconds since 1970), `processId` keeps two
  // programs' journals of one second apart.
  TRunJournal(const std::string& logFolder, const std::vector<TSourceEntry>& sources, long long stamp,
              std::uint32_t processId);
  ~TRunJournal();
  TRunJournal(const TRunJournal&) = delete;
  TRunJournal& operator=(const TRunJournal&) = delete;

  const std::string& Path() const { return FPath; }
  // Where the run's settings are to be kept.
  std::string SettingsPath() const;

  // One file ended; its record is in the file when this returns.
  void Write(const TReportRecord& record);
  // The run ended as runs end: the journal and its settings go.
  void Remove();

 private:
  std::string FPath;
  std::unique_ptr<platform::TAppendFile> FFile;
};

// The settings file beside a journal.
std::string JournalSettingsPath(const std::string& journalPath);

// What a program that ended during a run left for the next start.
struct TUnfinishedRun {
  std::string JournalPath;
  std::string SettingsPath;  // may name no file, when the program ended before writing it
  std::size_t Sources = 0;   // how many the run had
  // The sources not converted nor skipped, in list order: failed,
  // cancelled, and those the run never reached.
  std::vector<TSourceEntry> Remaining;
};

// The text of a journal's first line, and the sources it names; empty when
// the line is none.
std::string FormatJournalHeader(const std::vector<TSourceEntry>& sources);
std::optional<std::vector<TSourceEntry>> ParseJournalHeader(const std::string& line);

// The run a journal's text tells of: its sources less those with a record
// of a converted or skipped file (a source listed twice needs two).
std::optional<TUnfinishedRun> UnfinishedRunOf(const std::string& journalText);

// The journals in `logFolder`, oldest first (the names sort by time).
std::vector<std::string> JournalFiles(const std::string& logFolder);

// Every journal of `logFolder` that still has files to convert, oldest
// first. Journals of runs with nothing left, and files that are no journal,
// are removed on the way.
std::vector<TUnfinishedRun> FindUnfinishedRuns(const std::string& logFolder);

// Removes the oldest journals, with their settings, until at most `keep`
// are left.
void PruneJournals(const std::string& logFolder, std::size_t keep);

// How many journals a log folder keeps at most.
inline constexpr std::size_t kKeptJournals = 20;

}  // namespace ratemill
