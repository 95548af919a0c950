#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "arguments/ConverterArguments.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchJob.h"
#include "batch/BatchPlan.h"
#include "batch/RunOverview.h"
#include "platform/MainThreadQueue.h"
#include "settings/RunSettings.h"

namespace ratemill {

// What the run does with an output that existed before the run (two files
// of one run never write one output: the plan settles them first).
enum class TOverwritePolicy {
  Ask,        // the view is asked, file by file, before the first converter starts
  Skip,       // never replaced: the file is skipped with `TRunTexts::OutputExistsReason`
  Overwrite,  // always replaced
};

// Why a run ended before its first converter started, or why a converter
// could not start. The view shows `text`, which the run composed from
// `TRunTexts`.
enum class TRunProblem {
  NoTempFileFolder,    // the temporary file's folder is missing
  InvalidAttenuation,  // the attenuation is no number
  NoFiles,             // nothing to convert
  MissingConverter,    // the converter is in neither folder
  CannotStart,         // a converter could not be started; nothing more starts
};

// Every text the run hands to its view, so that a front end with another
// language hands in its own. "%1", "%2", "%3" stand for the values named.
// The defaults are the German texts built into the program.
struct TRunTexts {
  std::string NoTempFileFolder =
      "Sie haben keinen Dateinamen für den Parameter TmpFile angegeben. Bitte wählen Sie einen Pfad.";
  std::string InvalidAttenuation =
      "Ungültiger Wert im Feld „Abschwächer“: bitte eine Zahl in dB eingeben, zum Beispiel 0 oder 1.5.";
  std::string NoFiles = "Achtung! Keine Dateien ausgewählt!";
  std::string MissingConverter = "Fehler! Datei ssrc.exe nicht im Programmverzeichnis vorhanden!";
  // %1 or, as in the catalogue's texts, %s: the folder.
  std::string CreateFolderQuery = "Das Verzeichnis %s existiert nicht. Soll es erzeugt werden?";
  // %1: the output.
  std::string OverwriteQuery = "Zieldatei %1 bereits vorhanden. Überschreiben?";
  // The reason of a file skipped because its output exists.
  std::string OutputExistsReason = "Zieldatei vorhanden";
  // The question about sources of one output; the view adds the outputs
  // and their sources.
  std::string ClashQuery =
      "Mehrere Dateien dieses Laufs würden dieselbe Zieldatei schreiben. Ja: die späteren Zieldateien nummerieren, "
      "etwa „Name (2).wav“. Nein: die späteren Dateien überspringen.";
  // The reason of a later source of one output that is skipped.
  std::string ClashSkipReason = "Zieldatei schon von einer früheren Datei";
  // %1: the program, %2: the source, %3: the system's reason.
  std::string CannotStart = "Das Programm %1 kann nicht gestartet werden.\nDatei: %2\n%3";
  TSummaryTexts Summary;
};

namespace platform {
class TIniFile;
}

// The run's texts from a language file (`LanguageFileName`), as the window
// shows them; a text the file lacks keeps its built-in default. The fixed
// texts the window does not translate stay as they are.
TRunTexts ReadRunTexts(const platform::TIniFile& languageFile);

// How one run is carried out, beside what it converts (`TRunSettings`).
struct TRunOptions {
  // The program's folder and the data folder, each ending with a delimiter:
  // the converter is looked for in the first, then in the second, and the
  // old batch way's script is written into the second.
  std::string AppDir;
  std::string DataDir;
  TOverwritePolicy Overwrite = TOverwritePolicy::Ask;
  // Nothing is converted: each converter call is handed to the view
  // (`DryRunCall`), one file at a time.
  bool DryRun = false;
  // The converters' lines reach the view (`FileOutput`, `FileErrorOutput`,
  // or held per file with several converters). Off: they are only followed
  // for the progress.
  bool KeepLines = true;
  TRunTexts Texts;
  // Ours, for the hidden names of temporary outputs; 0: the current process.
  std::uint32_t ProcessId = 0;
  // Where the run keeps its journal (`TRunJournal`), ending with a
  // delimiter; empty: no journal. A dry run keeps none.
  std::string JournalFolder;
  // The outputs that earlier runs of the same list name, when a front end
  // converts a long list in parts (`TPlanOptions::EarlierOutputs`). Null: none.
  const std::unordered_set<std::string>* EarlierOutputs = nullptr;
};

// Why a file was skipped.
enum class TSkipCause {
  None,
  NotConvertible,  // no regular file, or one the converter cannot convert (`TPlannedEntry::SkipReason`)
  OutputExists,    // the output exists and is not to be replaced, or is kept whole (`SkipExisting`)
  Clash,           // an earlier source of the run writes the same output
};

// What became of one file of the run, handed over when it ends.
struct TFileOutcome {
  // The file's place in the list of sources the run was given.
  std::size_t Entry = 0;
  std::string Source;
  std::string Output;
  TFileState State = TFileState::Waiting;
  TSkipCause SkipCause = TSkipCause::None;
  // Failed, skipped or cancelled: why. Done: empty, or the warning.
  std::string Reason;
  bool Warning = false;
  // A converter ran for it (its exit code and signal mean something).
  bool Ran = false;
  std::uint32_t ExitCode = 0;
  int Signal = 0;
  // From the converter's start to its end; 0 for a file that never started.
  double Seconds = 0;
  // Rate, bits and channels read back from the written output.
  std::optional<TWavFormat> Format;
  // The output's peak in dBFS (minus infinity for silence) and its samples
  // at full scale; a floating-point source's own peak and what was done
  // about it; the source's chunks carried, dropped and copied unknown (see
  // `TJobResult`).
  std::optional<double> PeakDbfs;
  std::uint64_t ClippedSamples = 0;
  std::optional<double> SourcePeakDbfs;
  std::uint64_t SourceClippedSamples = 0;
  double AddedAttenuationDb = 0.0;
  std::vector<std::string> CarriedChunks;
  std::vector<std::string> DroppedChunks;
  std::vector<std::string> UnknownChunks;
};

// The lines a converter wrote for one file.
struct TFileLines {
  std::vector<std::string> Info;
  std::vector<std::string> Error;
};

// Where the run stands while it converts.
struct TRunProgressInfo {
  std::size_t Files = 0;    // files handed to converters
  std::size_t Started = 0;  // of those, started (or failed to start)
  std::size_t Ended = 0;
  double Fraction = 0;  // 0 to 1, by the files' audio data sizes
  std::optional<std::chrono::seconds> TimeLeft;
  // The entries whose converters run now, oldest first.
  std::vector<std::size_t> Running;
  // How many converters run at once: with one, lines are handed over as
  // they arrive; with more, per file when it ends.
  int Converters = 1;
};

// How the run ended, handed to the view once at its end.
struct TRunEnd {
  // The run went through every file: not cancelled, not closed, and every
  // converter started. A dry run that was cancelled is not complete.
  bool Complete = false;
  bool DryRun = false;
  // The view asked for a close during the run.
  bool Closed = false;
  // A converter could not be started (its box was shown already).
  bool StartFailed = false;
  // The sources the run was given and where each ended, in list order.
  std::vector<std::string> Entries;
  std::vector<TFileState> States;
  TRunCounts Counts;
  // `RunSummary` of the counts; empty for a dry run.
  std::string Summary;
  // The sources that failed, in list order.
  std::vector<std::string> Failed;
  // True when the failed files are worth naming in a warning: not only the
  // one whose converter could not start (that had its own box), and not
  // while the program closes.
  bool NameFailures = false;
};

// What a run tells its front end and asks it. Everything is called on the
// thread that called `TRun::Execute`, between the view's waits.
class IRunView {
 public:
  virtual ~IRunView() = default;

