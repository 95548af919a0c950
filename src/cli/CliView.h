#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "batch/Run.h"
#include "batch/RunReport.h"
#include "platform/PlainMainThreadQueue.h"

namespace ratemill::cli {

// How the command line shows a run.
struct TViewOptions {
  // Standard error is a terminal: one status line redrawn in place instead
  // of a line per finished file.
  bool Terminal = false;
  // Only failures are printed.
  bool Quiet = false;
  // Nothing is converted, so nothing is summed up.
  bool DryRun = false;
  // The words of the summary at the end.
  TSummaryTexts Summary;
};

// The command line's side of a run: prints what happens on standard error
// (the converter calls of a dry run on standard output), writes the report,
// and turns a stop request into the run's close. Everything but
// `RequestStop` runs on the main thread, inside `TRun::Execute`.
class TCliView : public IRunView {
 public:
  using Clock = std::chrono::steady_clock;

  TCliView(platform::TPlainMainThreadQueue& queue, TViewOptions options, TReportWriter* report);
  ~TCliView() override;
  TCliView(const TCliView&) = delete;
  TCliView& operator=(const TCliView&) = delete;

  // A long list is converted in parts, one `TRun` each, so that what a run
  // keeps per file stays small; the view adds them up. `Start` once with
  // the whole list's number of files and their weight (data sizes), then
  // `BeginPart` before each part's `Execute` with its run and weight,
  // `EndPart` after it, and `Finish` at the end (the summary).
  void Start(std::size_t files, std::uint64_t weight);
  void BeginPart(const TRun* run, std::uint64_t weight);
  void EndPart();
  void Finish();
  // The run ended in its checks, or a stop was requested: no further part.
  bool Ended() const { return FProblem || FStopRequested; }
  // Any thread: the running converters are to be stopped and the run ended.
  void RequestStop();
  // A file that was not handed to the run, reported as skipped.
  void ReportSkipped(const std::string& source, const std::string& output, const std::string& reason);
  // One line on standard error, above the status line.
  void Note(const std::string& line);

  // The outputs that the parts so far name, for the parts after them: no
  // output of the run is written twice, whichever parts its sources are in.
  const std::unordered_set<std::string>& PlannedOutputs() const { return FPlannedOutputs; }

  // The exit status that the run's course calls for.
  int ExitStatus() const;

  void Problem(TRunProblem problem, const std::string& text) override;
  void RunOpened(bool) override {}
  void CheckingParameters() override {}
  void OutputFolderSettled(const std::string&) override {}
  bool AskCreateFolder(const std::string& folder, const std::string& text) override;
  bool AskOverwrite(std::size_t entry, const std::string& output, const std::string& text) override;
  // Numbers the later sources of one output, and says so.
  TClashChoice AskClashes(const std::vector<TOutputClash>& clashes, const std::vector<TPlannedEntry>& plan,
                          const std::string& text) override;
  void Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>& plan) override;
  void FileNote(std::size_t entry, const std::string& text) override;
  void DryRunStarting(std::size_t, const std::string&) override {}
  void DryRunCall(std::size_t entry, const std::string& call) override;
  void ConvertingStarted(const TRunProgressInfo& progress) override;
  void FileStarting(std::size_t entry, const TBatchJob& job) override;
  void FileOutput(std::size_t, const std::string&, bool) override {}
  void FileErrorOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) override;
  void FileProgress(std::size_t entry, int percent) override;
  void FileEnded(const TFileOutcome& outcome, const TFileLines& held) override;
  void ProgressChanged(const TRunProgressInfo& progress) override;
  void RunEnded(const TRunEnd& end) override;
  void WaitForEvents() override;
  bool CancelRequested() override { return false; }
  bool CloseRequested() override;

 private:
  void StartTicker();
  void StopTicker();
  void StatusChanged();
  void DrawStatus();
  void ClearStatus();
  std::string StatusText() const;
  void Write(const std::string& text);

  platform::TPlainMainThreadQueue& FQueue;
  TViewOptions FOptions;
  TReportWriter* FReport;
  const TRun* FRun = nullptr;
  std::unordered_set<std::string> FPlannedOutputs;
  std::shared_ptr<platform::IMessageWindow> FWake;

  std::atomic<bool> FStopRequested{false};
  bool FStopNoted = false;
  bool FProblem = false;
  bool FUsageProblem = false;
  std::size_t FFailures = 0;
  bool FStartFailed = false;
  TRunCounts FCounts;

  // The whole list, over all parts.
  std::size_t FTotalFiles = 0;
  std::size_t FFilesEnded = 0;
  std::uint64_t FTotalWeight = 0;
  std::uint64_t FWeightBefore = 0;  // of the parts that ended
  std::uint64_t FPartWeight = 0;
  Clock::time_point FStart{};

  std::vector<std::string> FEntries;
  // The error lines of each running file, for the reason of a failure.
  std::map<std::size_t, std::vector<std::string>> FErrorLines;

  // The status line on a terminal.
  bool FStatusShown = false;
  bool FStatusDirty = false;
  Clock::time_point FLastDraw{};
  // Wakes the main thread ten times a second while a status line shows, so
  // that it is redrawn and its time left moves on even when nothing else
  // happens.
  std::thread FTicker;
  std::mutex FTickerLock;
  std::condition_variable FTickerWake;
  bool FTickerStop = false;
};

}  // namespace ratemill::cli
