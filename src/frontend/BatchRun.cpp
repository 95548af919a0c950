#include "frontend/BatchRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <vector>

#include "frontend/ConsoleOutputForm.h"
#include "frontend/EventGuard.h"
#include "frontend/RunStatusModel.h"
#include "platform/FileSystem.h"

namespace ratemill {
namespace {

using platform::TMessageAnswer;
using platform::TMessageKind;

// The line that opens a file's block in the output pane.
std::string ProcessingHeader(const std::string& source) { return "====>  Processing file: " + source; }

// `mark` ("%1", "%2") in `text` replaced by `value`.
std::string Fill(std::string text, const std::string& value, const std::string& mark = "%1") {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

using Clock = TRunProgress::Clock;

// While no converter reports progress (a slow start, a long final write),
// the time left still moves on once a second.
constexpr int kProgressIntervalMs = 1000;

}  // namespace

std::string FailedFilesText(const std::string& heading, const std::string& more,
                            const std::vector<std::string>& failed) {
  std::string text = heading;
  const std::size_t named = std::min(failed.size(), kNamedFailures);
  for (std::size_t i = 0; i < named; ++i) text += "\n" + failed[i];
  if (failed.size() > named) text += "\n" + Fill(more, std::to_string(failed.size() - named));
  return text;
}

TRunControls::TRunControls(QPushButton& cancelButton) : FCancelButton(cancelButton) { FCancelButton.setVisible(true); }

TRunControls::~TRunControls() {
  HideCancel();
  RestoreCursor();
}

void TRunControls::HideCancel() { FCancelButton.setVisible(false); }

void TRunControls::SetBusyCursor() {
  if (FBusy) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FBusy = true;
}

void TRunControls::RestoreCursor() {
  if (!FBusy) return;
  QApplication::restoreOverrideCursor();
  FBusy = false;
}

TMainForm::TBatchRun::TBatchRun(TMainForm& form) : F(form) {}

TMainForm::TBatchRun::~TBatchRun() {
  FProgressTimer.reset();
  // A run that ends by an error still leaves the status bar as between runs.
  if (FJobsRan) ShowRunProgress(false);
}

TRunStatusModel* TMainForm::TBatchRun::Table() const {
  return FTableRows && F.FConsoleOutputForm != nullptr ? F.FConsoleOutputForm->RunStatus : nullptr;
}

void TMainForm::TBatchRun::Problem(TRunProblem problem, const std::string& text) {
  platform::IMessageBoxes& boxes = *F.FServices.MessageBoxes;
  switch (problem) {
    case TRunProblem::InvalidAttenuation:
      // The window's own check shows its warning and puts the focus on the
      // field the user is to correct.
      if (!F.CheckAttenuation()) return;
      boxes.Show(TMessageKind::WarningOk, text);
      return;
    case TRunProblem::NoFiles: boxes.Show(TMessageKind::WarningOk, text); return;
    case TRunProblem::CannotStart:
      // The file named in the status bar is not being converted any more.
      F.SetStatusText(0, "");
      boxes.Show(TMessageKind::ErrorOk, text);
      return;
    case TRunProblem::NoTempFileFolder:
    case TRunProblem::MissingConverter: boxes.Show(TMessageKind::ErrorOk, text); return;
  }
}

void TMainForm::TBatchRun::RunOpened(bool captureOutput) {
  F.FCaptureOutput = captureOutput;
  if (captureOutput && F.FConsoleOutputForm != nullptr) {
    F.FConsoleOutputForm->Clear();
    F.FConsoleOutputForm->ShowBeside(F);
  }
  FControls.emplace(*F.CancelButton);
  F.FCancelRequested = false;
}

void TMainForm::TBatchRun::CheckingParameters() {
  FControls->SetBusyCursor();
  F.SetStatusText(0, F.FMsgStatusCheckingParameters);
}

void TMainForm::TBatchRun::OutputFolderSettled(const std::string& folder) { F.SetTargetDirectory(folder); }

bool TMainForm::TBatchRun::AskCreateFolder(const std::string&, const std::string& text) {
  if (F.FServices.MessageBoxes->Show(TMessageKind::ConfirmYesCancel, text) == TMessageAnswer::Yes) return true;
  F.SetStatusText(0, "");
  return false;
}

bool TMainForm::TBatchRun::AskOverwrite(std::size_t, const std::string&, const std::string& text) {
  // Only Yes replaces: a box closed without an answer, or while the program
  // is closing, leaves the file alone.
  return F.FServices.MessageBoxes->Show(TMessageKind::WarningYesNo, text) == TMessageAnswer::Yes;
}

TClashChoice TMainForm::TBatchRun::AskClashes(const std::vector<TOutputClash>& clashes,
                                              const std::vector<TPlannedEntry>& plan, const std::string&) {
  // Only Yes numbers; any other end of the box skips, so that no answer
  // ever lets one output be written twice.
  const TMessageAnswer answer =
      F.FServices.MessageBoxes->Show(TMessageKind::ConfirmYesNo, F.ClashQuestion(clashes, plan));
  return answer == TMessageAnswer::Yes ? TClashChoice::Number : TClashChoice::Skip;
}

void TMainForm::TBatchRun::Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>& plan) {
  FJobs.assign(plan.size(), TBatchJob{});
  // Debug mode converts nothing, so there is nothing to follow.
  if (!F.FDebugMode && F.FConsoleOutputForm != nullptr && F.FConsoleOutputForm->RunStatus != nullptr) {
    F.FConsoleOutputForm->RunStatus->Reset(entries);
    FTableRows = true;
  }
}

void TMainForm::TBatchRun::FileNote(std::size_t entry, const std::string& text) {
  if (F.FConsoleOutputForm == nullptr) return;
  MarkErrorBlock(entry);
  F.FConsoleOutputForm->AddErrorLine(text);
}

void TMainForm::TBatchRun::DryRunStarting(std::size_t, const std::string& source) {
  F.SetStatusText(0, F.FMsgStatusProcessingFile + platform::ExtractFileName(source));
  QApplication::processEvents();
}

void TMainForm::TBatchRun::DryRunCall(std::size_t, const std::string& call) {
  F.FServices.MessageBoxes->Show(TMessageKind::PlainOk, call);
}

void TMainForm::TBatchRun::ConvertingStarted(const TRunProgressInfo& progress) {
  FConverters = progress.Converters;
  FJobsRan = true;
  FProgressTimer = std::make_unique<QTimer>();
  FProgressTimer->setInterval(kProgressIntervalMs);
  QObject::connect(FProgressTimer.get(), &QTimer::timeout, Guarded([this] {
                     if (FRun != nullptr) UpdateRunProgress(FRun->Progress());
                   }));
  FProgressTimer->start();
  ShowRunProgress(true);
  UpdateRunProgress(progress);
}

void TMainForm::TBatchRun::FileStarting(std::size_t entry, const TBatchJob& job) {
  FJobs[entry] = job;
  if (TRunStatusModel* table = Table()) table->SetRunning(entry, Clock::now());
  F.SetStatusText(0, F.FMsgStatusProcessingFile + platform::ExtractFileName(job.Source));
  if (!F.FCaptureOutput) return;
  F.FCurrentFile = job.Source;
  if (!Live() || F.FConsoleOutputForm == nullptr) return;
  if (TRunStatusModel* table = Table()) table->SetInfoLine(entry, F.FConsoleOutputForm->InfoLinesAdded());
  F.FConsoleOutputForm->AddInfoLine(ProcessingHeader(job.Source));
  // The panes show their changes once per frame; at the file's boundaries
  // they keep step with the run, so the file is named before its converter
  // starts and its output is whole before the next one.
  F.FConsoleOutputForm->Flush();
}

void TMainForm::TBatchRun::FileOutput(std::size_t, const std::string& s, bool startsOnNewLine) {
  if (!F.FCaptureOutput || F.FConsoleOutputForm == nullptr) return;
  if (startsOnNewLine)
    F.FConsoleOutputForm->AddInfoLine(s);
  else
    F.FConsoleOutputForm->ReplaceInfoLine(s);
}

void TMainForm::TBatchRun::FileErrorOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) {
  if (!F.FCaptureOutput || F.FConsoleOutputForm == nullptr) return;
  const TBatchJob& job = FJobs[entry];
  MarkErrorBlock(entry);
  AddErrorOutput(*F.FConsoleOutputForm, job.Source, job.CommandLine, F.FLastErrorFile, s, startsOnNewLine);
}

