#include "cli/CliView.h"

#include <cstdio>

#include "cli/CliOptions.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"

namespace ratemill::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// A status line longer than the terminal would wrap, and redrawing would
// then clear only its last row; 79 columns fit every terminal.
constexpr std::size_t kStatusWidth = 79;
// The time left is shown once the run has gone on this long.
constexpr double kSteadyAfterSeconds = 3.0;
// How many of a failed converter's error lines follow its failure.
constexpr std::size_t kQuotedErrorLines = 5;

// `text` cut to at most `width` bytes, never inside a UTF-8 sequence.
std::string Cut(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
  return text.substr(0, end);
}

std::string Percent(double fraction) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%3d%%", static_cast<int>(fraction * 100.0));
  return buffer;
}

}  // namespace

TCliView::TCliView(platform::TPlainMainThreadQueue& queue, TViewOptions options, TReportWriter* report)
    : FQueue(queue), FOptions(options), FReport(report) {
  // Its only message is the wake-up itself; what changed is read from the
  // view's flags once the main thread is awake.
  FWake = FQueue.CreateMessageWindow([](unsigned, std::uintptr_t) {});
}

TCliView::~TCliView() {
  StopTicker();
  FWake->Close();
}

void TCliView::RequestStop() {
  FStopRequested = true;
  FWake->Post(0, 0);
}

bool TCliView::CloseRequested() {
  if (FStopRequested && !FStopNoted) {
    FStopNoted = true;
    Note("ratemill-cli: interrupted; stopping the running converters");
  }
  return FStopRequested;
}

void TCliView::Write(const std::string& text) { platform::WriteStandardError(text); }

void TCliView::Note(const std::string& line) {
  ClearStatus();
  Write(line + "\n");
  if (FStatusShown) FStatusDirty = true;
}

TClashChoice TCliView::AskClashes(const std::vector<TOutputClash>& clashes, const std::vector<TPlannedEntry>& plan,
                                  const std::string&) {
  for (const TOutputClash& clash : clashes) {
    std::string line = "same output " + clash.Output + " for";
    for (std::size_t entry : clash.Entries) line += " " + plan[entry].Job.Source;
    Note(line + "; the later ones are numbered");
  }
  return TClashChoice::Number;
}

int TCliView::ExitStatus() const {
  if (FStopRequested) return kExitInterrupted;
  if (FUsageProblem) return kExitUsage;
  if (FProblem || FFailures > 0 || FCounts.Cancelled > 0 || FStartFailed) return kExitFailed;
  return kExitConverted;
}

void TCliView::Start(std::size_t files, std::uint64_t weight) {
  FTotalFiles = files;
  FTotalWeight = weight;
  FStart = Clock::now();
}

void TCliView::BeginPart(const TRun* run, std::uint64_t weight) {
  FRun = run;
  FPartWeight = weight;
}

void TCliView::EndPart() {
  FWeightBefore += FPartWeight;
  FPartWeight = 0;
  FRun = nullptr;
}

void TCliView::Finish() {
  StopTicker();
  ClearStatus();
  FStatusShown = false;
  FCounts.Files = FTotalFiles;
  FCounts.Elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - FStart);
  if (!FOptions.Quiet && !FOptions.DryRun && !FProblem && FTotalFiles > 0)
    Write(RunSummary(FCounts, FOptions.Summary) + "\n");
}

void TCliView::Problem(TRunProblem problem, const std::string& text) {
  // A converter that cannot start is a failure of the run; every other
  // problem is one of the settings or of what was asked for.
  FProblem = true;
  if (problem != TRunProblem::CannotStart) FUsageProblem = true;
  Note("ratemill-cli: " + text);
}

bool TCliView::AskCreateFolder(const std::string& folder, const std::string&) {
  // The command line never asks: an output folder named is an output folder wanted.
  if (!FOptions.Quiet) Note("creating the output folder " + folder);
  return true;
}

bool TCliView::AskOverwrite(std::size_t, const std::string&, const std::string&) {
  // Not reached: the command line runs with a fixed overwrite policy.
  return false;
}

void TCliView::Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>& plan) {
  FEntries = entries;
  for (const TPlannedEntry& entry : plan) {
    if (!entry.Job.Output.empty()) FPlannedOutputs.insert(entry.Job.Output);
  }
}

void TCliView::FileNote(std::size_t entry, const std::string& text) {
  if (!FOptions.Quiet) Note(FEntries[entry] + ": " + text);
}

void TCliView::DryRunCall(std::size_t, const std::string& call) { platform::WriteStandardOutput(call + "\n"); }

void TCliView::ConvertingStarted(const TRunProgressInfo& progress) {
  // A run whose files were all skipped has nothing to show progress of.
  if (FOptions.Terminal && !FOptions.Quiet && progress.Files > 0 && !FStatusShown) {
    FStatusShown = true;
    FStatusDirty = true;
    DrawStatus();
    StartTicker();
  }
}

void TCliView::FileStarting(std::size_t entry, const TBatchJob&) {
  FErrorLines[entry].clear();
  StatusChanged();
}

void TCliView::FileErrorOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) {
  std::vector<std::string>& lines = FErrorLines[entry];
  if (startsOnNewLine || lines.empty()) {
    if (lines.size() < kQuotedErrorLines) lines.push_back(s);
  } else {
    lines.back() = s;
  }
}

void TCliView::FileProgress(std::size_t, int) { StatusChanged(); }

void TCliView::ProgressChanged(const TRunProgressInfo&) { StatusChanged(); }

