#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/Run.h"
#include "frontend/MainForm.h"

class QPushButton;
class QTimer;

namespace ratemill {

class TConsoleOutputForm;
class TRunStatusModel;

// Adds one line of a converter's standard error to the error pane, headed by
// the file's name and command line when the pane's last error lines belong
// to another file. `lastErrorFile` names that file and is updated.
void AddErrorOutput(TConsoleOutputForm& form, const std::string& file, const std::string& commandLine,
                    std::string& lastErrorFile, const std::string& s, bool startsOnNewLine);

// The Cancel button and the busy cursor of one run. Whichever way the run
// ends, an error included, both are back to normal when this goes.
class TRunControls {
 public:
  explicit TRunControls(QPushButton& cancelButton);
  ~TRunControls();
  TRunControls(const TRunControls&) = delete;
  TRunControls& operator=(const TRunControls&) = delete;

  void HideCancel();
  void SetBusyCursor();
  void RestoreCursor();

 private:
  QPushButton& FCancelButton;
  bool FBusy = false;
};

// The text of the warning box that names the files of a run that failed: the
// first `kNamedFailures` of them, then "%1 more" (`more`) for the rest.
inline constexpr std::size_t kNamedFailures = 5;
std::string FailedFilesText(const std::string& heading, const std::string& more,
                            const std::vector<std::string>& failed);

// The main window as the front end of one run (`TRun`, src/batch/Run.h):
// it shows the run's questions and messages in boxes, each file's state in
// the console window's status table, the converters' lines in its panes,
// the run's progress in the status bar, and at the end the summary and what
// stays in the file list.
class TMainForm::TBatchRun : public IRunView {
 public:
  explicit TBatchRun(TMainForm& form);
  ~TBatchRun() override;
  TBatchRun(const TBatchRun&) = delete;
  TBatchRun& operator=(const TBatchRun&) = delete;

  // The run this view shows; asked once a second for the time left.
  void SetRun(const TRun* run) { FRun = run; }

  void Problem(TRunProblem problem, const std::string& text) override;
  void RunOpened(bool captureOutput) override;
  void CheckingParameters() override;
  void OutputFolderSettled(const std::string& folder) override;
  bool AskCreateFolder(const std::string& folder, const std::string& text) override;
  bool AskOverwrite(std::size_t entry, const std::string& output, const std::string& text) override;
  void Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>& plan) override;
  void FileNote(std::size_t entry, const std::string& text) override;
  void DryRunStarting(std::size_t entry, const std::string& source) override;
  void DryRunCall(std::size_t entry, const std::string& call) override;
  void ConvertingStarted(const TRunProgressInfo& progress) override;
  void FileStarting(std::size_t entry, const TBatchJob& job) override;
  void FileOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) override;
  void FileErrorOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) override;
  void FileProgress(std::size_t entry, int percent) override;
  void FileEnded(const TFileOutcome& outcome, const TFileLines& held) override;
  void ProgressChanged(const TRunProgressInfo& progress) override;
  void RunEnded(const TRunEnd& end) override;
  void WaitForEvents() override;
  bool CancelRequested() override;
  bool CloseRequested() override;

 private:
  bool Live() const { return FConverters <= 1; }
  // The console window's status table, when there is one.
  TRunStatusModel* Table() const;
  // Marks where the file's lines begin in the error pane, before they are added.
  void MarkErrorBlock(std::size_t entry);
  void FlushBlock(const TFileOutcome& outcome, const TFileLines& held, const std::string& note);
  void ShowRunProgress(bool visible);
  void UpdateRunProgress(const TRunProgressInfo& progress);

  TMainForm& F;
  const TRun* FRun = nullptr;
  std::optional<TRunControls> FControls;
  // The job of each plan entry once its converter starts: its error lines
  // are headed with its command line.
  std::vector<TBatchJob> FJobs;
  int FConverters = 1;
  // Moves the time left on while no converter says anything.
  std::unique_ptr<QTimer> FProgressTimer;
  bool FJobsRan = false;
  // The status table holds one row per plan entry of this run.
  bool FTableRows = false;
};

}  // namespace ratemill