void TMainForm::TBatchRun::FileProgress(std::size_t entry, int percent) {
  if (TRunStatusModel* table = Table()) table->SetPercent(entry, percent);
}

void TMainForm::TBatchRun::FileEnded(const TFileOutcome& outcome, const TFileLines& held) {
  const std::size_t entry = outcome.Entry;
  if (TRunStatusModel* table = Table()) {
    table->SetEnded(entry, outcome.State, outcome.Reason, outcome.Warning, outcome.Format, Clock::now());
    if (outcome.State == TFileState::Done)
      table->SetLevelAndMetadata(entry, outcome.PeakDbfs, outcome.ClippedSamples, outcome.CarriedChunks,
                                 outcome.DroppedChunks, outcome.UnknownChunks);
  }
  if (outcome.SkipCause == TSkipCause::NotConvertible || outcome.SkipCause == TSkipCause::Clash) {
    if (F.FConsoleOutputForm == nullptr) return;
    MarkErrorBlock(entry);
    F.FConsoleOutputForm->AddErrorLine("Error while processing file " + outcome.Source);
    F.FConsoleOutputForm->AddErrorLine("Not converted: " + outcome.Reason);
    F.FLastErrorFile = outcome.Source;
    return;
  }
  // Files that never started have no lines; a converter that could not
  // start had its own box.
  if (!outcome.Ran || !F.FCaptureOutput || F.FConsoleOutputForm == nullptr) return;
  std::string note;
  if (outcome.State != TFileState::Done) note = "No output written to " + outcome.Output + ": " + outcome.Reason;
  if (!Live()) {
    FlushBlock(outcome, held, note);
    return;
  }
  if (!note.empty()) {
    const TBatchJob& job = FJobs[entry];
    MarkErrorBlock(entry);
    AddErrorOutput(*F.FConsoleOutputForm, job.Source, job.CommandLine, F.FLastErrorFile, note, true);
  }
  F.FConsoleOutputForm->Flush();
}