void TCliView::FileEnded(const TFileOutcome& outcome, const TFileLines& held) {
  TReportRecord record;
  record.Source = outcome.Source;
  record.Output = outcome.Output;
  record.State = outcome.State;
  record.Reason = outcome.Reason;
  if (outcome.Ran) record.ExitCode = outcome.Signal != 0 ? 128 + outcome.Signal : outcome.ExitCode;
  record.Seconds = outcome.Seconds;
  record.Format = outcome.Format;
  if (FReport != nullptr) FReport->Write(record);

  std::vector<std::string> errors = held.Error;
  if (auto lines = FErrorLines.find(outcome.Entry); lines != FErrorLines.end()) {
    if (errors.empty()) errors = std::move(lines->second);
    FErrorLines.erase(lines);
  }
  // A source that is no file at all was named by mistake: it counts as a
  // failure, while an output that exists already was skipped on purpose.
  const bool failed = outcome.State == TFileState::Failed ||
                      (outcome.State == TFileState::Skipped && outcome.SkipCause == TSkipCause::NotConvertible);
  if (failed) ++FFailures;
  ++FFilesEnded;
  switch (outcome.State) {
    case TFileState::Done: ++FCounts.Converted; break;
    case TFileState::Failed: ++FCounts.Failed; break;
    case TFileState::Skipped: ++FCounts.Skipped; break;
    default: ++FCounts.Cancelled; break;
  }

  std::string line;
  switch (outcome.State) {
    case TFileState::Done:
      if (!FOptions.Terminal && !FOptions.Quiet) line = "converted " + outcome.Source + " -> " + outcome.Output;
      if (outcome.Warning && !FOptions.Quiet) {
        if (line.empty()) line = "converted " + outcome.Source + " -> " + outcome.Output;
        line += " (" + outcome.Reason + ")";
      }
      break;
    case TFileState::Failed: line = "failed " + outcome.Source + ": " + outcome.Reason; break;
    case TFileState::Skipped:
      if (failed || !FOptions.Quiet) line = "skipped " + outcome.Source + ": " + outcome.Reason;
      if (outcome.SkipCause == TSkipCause::OutputExists) line += " (" + outcome.Output + "; --overwrite replaces it)";
      if (!failed && FOptions.Quiet) line.clear();
      break;
    case TFileState::Cancelled:
      if (!FOptions.Quiet) line = "cancelled " + outcome.Source;
      break;
    default: break;
  }
  if (!line.empty()) {
    if (outcome.State == TFileState::Failed) {
      for (const std::string& error : errors) {
        if (!error.empty()) line += "\n    " + error;
      }
    }
    Note(line);
  }
  StatusChanged();
}

void TCliView::ReportSkipped(const std::string& source, const std::string& output, const std::string& reason) {
  TReportRecord record;
  record.Source = source;
  record.Output = output;
  record.State = TFileState::Skipped;
  record.Reason = reason;
  if (FReport != nullptr) FReport->Write(record);
  ++FFilesEnded;
  ++FCounts.Skipped;
  if (!FOptions.Quiet) Note("skipped " + source + ": " + reason);
}

void TCliView::RunEnded(const TRunEnd& end) {
  // Each file's end has been counted as it came; the summary waits for the
  // last part.
  if (end.StartFailed) FStartFailed = true;
}

void TCliView::WaitForEvents() {
  FQueue.WaitAndProcess();
  if (FStatusShown && Clock::now() - FLastDraw >= kRedrawInterval) DrawStatus();
}

void TCliView::StatusChanged() {
  if (!FStatusShown) return;
  FStatusDirty = true;
  if (Clock::now() - FLastDraw >= kRedrawInterval) DrawStatus();
}

std::string TCliView::StatusText() const {
  if (FRun == nullptr) return "";
  const TRunProgressInfo progress = FRun->Progress();
  const double fraction =
      FTotalWeight == 0 ? 0.0
                        : (static_cast<double>(FWeightBefore) + progress.Fraction * static_cast<double>(FPartWeight)) /
                              static_cast<double>(FTotalWeight);
  std::string text = std::to_string(FFilesEnded) + "/" + std::to_string(FTotalFiles) + " files " + Percent(fraction);
  // The run's own pace so far, once a few seconds give a stable figure.
  const double elapsed = std::chrono::duration<double>(Clock::now() - FStart).count();
  if (elapsed >= kSteadyAfterSeconds && fraction > 0.01 && fraction < 1.0) {
    const auto left = static_cast<long long>(elapsed * (1.0 - fraction) / fraction + 0.5);
    text += "  " + ClockText(std::chrono::seconds(left)) + " left";
  }
  std::string running;
  for (std::size_t entry : progress.Running) {
    if (entry >= FEntries.size()) continue;
    running += (running.empty() ? "  " : ", ") + platform::ExtractFileName(FEntries[entry]);
  }
  return Cut(text + running, kStatusWidth);
}

void TCliView::DrawStatus() {
  if (!FStatusShown) return;
  // Back to the line's start, the line cleared, the new state; no line end,
  // so the next state overwrites this one.
  Write("\r\x1b[K" + StatusText());
  FStatusDirty = false;
  FLastDraw = Clock::now();
}

void TCliView::ClearStatus() {
  if (FStatusShown) Write("\r\x1b[K");
}

void TCliView::StartTicker() {
  std::shared_ptr<platform::IMessageWindow> wake = FWake;
  FTicker = std::thread([this, wake] {
    std::unique_lock lock(FTickerLock);
    while (!FTickerWake.wait_for(lock, kRedrawInterval, [this] { return FTickerStop; })) {
      // The time left moves on by itself: the main thread redraws at its wake.
      wake->Post(0, 0);
    }
  });
}

void TCliView::StopTicker() {
  if (!FTicker.joinable()) return;
  {
    std::lock_guard lock(FTickerLock);
    FTickerStop = true;
  }
  FTickerWake.notify_all();
  FTicker.join();
}

}  // namespace ratemill::cli