  // A check failed or a converter could not start; `text` says it.
  virtual void Problem(TRunProblem problem, const std::string& text) = 0;
  // The first checks passed: the run now owns the front end (clears and
  // shows what shows the converters' lines; offers a way to cancel).
  virtual void RunOpened(bool captureOutput) = 0;
  // The converter was found; the settings are being turned into arguments.
  virtual void CheckingParameters() = 0;
  // The output folder as the run uses it, with a trailing delimiter; called
  // only when that differs from what the settings held.
  virtual void OutputFolderSettled(const std::string& folder) = 0;
  // True: the missing output folder is to be created. False ends the run.
  virtual bool AskCreateFolder(const std::string& folder, const std::string& text) = 0;
  // Only under `TOverwritePolicy::Ask`. True replaces the output.
  virtual bool AskOverwrite(std::size_t entry, const std::string& output, const std::string& text) = 0;
  // Sources of the plan would write one output (`clashes`, each naming
  // plan entries); asked once, before any other question. A front end that
  // asks nobody numbers the later outputs, and says so where it reports
  // each file's output.
  virtual TClashChoice AskClashes(const std::vector<TOutputClash>& clashes, const std::vector<TPlannedEntry>& plan,
                                  const std::string& text);

  // The plan is made; `plan` holds one entry per source, in list order.
  virtual void Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>& plan) = 0;
  // A remark about a file before it is converted (its header could not be
  // read for the output's name), as one line of its error output.
  virtual void FileNote(std::size_t entry, const std::string& text) = 0;