// With several converters, a file's lines reach the panes together when it
// ends, in the order the files end.
void TMainForm::TBatchRun::FlushBlock(const TFileOutcome& outcome, const TFileLines& held, const std::string& note) {
  const std::size_t entry = outcome.Entry;
  const TBatchJob& job = FJobs[entry];
  TConsoleOutputForm& form = *F.FConsoleOutputForm;
  if (TRunStatusModel* table = Table()) table->SetInfoLine(entry, form.InfoLinesAdded());
  form.AddInfoLine(ProcessingHeader(job.Source));
  for (const std::string& line : held.Info) form.AddInfoLine(line);
  if (!held.Error.empty() || !note.empty()) MarkErrorBlock(entry);
  for (const std::string& line : held.Error)
    AddErrorOutput(form, job.Source, job.CommandLine, F.FLastErrorFile, line, true);
  if (!note.empty()) AddErrorOutput(form, job.Source, job.CommandLine, F.FLastErrorFile, note, true);
  form.Flush();
}

void TMainForm::TBatchRun::ProgressChanged(const TRunProgressInfo& progress) {
  if (FJobsRan) UpdateRunProgress(progress);
}

// What became of each file: the converted and skipped ones leave the list,
// the failed and cancelled ones stay, selected, so that Start tries exactly
// those again. Entries added during the run were never looked at and stay
// as they are.
void TMainForm::TBatchRun::RunEnded(const TRunEnd& end) {
  FProgressTimer.reset();
  if (end.DryRun) {
    // A dry run that was cancelled leaves everything as it was.
    if (!end.Complete) return;
    FControls->HideCancel();
    F.SetStatusText(0, "");
    QApplication::processEvents();
    FControls->RestoreCursor();
    // Every entry the run went through leaves the list.
    F.RemoveFileListEntries(end.Entries);
    return;
  }
  FControls->HideCancel();
  ShowRunProgress(false);
  FControls->RestoreCursor();

  std::vector<std::string> leaving;
  std::vector<std::string> staying;
  for (std::size_t i = 0; i < end.Entries.size(); ++i) {
    const bool stays = end.States[i] == TFileState::Failed || end.States[i] == TFileState::Cancelled;
    (stays ? staying : leaving).push_back(end.Entries[i]);
  }
  F.RemoveFileListEntries(leaving);
  F.SelectFileListEntries(staying);

  F.SetStatusText(0, end.Summary);
  if (F.FCaptureOutput && F.FConsoleOutputForm != nullptr) {
    F.FConsoleOutputForm->AddInfoLine(end.Summary);
    F.FConsoleOutputForm->Flush();
  }
  if (!end.NameFailures) return;
  F.FServices.MessageBoxes->Show(TMessageKind::WarningOk,
                                 FailedFilesText(F.FMsgFailedFilesBox, F.FMsgMoreFailedFiles, end.Failed));
}

