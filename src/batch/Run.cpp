#include "batch/Run.h"

#include <cstdlib>
#include <utility>

#include "arguments/AttenuationText.h"
#include "arguments/BatchLauncher.h"
#include "batch/BatchEngine.h"
#include "batch/RunJournal.h"
#include "i18n/MessageFormat.h"
#include "i18n/TextCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/ProcessServicesChild.h"
#include "platform/ProgramFolders.h"
#include "settings/ConcurrentJobs.h"
#include "settings/RunSettingsFile.h"

namespace ratemill {
namespace {

using Clock = TRunProgress::Clock;

// A file's reason or warning, with the note of a stand-in name that was
// handed to the converter beside it.
std::string WithNote(const std::string& text, const std::string& note) {
  if (note.empty()) return text;
  return text.empty() ? note : text + "; " + note;
}

// One header buffer for the program's life: a source whose header cannot be
// read is named from what the last readable one left there.
TWavHeaderReader& WavHeader() {
  static TWavHeaderReader reader;
  return reader;
}

// `mark` ("%1", "%2") in `text` replaced by `value`.
std::string Fill(std::string text, const std::string& value, const std::string& mark = "%1") {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

// The folder question takes "%1" or, as the window's language files have
// it, "%s".
std::string FillFolder(const std::string& text, const std::string& folder) {
  return text.find("%1") != std::string::npos ? Fill(text, folder) : FillFirstStringPlaceholder(text, folder);
}

void AddLine(std::vector<std::string>& lines, const std::string& s, bool startsOnNewLine) {
  if (startsOnNewLine || lines.empty())
    lines.push_back(s);
  else
    lines.back() = s;
}

}  // namespace

TRunTexts ReadRunTexts(const platform::TIniFile& languageFile) {
  TRunTexts texts;
  texts.NoTempFileFolder = ReadWindowText(languageFile, TTextId::NoTmpFileName);
  texts.InvalidAttenuation = ReadWindowText(languageFile, TTextId::InvalidAttenuation);
  texts.NoFiles = ReadWindowText(languageFile, TTextId::NoFilesSelected);
  texts.CreateFolderQuery = ReadWindowText(languageFile, TTextId::CreateNewDirQuery);
  texts.OutputExistsReason = ReadWindowText(languageFile, TTextId::OutputExistsReason);
  texts.ClashQuery = ReadWindowText(languageFile, TTextId::ClashQuery);
  texts.ClashSkipReason = ReadWindowText(languageFile, TTextId::ClashSkipReason);
  texts.Summary.Files = ReadWindowText(languageFile, TTextId::SummaryFiles);
  texts.Summary.OneFile = ReadWindowText(languageFile, TTextId::SummaryOneFile);
  texts.Summary.Converted = ReadWindowText(languageFile, TTextId::SummaryConverted);
  texts.Summary.Failed = ReadWindowText(languageFile, TTextId::SummaryFailed);
  texts.Summary.Skipped = ReadWindowText(languageFile, TTextId::SummarySkipped);
  texts.Summary.Cancelled = ReadWindowText(languageFile, TTextId::SummaryCancelled);
  return texts;
}

struct TRun::TState : IBatchObserver {
  TState(platform::IMainThreadQueue& queue, IRunView& view, TRunSettings settings, TRunOptions options)
      : Queue(queue), View(view), Settings(std::move(settings)), Options(std::move(options)) {}

  bool Check();
  void Plan();
  bool AskOne(std::size_t entry);
  bool Ask();
  bool RunDryRun();
  bool RunJobs();
  void Finish(bool complete);
  void Conclude(TRunEnd& end);
  void OpenJournal();

  bool Live() const { return Jobs <= 1; }
  TFileOutcome Outcome(std::size_t entry, TFileState state, const std::string& reason) const;
  void Settle(const TFileOutcome& outcome, const TFileLines& held = {});
  TRunProgressInfo Progress() const;

  void JobStarting(std::size_t index, const TBatchJob& job) override;
  void JobStartFailed(std::size_t index, const TBatchJob& job, const std::string& message) override;
  void JobOutput(std::size_t index, const std::string& s, bool startsOnNewLine) override;
  void JobErrorOutput(std::size_t index, const std::string& s, bool startsOnNewLine) override;
  void JobEnded(std::size_t index, const TBatchJob& job, const TJobResult& result) override;