  // Dry run: file `entry` comes next. The view may handle pending events.
  virtual void DryRunStarting(std::size_t entry, const std::string& source) = 0;
  // Dry run: what would be called for the file.
  virtual void DryRunCall(std::size_t entry, const std::string& call) = 0;

  // The converting part begins (not for a dry run).
  virtual void ConvertingStarted(const TRunProgressInfo& progress) = 0;
  // Just before the converter of file `entry` starts.
  virtual void FileStarting(std::size_t entry, const TBatchJob& job) = 0;
  // A line of the file's standard output or error output, as it arrives:
  // only with one converter at a time and `KeepLines`.
  virtual void FileOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) = 0;
  virtual void FileErrorOutput(std::size_t entry, const std::string& s, bool startsOnNewLine) = 0;
  // The file's progress changed (0 to 100).
  virtual void FileProgress(std::size_t entry, int percent) = 0;
  // The file ended, whichever way (also a file skipped before the run, or
  // one never started when the run ends). With several converters and
  // `KeepLines`, `held` holds the lines the converter wrote; else it is empty.
  virtual void FileEnded(const TFileOutcome& outcome, const TFileLines& held) = 0;
  virtual void ProgressChanged(const TRunProgressInfo& progress) = 0;
  // Once, at the end of a run that got past its checks and questions (a
  // close while the questions are asked ends the run without it).
  virtual void RunEnded(const TRunEnd& end) = 0;

  // Waits until something happens (a converter's notice, a user's action)
  // and handles it; the run's notices are handed over in here.
  virtual void WaitForEvents() = 0;
  // No further converter starts; running ones end as they would.
  virtual bool CancelRequested() = 0;
  // The front end closes: running converters are stopped and their
  // temporary outputs removed; the run ends as soon as they are gone.
  virtual bool CloseRequested() = 0;
};

// One run from its checks to its end, free of any toolkit: the window and
// the command line both drive their runs through it.
//
//   TRun run(queue, view, settings, options);
//   run.Execute(sources);
//
// `queue` is the main-thread queue the view's `WaitForEvents` serves.
class TRun {
 public:
  TRun(platform::IMainThreadQueue& queue, IRunView& view, TRunSettings settings, TRunOptions options);
  ~TRun();
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;

  // Checks, plans, asks, converts and concludes. False when the run ended in
  // its checks (the view had its `Problem` or declined the folder), else the
  // end's `Complete`.
  bool Execute(const std::vector<std::string>& sources);
  // The same with the folder each source was added under, from which a
  // mirrored output tree starts (`TOutputLayout::Mirror`).
  bool Execute(const std::vector<TSourceEntry>& sources);

  // Where the run stands; the view may ask at any time, such as once a
  // second to move the time left on.
  TRunProgressInfo Progress() const;

  // The converters' name and option fragments of this run (set by the checks).
  const TArgumentFragments& Fragments() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace ratemill