void TMainForm::TBatchRun::WaitForEvents() { QApplication::processEvents(QEventLoop::WaitForMoreEvents); }

bool TMainForm::TBatchRun::CancelRequested() { return F.FCancelRequested; }

bool TMainForm::TBatchRun::CloseRequested() { return F.FClosing; }

void TMainForm::TBatchRun::MarkErrorBlock(std::size_t entry) {
  if (TRunStatusModel* table = Table()) table->SetErrorLine(entry, F.FConsoleOutputForm->ErrorLinesAdded());
}

void TMainForm::TBatchRun::ShowRunProgress(bool visible) {
  F.RunProgressBar->setVisible(visible);
  F.RunProgressLabel->setVisible(visible);
  if (!visible) {
    F.RunProgressBar->reset();
    F.RunProgressLabel->clear();
  }
}

void TMainForm::TBatchRun::UpdateRunProgress(const TRunProgressInfo& progress) {
  const int value = static_cast<int>(std::lround(progress.Fraction * kRunProgressSteps));
  if (F.RunProgressBar->value() != value) F.RunProgressBar->setValue(value);
  std::string text =
      Fill(Fill(F.FMsgProgressCount, std::to_string(progress.Started)), std::to_string(progress.Files), "%2");
  if (progress.TimeLeft) text += ", " + Fill(F.FMsgProgressTimeLeft, ClockText(*progress.TimeLeft));
  const QString shown = QString::fromStdString(text);
  if (F.RunProgressLabel->text() != shown) F.RunProgressLabel->setText(shown);
}

TRunTexts TMainForm::RunTexts() const {
  TRunTexts texts;
  texts.NoTempFileFolder = FMsgNoTmpFileName;
  texts.InvalidAttenuation = FMsgInvalidAttenuation;
  texts.NoFiles = FMsgNoFilesSelected;
  texts.CreateFolderQuery = FMsgCreateNewDirQuery;
  texts.OutputExistsReason = FMsgOutputExistsReason;
  texts.ClashQuery = FMsgClashQuery;
  texts.ClashSkipReason = FMsgClashSkipReason;
  texts.Summary = FMsgSummary;
  return texts;
}

void TMainForm::StartButtonClick() {
  // After Cancel the Start button is back while the last converter still
  // runs and this run still waits for it. A second run then would interleave
  // with the first, so the click is ignored.
  if (FRunActive) return;
  FRunActive = true;
  struct TRunActiveReset {
    bool& Flag;
    ~TRunActiveReset() { Flag = false; }
  } runActiveReset{FRunActive};

  TRunOptions options;
  options.AppDir = FServices.AppDir;
  options.DataDir = FServices.DataDir;
  options.DryRun = FDebugMode;
  options.Overwrite = TOverwritePolicy::Ask;
  options.Texts = RunTexts();
  options.JournalFolder = FServices.DataDir + "log" + platform::PathDelim;
  TBatchRun view(*this);
  TRun run(*FServices.Queue, view, RunSettings(), std::move(options));
  view.SetRun(&run);
  run.Execute(FileListSources());
}

void TMainForm::CancelButtonClick() {
  FCancelRequested = true;
  CancelButton->setVisible(false);
}

}  // namespace ratemill