  platform::IMainThreadQueue& Queue;
  IRunView& View;
  TRunSettings Settings;
  TRunOptions Options;

  bool Capture = true;
  TArgumentFragments Fragments;
  std::string ScriptPath;
  // Where the converter is: the program's folder, else the data folder.
  std::string ConverterDir;
  std::string Terminal;
  std::vector<std::string> Entries;
  std::vector<TSourceEntry> Sources;
  std::vector<TPlannedEntry> Planned;
  std::vector<bool> Convert;
  // Where each plan entry stands.
  std::vector<TFileState> States;
  int Jobs = 1;

  // One per engine job: its plan entry, held lines, progress and start.
  std::vector<std::size_t> JobEntry;
  std::vector<TFileLines> Blocks;
  std::vector<TProgressTracker> Trackers;
  std::vector<Clock::time_point> JobStart;
  TRunProgress RunProgress;
  Clock::time_point RunStart{};
  std::size_t Started = 0;
  bool StartFailed = false;
  const TBatchEngine* Engine = nullptr;
  // What a next start needs should the front end end before the run does.
  std::unique_ptr<TRunJournal> Journal;
};

TClashChoice IRunView::AskClashes(const std::vector<TOutputClash>&, const std::vector<TPlannedEntry>&,
                                  const std::string&) {
  return TClashChoice::Number;
}

// The preconditions, the converter and the output folder; nothing of the
// sources is looked at yet but their number.
bool TRun::TState::Check() {
  const TRunTexts& texts = Options.Texts;
  if (Settings.TempFile) {
    const std::string tempFolder = platform::ExtractFilePath(Settings.TempFileName);
    if (tempFolder.empty() || !platform::DirectoryExists(tempFolder)) {
      View.Problem(TRunProblem::NoTempFileFolder, texts.NoTempFileFolder);
      return false;
    }
  }
  if (!IsAttenuationNumber(Settings.Attenuation)) {
    View.Problem(TRunProblem::InvalidAttenuation, texts.InvalidAttenuation);
    return false;
  }

  Capture = !Settings.OldBatchWay;
  View.RunOpened(Capture);

  if (Entries.empty()) {
    View.Problem(TRunProblem::NoFiles, texts.NoFiles);
    return false;
  }
  if (platform::LocateProgramFile(Options.AppDir, Options.DataDir, "ssrc.exe").empty()) {
    View.Problem(TRunProblem::MissingConverter, texts.MissingConverter);
    return false;
  }

  View.CheckingParameters();
  Fragments = BuildArgumentFragments(Settings);
  ScriptPath = Options.DataDir + kBatchScriptName;
  // A user whose program folder is not writable adds the converter to the
  // data folder instead.
  std::string converterName = Fragments.ConverterName;
  while (!converterName.empty() && converterName.back() == ' ') converterName.pop_back();
  ConverterDir = platform::ProgramFileFolder(Options.AppDir, Options.DataDir, converterName);
  if (!Capture) {
    const char* searchPath = std::getenv("PATH");
    Terminal = FindTerminal(searchPath != nullptr ? searchPath : "");
  }

  std::string& folder = Settings.OutputFolder;
  if (!folder.empty()) {
    // A folder typed with the other delimiter that Windows takes ends there
    // already; only a folder without one gets the system's own.
    if (std::string withDelimiter = platform::IncludeTrailingPathDelimiter(folder); withDelimiter != folder) {
      folder = std::move(withDelimiter);
      View.OutputFolderSettled(folder);
    }
    if (!platform::DirectoryExists(folder)) {
      if (!View.AskCreateFolder(folder, FillFolder(texts.CreateFolderQuery, folder))) return false;
      // A folder that cannot be made shows up as the converter's own error.
      platform::ForceDirectories(folder);
    }
  }
  return true;
}

// Every entry's output name, argument string and file-system facts, decided
// once before anything is asked or started.
void TRun::TState::Plan() {
  TPlanOptions options;
  options.Fragments = Fragments;
  options.BitsText = ChosenBitsText(Settings);
  options.OutputFolder = platform::IncludeTrailingPathDelimiter(Settings.OutputFolder);
  options.WholeOutputs = Capture;
  options.ProcessId = Options.ProcessId != 0 ? Options.ProcessId : platform::CurrentProcessId();
  options.Layout = Settings.Layout;
  options.SkipExisting = Settings.SkipExisting;
  options.EarlierOutputs = Options.EarlierOutputs;
  options.CopyMetadata = Settings.CopyMetadata;
  options.RaiseFloatAttenuation = Settings.RaiseFloatAttenuation;
  const TSystemBatchFiles files;
  Planned = PlanBatch(Sources, options, files, WavHeader());
  // Sources that would write one output are settled before anything else is
  // asked or started, so that the overwrite question is only ever about a
  // file that was there before the run.
  if (const std::vector<TOutputClash> clashes = FindOutputClashes(Planned, options.EarlierOutputs); !clashes.empty())
    ResolveOutputClashes(Planned, View.AskClashes(clashes, Planned, Options.Texts.ClashQuery), options, files);
  SkipCompleteOutputs(Planned, options, files);
  Convert.assign(Planned.size(), false);
  States.assign(Planned.size(), TFileState::Waiting);
  // Several converters at once only where their output can be shown apart;
  // the old batch way and a dry run go one file at a time.
  Jobs = Capture && !Options.DryRun ? ClampConcurrentJobs(Settings.ConcurrentJobs) : 1;
  View.Planned(Entries, Planned);
  if (!Options.DryRun && !Options.JournalFolder.empty()) OpenJournal();
}

void TRun::TState::OpenJournal() {
  const auto stamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  try {
    PruneJournals(Options.JournalFolder, kKeptJournals - 1);
    Journal = std::make_unique<TRunJournal>(Options.JournalFolder, Sources, stamp.count(),
                                            Options.ProcessId != 0 ? Options.ProcessId : platform::CurrentProcessId());
    SaveRunSettings(Journal->SettingsPath(), Settings);
  } catch (const std::exception&) {
    // The run itself does not depend on its journal: a full disk or a log
    // folder that cannot be written costs only the offer after a crash.
    if (Journal) Journal->Remove();
    Journal.reset();
  }
}

TFileOutcome TRun::TState::Outcome(std::size_t entry, TFileState state, const std::string& reason) const {
  TFileOutcome outcome;
  outcome.Entry = entry;
  outcome.Source = Planned[entry].Job.Source;
  outcome.Output = Planned[entry].Job.Output;
  outcome.State = state;
  outcome.Reason = reason;
  return outcome;
}

void TRun::TState::Settle(const TFileOutcome& outcome, const TFileLines& held) {
  States[outcome.Entry] = outcome.State;
  if (Journal) {
    TReportRecord record;
    record.Source = outcome.Source;
    record.Output = outcome.Output;
    record.State = outcome.State;
    record.Reason = outcome.Reason;
    if (outcome.Ran) record.ExitCode = outcome.ExitCode;
    record.Seconds = outcome.Seconds;
    record.Format = outcome.Format;
    try {
      Journal->Write(record);
    } catch (const std::exception&) {
      // A journal that can no longer be written is given up, and removed,
      // so that a next start does not take the run as unfinished.
      Journal->Remove();
      Journal.reset();
    }
  }
  View.FileEnded(outcome, held);
}

// The overwrite question of one entry, about a file that was there before
// the run: the plan has no two entries with one output any more.
bool TRun::TState::AskOne(std::size_t entry) {
  const TPlannedEntry& planned = Planned[entry];
  if (!planned.SkipReason.empty()) {
    TFileOutcome outcome = Outcome(entry, TFileState::Skipped, planned.SkipReason);
    outcome.SkipCause = TSkipCause::NotConvertible;
    // The plan's own reasons, in the front end's language.
    if (planned.SkipReason == kClashSkipReason) {
      outcome.SkipCause = TSkipCause::Clash;
      outcome.Reason = Options.Texts.ClashSkipReason;
    } else if (planned.SkipReason == kCompleteOutputReason) {
      outcome.SkipCause = TSkipCause::OutputExists;
      outcome.Reason = Options.Texts.OutputExistsReason;
    }
    Settle(outcome);
    return true;
  }
  // The output was named without the source's own header; the user sees why.
  if (!planned.HeaderProblem.empty()) View.FileNote(entry, planned.Job.Source + ": " + planned.HeaderProblem);
  bool convert = true;
  if (planned.OutputExists) {
    switch (Options.Overwrite) {
      case TOverwritePolicy::Ask:
        convert = View.AskOverwrite(entry, planned.Job.Output, Fill(Options.Texts.OverwriteQuery, planned.Job.Output));
        break;
      case TOverwritePolicy::Skip: convert = false; break;
      case TOverwritePolicy::Overwrite: convert = true; break;
    }
  }
  // A dry run converts nothing; a file it would skip without asking says so.
  if (!convert && (!Options.DryRun || Options.Overwrite == TOverwritePolicy::Skip)) {
    TFileOutcome outcome = Outcome(entry, TFileState::Skipped, Options.Texts.OutputExistsReason);
    outcome.SkipCause = TSkipCause::OutputExists;
    Settle(outcome);
  }
  Convert[entry] = convert && !Options.DryRun;
  return !View.CloseRequested();
}

// Every question comes before the first converter starts, so a run that has
// begun never waits for an answer. A dry run starts nothing and keeps its
// question-then-call order per file.
bool TRun::TState::Ask() {
  if (Options.DryRun) return true;
  for (std::size_t i = 0; i < Planned.size(); ++i) {
    if (!AskOne(i)) return false;
  }
  return true;
}

bool TRun::TState::RunDryRun() {
  for (std::size_t i = 0; i < Planned.size(); ++i) {
    // A close ends the run like Cancel: the front end is about to end and
    // must not go on asking where nobody waits for an answer.
    if (View.CancelRequested() || View.CloseRequested()) return false;
    View.DryRunStarting(i, Planned[i].Job.Source);
    if (View.CloseRequested()) return false;
    if (!AskOne(i)) return false;
    if (!Planned[i].SkipReason.empty() || States[i] == TFileState::Skipped) continue;
    View.DryRunCall(i, DebugText(Fragments, Planned[i].OutputArguments));
  }
  return true;
}

bool TRun::TState::RunJobs() {
  std::vector<TBatchJob> jobs;
  std::vector<std::uint64_t> weights;
  for (std::size_t i = 0; i < Planned.size(); ++i) {
    if (!Convert[i]) continue;
    TBatchJob job = Planned[i].Job;
    if (Capture) {
      job.ApplicationName = ConverterDir + Fragments.ConverterName;
      // The system hands the converter its command line in UTF-16 and the
      // converter's own library turns it into its code page; converting it
      // to the console's code page here would garble every name beyond ASCII.
      job.CommandLine = Planned[i].Arguments;
    } else {
      const TBatchLaunch launch = MakeBatchLaunch(ScriptPath, job.Title, Terminal);
      job.ApplicationName = launch.ApplicationName;
      job.CommandLine = launch.CommandLine;
    }
    jobs.push_back(std::move(job));
    JobEntry.push_back(i);
    weights.push_back(Planned[i].DataSize);
  }
  // Missing folders of the outputs (a mirrored tree) are made without a
  // question: the output folder itself was asked for in the checks. A
  // folder that cannot be made shows up as the converter's own error.
  std::string lastFolder;
  for (const TBatchJob& job : jobs) {
    const std::string folder = platform::ExtractFilePath(job.Output);
    if (folder.empty() || folder == lastFolder) continue;
    lastFolder = folder;
    if (!platform::DirectoryExists(folder)) platform::ForceDirectories(folder);
  }
  Blocks.assign(jobs.size(), TFileLines{});
  Trackers.assign(jobs.size(), TProgressTracker(Settings.TwoPass));
  JobStart.assign(jobs.size(), Clock::time_point{});
  RunStart = Clock::now();
  RunProgress.Start(std::move(weights), RunStart);

  TRunnerSetup setup;
  setup.Priority = Settings.Priority;
  setup.Capture = Capture;
  // The old batch way shows the converter in a terminal of its own.
  setup.StartupInfo.DefaultWindowState = false;
  setup.StartupInfo.Title = "SSRC running...";
  setup.StartupInfo.ShowWindow = Capture ? TRunnerShowWindow::Hide : TRunnerShowWindow::Normal;
  TBatchEngine engine(Queue, *this, setup, Jobs);
  const std::size_t count = jobs.size();
  engine.Start(std::move(jobs));
  Engine = &engine;
  struct TEngineReset {
    const TBatchEngine*& Engine;
    ~TEngineReset() { Engine = nullptr; }
  } engineReset{Engine};
  View.ConvertingStarted(Progress());
  while (engine.Pump()) {
    View.WaitForEvents();
    if (View.CancelRequested()) engine.Cancel();
    if (View.CloseRequested()) engine.Close();
  }
  // A Cancel during the last file changes nothing but the way to cancel.
  return engine.StartedJobs() == count && !StartFailed && !View.CloseRequested();
}

void TRun::TState::Finish(bool complete) {
  TRunEnd end;
  end.Complete = complete;
  end.DryRun = Options.DryRun;
  end.Closed = View.CloseRequested();
  end.StartFailed = StartFailed;
  end.Entries = Entries;
  if (!Options.DryRun) Conclude(end);
  // The run has ended as runs end. A closing front end keeps the journal:
  // the list is about to go, and the next start offers what is left.
  if (Journal && !end.Closed) Journal->Remove();
  Journal.reset();
  end.States = States;
  View.RunEnded(end);
}

// What became of each file: entries never started, or still running when
// the run ended, were cancelled.
void TRun::TState::Conclude(TRunEnd& end) {
  TRunCounts& counts = end.Counts;
  counts.Files = Planned.size();
  counts.Elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - RunStart);
  for (std::size_t i = 0; i < Planned.size(); ++i) {
    if (States[i] == TFileState::Waiting || States[i] == TFileState::Running)
      Settle(Outcome(i, TFileState::Cancelled, ""));
    switch (States[i]) {
      case TFileState::Done: ++counts.Converted; break;
      case TFileState::Skipped: ++counts.Skipped; break;
      case TFileState::Failed:
        ++counts.Failed;
        end.Failed.push_back(Entries[i]);
        break;
      default: ++counts.Cancelled; break;
    }
  }
  end.Summary = RunSummary(counts, Options.Texts.Summary);
  // A converter that could not start has had its own message; it is named
  // again only beside files that failed otherwise. A closing front end shows
  // nothing more.
  end.NameFailures = end.Failed.size() > (StartFailed ? 1u : 0u) && !end.Closed;
}

TRunProgressInfo TRun::TState::Progress() const {
  TRunProgressInfo info;
  info.Files = RunProgress.Files();
  info.Started = Started;
  info.Ended = RunProgress.FilesEnded();
  info.Fraction = RunProgress.Fraction();
  info.TimeLeft = RunProgress.TimeLeft(Clock::now());
  info.Converters = Jobs;
  if (Engine != nullptr) {
    for (std::size_t job : Engine->CurrentJobs()) info.Running.push_back(JobEntry[job]);
  }
  return info;
}

void TRun::TState::JobStarting(std::size_t index, const TBatchJob& job) {
  const std::size_t entry = JobEntry[index];
  States[entry] = TFileState::Running;
  ++Started;
  JobStart[index] = Clock::now();
  if (!Capture) {
    // One script for all files: it is rewritten just before each start, and
    // this way runs one file at a time.
    WriteBatchScript(ScriptPath,
                     MakeBatchScript(ConverterDir, Fragments.ConverterName, Settings.UseHP, Planned[entry].Arguments));
  }
  // The count of started files moves before the file is named, so that a
  // front end naming it shows the count that includes it.
  View.ProgressChanged(Progress());
  View.FileStarting(entry, job);
}

void TRun::TState::JobStartFailed(std::size_t index, const TBatchJob& job, const std::string& message) {
  StartFailed = true;
  RunProgress.FileEnded(index);
  Settle(Outcome(JobEntry[index], TFileState::Failed, message));
  View.ProgressChanged(Progress());
  const std::string program = job.ApplicationName.empty() ? job.CommandLine : job.ApplicationName;
  View.Problem(TRunProblem::CannotStart,
               Fill(Fill(Fill(Options.Texts.CannotStart, program), job.Source, "%2"), message, "%3"));
}

void TRun::TState::JobOutput(std::size_t index, const std::string& s, bool startsOnNewLine) {
  if (Trackers[index].Feed(s)) {
    const int percent = Trackers[index].Percent();
    RunProgress.SetFilePercent(index, percent);
    View.FileProgress(JobEntry[index], percent);
    View.ProgressChanged(Progress());
  }
  if (!Capture || !Options.KeepLines) return;
  if (Live())
    View.FileOutput(JobEntry[index], s, startsOnNewLine);
  else
    AddLine(Blocks[index].Info, s, startsOnNewLine);
}

void TRun::TState::JobErrorOutput(std::size_t index, const std::string& s, bool startsOnNewLine) {
  if (!Capture || !Options.KeepLines) return;
  if (Live())
    View.FileErrorOutput(JobEntry[index], s, startsOnNewLine);
  else
    AddLine(Blocks[index].Error, s, startsOnNewLine);
}

void TRun::TState::JobEnded(std::size_t index, const TBatchJob&, const TJobResult& result) {
  const std::size_t entry = JobEntry[index];
  TFileOutcome outcome;
  if (result.Accepted) {
    outcome = Outcome(entry, TFileState::Done, WithNote(result.Warning, result.Note));
    outcome.Warning = !result.Warning.empty();
  } else {
    // A converter stopped because the front end closes did not fail: it
    // was cut short, like the files that never started.
    outcome = Outcome(entry, View.CloseRequested() ? TFileState::Cancelled : TFileState::Failed,
                      WithNote(result.Reason, result.Note));
  }
  outcome.Ran = true;
  outcome.ExitCode = result.ExitCode;
  outcome.Signal = result.Signal;
  outcome.Seconds = std::chrono::duration<double>(Clock::now() - JobStart[index]).count();
  outcome.Format = result.Format;
  outcome.PeakDbfs = result.PeakDbfs;
  outcome.ClippedSamples = result.ClippedSamples;
  outcome.SourcePeakDbfs = result.SourcePeakDbfs;
  outcome.SourceClippedSamples = result.SourceClippedSamples;
  outcome.AddedAttenuationDb = result.AddedAttenuationDb;
  outcome.CarriedChunks = result.CarriedChunks;
  outcome.DroppedChunks = result.DroppedChunks;
  outcome.UnknownChunks = result.UnknownChunks;
  RunProgress.FileEnded(index);
  Settle(outcome, std::exchange(Blocks[index], TFileLines{}));
  View.ProgressChanged(Progress());
}

TRun::TRun(platform::IMainThreadQueue& queue, IRunView& view, TRunSettings settings, TRunOptions options)
    : FState(std::make_unique<TState>(queue, view, std::move(settings), std::move(options))) {}

TRun::~TRun() = default;

bool TRun::Execute(const std::vector<std::string>& sources) {
  std::vector<TSourceEntry> entries;
  entries.reserve(sources.size());
  for (const std::string& path : sources) entries.push_back(SingleSource(path));
  return Execute(entries);
}

bool TRun::Execute(const std::vector<TSourceEntry>& sources) {
  TState& s = *FState;
  s.Sources = sources;
  s.Entries.clear();
  s.Entries.reserve(sources.size());
  for (const TSourceEntry& source : sources) s.Entries.push_back(source.Path);
  if (!s.Check()) return false;
  s.Plan();
  if (!s.Ask()) return false;
  const bool complete = s.Options.DryRun ? s.RunDryRun() : s.RunJobs();
  s.Finish(complete);
  return complete;
}

TRunProgressInfo TRun::Progress() const { return FState->Progress(); }

const TArgumentFragments& TRun::Fragments() const { return FState->Fragments; }

}  // namespace ratemill
