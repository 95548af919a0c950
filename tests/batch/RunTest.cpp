// Whole runs of the toolkit-free run with a scripted front end and the
// converter stand-in as ssrc.exe in a program folder of the test's own: what
// the front end is told and asked, and what is left on disk.
#include "batch/Run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "WavFixture.h"
#include "batch/RunJournal.h"
#include "i18n/TextCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/PlainMainThreadQueue.h"
#include "settings/RunSettingsFile.h"

namespace ratemill {
namespace {

const std::string kConverter = RATEMILL_TEST_CONVERTER;
constexpr bool kEndsBySignal = RATEMILL_TEST_ENDS_BY_SIGNAL;

// Turns a state into the lowercase word used in "end N state" events, so that whole event
// sequences compare as plain strings; "?" covers any value outside the listed states.
std::string Name(TFileState state) {
  switch (state) {
    case TFileState::Waiting: return "waiting";
    case TFileState::Running: return "running";
    case TFileState::Done: return "done";
    case TFileState::Failed: return "failed";
    case TFileState::Skipped: return "skipped";
    case TFileState::Cancelled: return "cancelled";
  }
  return "?";
}

// A front end whose answers are scripted and which notes what it is told,
// waiting on the plain main-thread queue as the command line does.
class TScriptedView : public IRunView {
 public:
  // The view holds only a pointer to the queue that WaitForEvents blocks on, so the queue must
  // outlive it; the fixture declares Queue before View for this reason.
  explicit TScriptedView(platform::TPlainMainThreadQueue& queue) : FQueue(&queue) {}

  // Both the problem kind and its text are kept: tests compare Problems as enums, and the text
  // lands in the event log in order with everything else.
  void Problem(TRunProblem problem, const std::string& text) override {
    Problems.push_back(problem);
    Events.push_back("problem " + text);
  }
  void RunOpened(bool captureOutput) override { Events.push_back(captureOutput ? "opened capture" : "opened"); }
  void CheckingParameters() override { Events.push_back("checking"); }
  void OutputFolderSettled(const std::string& folder) override { Events.push_back("folder " + folder); }
  // Returns the CreateFolder flag, which starts false, so a missing output folder is refused
  // unless a test answers yes.
  bool AskCreateFolder(const std::string&, const std::string& text) override {
    Events.push_back("ask " + text);
    return CreateFolder;
  }
  // Answers come off OverwriteAnswers from the front, one per question, and an empty list answers
  // no. With {true}, the first question gets yes and any later one gets no.
  bool AskOverwrite(std::size_t entry, const std::string&, const std::string& text) override {
    Events.push_back("ask " + std::to_string(entry) + " " + text);
    const bool yes = !OverwriteAnswers.empty() && OverwriteAnswers.front();
    if (!OverwriteAnswers.empty()) OverwriteAnswers.erase(OverwriteAnswers.begin());
    return yes;
  }
  void Planned(const std::vector<std::string>& entries, const std::vector<TPlannedEntry>&) override {
    Events.push_back("planned " + std::to_string(entries.size()));
  }
  void FileNote(std::size_t entry, const std::string& text) override {
    Events.push_back("note " + std::to_string(entry) + " " + text);
  }
  void DryRunStarting(std::size_t entry, const std::string&) override {
    Events.push_back("dry " + std::to_string(entry));
  }
  // Calls are not logged as events but kept per entry; a second call for the same entry would
  // replace the first.
  void DryRunCall(std::size_t entry, const std::string& call) override { Calls[entry] = call; }
  void ConvertingStarted(const TRunProgressInfo& progress) override {
    Events.push_back("converting " + std::to_string(progress.Files) + " by " + std::to_string(progress.Converters));
  }
  // The OnStarting hook fires inside this report, so a test can set Cancel or Close at the exact
  // moment a given file starts.
  void FileStarting(std::size_t entry, const TBatchJob&) override {
    Events.push_back("start " + std::to_string(entry));
    if (OnStarting) OnStarting(entry);
  }
  void FileOutput(std::size_t entry, const std::string& s, bool) override { LiveInfo[entry].push_back(s); }
  void FileErrorOutput(std::size_t entry, const std::string& s, bool) override { LiveError[entry].push_back(s); }
  // The percent is stored before OnProgress runs. The hook in the several-converters test reads
  // LastProgress, so it relies on a ProgressChanged report having come before the first
  // FileProgress.
  void FileProgress(std::size_t entry, int percent) override {
    Percents[entry].push_back(percent);
    if (OnProgress) OnProgress(entry, percent);
  }
  // Outcome and held lines are stored by entry, so each file's end can be checked by index
  // regardless of the order in which files ended.
  void FileEnded(const TFileOutcome& outcome, const TFileLines& held) override {
    Events.push_back("end " + std::to_string(outcome.Entry) + " " + Name(outcome.State));
    Outcomes[outcome.Entry] = outcome;
    Held[outcome.Entry] = held;
  }
  void ProgressChanged(const TRunProgressInfo& progress) override { LastProgress = progress; }
  void RunEnded(const TRunEnd& end) override {
    Events.push_back("ended");
    End = end;
  }
  // Cancel and Close are read only through these two calls, so a flag set from a hook takes effect
  // the next time the run polls.
  void WaitForEvents() override { FQueue->WaitAndProcess(); }
  bool CancelRequested() override { return Cancel; }
  bool CloseRequested() override { return Close; }

  // Every report in arrival order, as short strings; several tests compare this log exactly or
  // search it for one event.
  std::vector<std::string> Events;
  std::vector<TRunProblem> Problems;
  std::vector<bool> OverwriteAnswers;
  bool CreateFolder = false;
  bool Cancel = false;
  bool Close = false;
  std::map<std::size_t, std::string> Calls;
  std::map<std::size_t, std::vector<std::string>> LiveInfo, LiveError;
  std::map<std::size_t, std::vector<int>> Percents;
  std::map<std::size_t, TFileOutcome> Outcomes;
  std::map<std::size_t, TFileLines> Held;
  // Stays empty until the first ProgressChanged, and after that holds only the latest report.
  std::optional<TRunProgressInfo> LastProgress;
  std::optional<TRunEnd> End;
  std::function<void(std::size_t)> OnStarting;
  std::function<void(std::size_t, int)> OnProgress;

 private:
  platform::TPlainMainThreadQueue* FQueue;
};

// Fixture giving each test its own program, source and output folders, a scripted view and
// settings for 48000 Hz, 24 bits and one converter.
class Run : public ::testing::Test {
 public:
  Run() {
    std::filesystem::copy_file(kConverter, App / "ssrc.exe");
    for (const char* name : {"RATEMILL_TC_SLEEP_MS", "RATEMILL_TC_EXIT_CODE", "RATEMILL_TC_OUTPUT",
                             "RATEMILL_TC_SIGNAL", "RATEMILL_TC_MATCH", "RATEMILL_TC_TIMES", "RATEMILL_TC_IGNORE_TERM",
                             "RATEMILL_TC_STDERR_LINES", "RATEMILL_TC_FAIL_AT", "RATEMILL_TC_WRITE_RATE",
                             "RATEMILL_TC_WRITE_BITS", "RATEMILL_TC_RULES", "RATEMILL_TC_FLOOD_BYTES"}) {
      Env.Unset(name);
    }
    Env.Set("RATEMILL_TC_PROGRESS_STEPS", "4");
    Env.Set("RATEMILL_TC_RECORD", Record());
    Settings.SampleRate = 48000;
    Settings.Bits = 24;
    Settings.OutputFolder = Outputs.Path();
    Settings.ConcurrentJobs = 1;
    Options.AppDir = App.Path();
    Options.DataDir = App.Path();
  }

  // Writes a 16-bit stereo WAV at the given rate and returns its path; calling it again with the
  // same name rewrites the file.
  std::string Source(const std::string& name, std::uint32_t rate = 44100) {
    const std::string path = Sources / name;
    test::WriteWav(path, rate, 16, 2, 10000);
    return path;
  }
  // Expected output name from the fixed 48000 Hz / 24-bit settings; for example, "a" gives
  // Outputs/a_48-24.wav.
  std::string Output(const std::string& stem) const { return Outputs / (stem + "_48-24.wav"); }
  std::string Record() const { return App / "calls.txt"; }
  // How many converters were started.
  std::size_t ConverterCalls() const {
    if (!std::filesystem::exists(Record())) return 0;
    const std::string text = test::ReadFile(Record());
    std::size_t calls = 0;
    for (std::size_t at = 0; (at = text.find("\n\n", at)) != std::string::npos; at += 2) ++calls;
    return calls;
  }
  // Lists only the top level of the output folder, sorted so comparisons do not depend on
  // directory order.
  std::vector<std::string> OutputFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Outputs.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // A fresh TRun per call picks up whatever Settings and Options the test changed just before;
  // View and Queue carry over between calls.
  bool Execute(const std::vector<std::string>& sources) {
    TRun run(Queue, View, Settings, Options);
    return run.Execute(sources);
  }

  test::TScopedEnvironment Env;
  test::TTempDir App, Sources, Outputs;
  platform::TPlainMainThreadQueue Queue;
  // Initialized from Queue, which must therefore be declared above it.
  TScriptedView View{Queue};
  TRunSettings Settings;
  TRunOptions Options;
};

TEST_F(Run, ConvertsEveryFileAndHandsOverEachOutcome) {
  const std::vector<std::string> sources{Source("a.wav"), Source("b.wav", 22050), Source("c.wav", 96000)};
  // The run is expected to put the delimiter back, as the "folder" event below shows.
  Settings.OutputFolder.pop_back();  // without its trailing delimiter

  EXPECT_TRUE(Execute(sources));

  // With one converter, each file ends before the next starts, so the whole sequence is fixed.
  EXPECT_EQ(View.Events, (std::vector<std::string>{"opened capture", "checking", "folder " + Outputs.Path(),
                                                   "planned 3", "converting 3 by 1", "start 0", "end 0 done", "start 1",
                                                   "end 1 done", "start 2", "end 2 done", "ended"}));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    const TFileOutcome& outcome = View.Outcomes.at(i);
    EXPECT_EQ(outcome.Entry, i);
    EXPECT_EQ(outcome.Source, sources[i]);
    // 'a' + i gives the stems "a", "b" and "c" in source order.
    EXPECT_EQ(outcome.Output, Output(std::string(1, static_cast<char>('a' + i))));
    EXPECT_TRUE(outcome.Ran);
    EXPECT_EQ(outcome.ExitCode, 0u);
    EXPECT_EQ(outcome.Signal, 0);
    EXPECT_TRUE(outcome.Reason.empty()) << outcome.Reason;
    EXPECT_GT(outcome.Seconds, 0.0);
    ASSERT_TRUE(outcome.Format.has_value());
    EXPECT_EQ(outcome.Format->SampleRate, 48000);
    EXPECT_EQ(outcome.Format->BitsPerSample, 24);
    EXPECT_EQ(outcome.Format->Channels, 2);
    const auto written = test::ReadWavFormat(outcome.Output);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->Rate, 48000u);
    // One converter: the lines came as they arrived, nothing was held.
    EXPECT_FALSE(View.LiveInfo[i].empty());
    EXPECT_TRUE(View.Held[i].Info.empty());
    EXPECT_EQ(View.Percents[i].back(), 100);
  }
  ASSERT_TRUE(View.End.has_value());
  EXPECT_TRUE(View.End->Complete);
  // rfind at position 0 tests that the summary begins with this text.
  EXPECT_EQ(View.End->Summary.rfind("3 Dateien: 3 konvertiert", 0), 0u) << View.End->Summary;
  EXPECT_EQ(View.End->States, std::vector<TFileState>(3, TFileState::Done));
  EXPECT_FALSE(View.End->NameFailures);
  ASSERT_TRUE(View.LastProgress.has_value());
  EXPECT_EQ(View.LastProgress->Ended, 3u);
  EXPECT_DOUBLE_EQ(View.LastProgress->Fraction, 1.0);
  EXPECT_TRUE(View.LastProgress->Running.empty());
  EXPECT_EQ(OutputFolderNames(), (std::vector<std::string>{"a_48-24.wav", "b_48-24.wav", "c_48-24.wav"}));
}

// With several converters a file's lines are held and handed over when it
// ends; a front end that wants no lines gets none either way.
TEST_F(Run, SeveralConvertersHandOverEachFilesLinesWhenItEnds) {
  // Runs twice in one fixture. The view is reset and the output folder emptied each time, so the
  // second pass meets none of the first pass's outputs and no overwrite policy applies.
  for (const bool keepLines : {true, false}) {
    SCOPED_TRACE(keepLines);
    View = TScriptedView(Queue);
    Settings.ConcurrentJobs = 3;
    Options.KeepLines = keepLines;
    Env.Set("RATEMILL_TC_STDERR_LINES", "a warning");
    std::filesystem::remove_all(Outputs.Path());
    std::filesystem::create_directories(Outputs.Path());
    const std::vector<std::string> sources{Source("a.wav"), Source("b.wav"), Source("c.wav")};
    std::size_t mostRunning = 0;
    // Keeps the largest number of running files seen at any progress report.
    View.OnProgress = [&](std::size_t, int) { mostRunning = std::max(mostRunning, View.LastProgress->Running.size()); };

    EXPECT_TRUE(Execute(sources));

    // Only searched for, since with three converters the start and end events can interleave in
    // any order.
    EXPECT_NE(std::find(View.Events.begin(), View.Events.end(), "converting 3 by 3"), View.Events.end());
    EXPECT_TRUE(View.LiveInfo.empty());
    EXPECT_TRUE(View.LiveError.empty());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      const TFileLines& held = View.Held.at(i);
      // Kept lines are expected to name the file's source path; with KeepLines off, none arrive at
      // all.
      const bool namesSource = std::any_of(held.Info.begin(), held.Info.end(), [&](const std::string& line) {
        return line.find(sources[i]) != std::string::npos;
      });
      EXPECT_EQ(namesSource, keepLines) << i;
      EXPECT_EQ(!held.Error.empty() && held.Error.front() == "a warning", keepLines) << i;
      // Done, but with a warning: the converter wrote to its error output.
      EXPECT_EQ(View.Outcomes.at(i).State, TFileState::Done);
      EXPECT_TRUE(View.Outcomes.at(i).Warning);
    }
    EXPECT_GE(mostRunning, 1u);
  }
}

TEST_F(Run, ExistingOutputsFollowThePolicy) {
  // Each row gives a policy, the scripted answers, whether b's question must appear and whether
  // b's old output must be replaced.
  const struct {
    const char* Name;
    TOverwritePolicy Policy;
    std::vector<bool> Answers;
    bool Asked;
    bool Replaced;
  } cases[] = {
      {"asked, yes replaces", TOverwritePolicy::Ask, {true}, true, true},
      {"asked, no keeps", TOverwritePolicy::Ask, {false}, true, false},
      {"never asked, skipped", TOverwritePolicy::Skip, {}, false, false},
      {"never asked, replaced", TOverwritePolicy::Overwrite, {}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    View = TScriptedView(Queue);
    View.OverwriteAnswers = c.Answers;
    Options.Overwrite = c.Policy;
    // Each row starts with no record and no output for a, so the counts and files left over from
    // the previous row do not carry into this one.
    std::filesystem::remove(Record());
    const std::vector<std::string> sources{Source("a.wav"), Source("b.wav")};
    test::WriteFile(Output("b"), "an older output");
    std::filesystem::remove(Output("a"));

    Execute(sources);

    // The question for entry 1, carrying b's output path, in the run's built-in wording.
    const std::string question = "ask 1 Zieldatei " + Output("b") + " bereits vorhanden. Überschreiben?";
    const auto asked = std::find(View.Events.begin(), View.Events.end(), question);
    EXPECT_EQ(asked != View.Events.end(), c.Asked);
    // Every question comes before the first converter starts.
    if (asked != View.Events.end()) {
      // Iterator order stands for event order; if "start 0" were missing, end() would still lie
      // after the question.
      EXPECT_LT(asked, std::find(View.Events.begin(), View.Events.end(), "start 0"));
    }
    EXPECT_EQ(View.Outcomes.at(0).State, TFileState::Done);
    const TFileOutcome& b = View.Outcomes.at(1);
    EXPECT_EQ(b.State, c.Replaced ? TFileState::Done : TFileState::Skipped);
    EXPECT_EQ(b.SkipCause, c.Replaced ? TSkipCause::None : TSkipCause::OutputExists);
    EXPECT_EQ(b.Reason, c.Replaced ? "" : "Zieldatei vorhanden");
    EXPECT_EQ(test::ReadFile(Output("b")) == "an older output", !c.Replaced);
    // Two starts when b is replaced, one when only a converts.
    EXPECT_EQ(ConverterCalls(), c.Replaced ? 2u : 1u);
    EXPECT_TRUE(View.End->Complete);
  }
}

TEST_F(Run, DryRunHandsOverEachCallAndStartsNothing) {
  // The third source is the source folder itself, which cannot be converted; b already has an
  // output and the policy skips it.
  const std::vector<std::string> sources{Source("a.wav"), Source("b.wav"), Sources.Path()};
  test::WriteFile(Output("b"), "an older output");
  Options.DryRun = true;
  Options.Overwrite = TOverwritePolicy::Skip;
  Settings.ConcurrentJobs = 4;

  EXPECT_TRUE(Execute(sources));

  EXPECT_EQ(ConverterCalls(), 0u);
  // Only entry 0 gets a call: the rate and bits from the settings, dither 2, then the quoted
  // source and output.
  EXPECT_EQ(View.Calls, (std::map<std::size_t, std::string>{{0, "ssrc.exe --rate 48000 --bits 24 --dither 2 \"" +
                                                                    sources[0] + "\" \"" + Output("a") + "\""}}));
  EXPECT_EQ(View.Outcomes.at(1).SkipCause, TSkipCause::OutputExists);
  EXPECT_EQ(View.Outcomes.at(2).SkipCause, TSkipCause::NotConvertible);
  // No converting event with these numbers appears in a dry run.
  EXPECT_EQ(std::count(View.Events.begin(), View.Events.end(), "converting 3 by 1"), 0);
  ASSERT_TRUE(View.End.has_value());
  EXPECT_TRUE(View.End->DryRun);
  EXPECT_TRUE(View.End->Complete);
  EXPECT_TRUE(View.End->Summary.empty());
  // Only the output written beforehand is there; a dry run writes nothing.
  EXPECT_EQ(OutputFolderNames(), std::vector<std::string>{"b_48-24.wav"});
}

TEST_F(Run, AFailingFileIsNamedAndTheOthersConvert) {
  // The rule applies only to b.wav, so a and c convert normally around it.
  Env.Set("RATEMILL_TC_RULES", "b.wav:FAIL_AT=50");
  const std::vector<std::string> sources{Source("a.wav"), Source("b.wav"), Source("c.wav")};

  // The run went through every file: it is complete although one failed.
  EXPECT_TRUE(Execute(sources));

  const TFileOutcome& b = View.Outcomes.at(1);
  EXPECT_EQ(b.State, TFileState::Failed);
  EXPECT_EQ(b.ExitCode, 255u);
  EXPECT_TRUE(b.Ran);
  EXPECT_FALSE(b.Reason.empty());
  EXPECT_FALSE(b.Format.has_value());
  EXPECT_FALSE(View.LiveError[1].empty());
  EXPECT_EQ(View.Outcomes.at(0).State, TFileState::Done);
  EXPECT_EQ(View.Outcomes.at(2).State, TFileState::Done);
  ASSERT_TRUE(View.End.has_value());
  EXPECT_TRUE(View.End->Complete);
  EXPECT_EQ(View.End->Failed, std::vector<std::string>{sources[1]});
  EXPECT_TRUE(View.End->NameFailures);
  EXPECT_NE(View.End->Summary.find("1 fehlgeschlagen"), std::string::npos) << View.End->Summary;
  EXPECT_EQ(OutputFolderNames(), (std::vector<std::string>{"a_48-24.wav", "c_48-24.wav"}));
}

// A converter ended by a signal fails with the signal named.
TEST_F(Run, AConverterEndedBySignalFails) {
  if (!kEndsBySignal) GTEST_SKIP() << "no signals here";
  Env.Set("RATEMILL_TC_SIGNAL", "9");
  EXPECT_TRUE(Execute({Source("a.wav")}));
  const TFileOutcome& a = View.Outcomes.at(0);
  EXPECT_EQ(a.State, TFileState::Failed);
  EXPECT_EQ(a.Signal, 9);
  EXPECT_TRUE(OutputFolderNames().empty());
}

// Closing mid-run stops the running converter at once, leaves no temporary
// output behind, and the files cut short or never started are cancelled.
TEST_F(Run, CloseMidRunStopsTheConverterAndLeavesNoTemporaryFile) {
  // Runs with one and with two converters. Sleeping 20000 ms is far past the 10-second limit
  // checked below, so passing shows the close stopped the converter rather than waiting for it.
  for (const int converters : {1, 2}) {
    SCOPED_TRACE(converters);
    View = TScriptedView(Queue);
    Settings.ConcurrentJobs = converters;
    Env.Set("RATEMILL_TC_SLEEP_MS", "20000");
    Env.Set("RATEMILL_TC_PROGRESS_STEPS", "40");
    const std::vector<std::string> sources{Source("a.wav"), Source("b.wav"), Source("c.wav")};
    // Close once the first converter is under way and has written its part.
    View.OnProgress = [&](std::size_t, int percent) {
      // Closes at the first report above 0%, once a converter has written part of its output.
      if (percent > 0) View.Close = true;
    };
    const auto before = std::chrono::steady_clock::now();

    EXPECT_FALSE(Execute(sources));

    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    ASSERT_TRUE(View.End.has_value());
    EXPECT_TRUE(View.End->Closed);
    EXPECT_FALSE(View.End->Complete);
    EXPECT_FALSE(View.End->NameFailures);
    EXPECT_EQ(View.End->Counts.Cancelled, 3u);
    for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(View.Outcomes.at(i).State, TFileState::Cancelled) << i;
    // With two converters entry 1 may or may not have started, so only the first and last entries
    // are checked for Ran.
    EXPECT_TRUE(View.Outcomes.at(0).Ran);
    EXPECT_FALSE(View.Outcomes.at(2).Ran);
    // Empty folder: the stopped converter's partial output was removed.
    EXPECT_EQ(OutputFolderNames(), std::vector<std::string>{});
  }
}

TEST_F(Run, CancelLetsTheRunningFileEndAndStartsNoOther) {
  // The sleep keeps a running while Cancel is set at its start, so a ends as Done and b never
  // starts.
  Env.Set("RATEMILL_TC_SLEEP_MS", "300");
  const std::vector<std::string> sources{Source("a.wav"), Source("b.wav")};
  View.OnStarting = [&](std::size_t) { View.Cancel = true; };

  EXPECT_FALSE(Execute(sources));

  EXPECT_EQ(View.Outcomes.at(0).State, TFileState::Done);
  EXPECT_EQ(View.Outcomes.at(1).State, TFileState::Cancelled);
  EXPECT_EQ(ConverterCalls(), 1u);
  EXPECT_EQ(OutputFolderNames(), std::vector<std::string>{"a_48-24.wav"});
}

// What ends a run before anything is planned, and what the front end is
// told then.
TEST_F(Run, ChecksEndTheRunBeforeAnythingStarts) {
  // Each case breaks one thing. Problem is the single report expected, with none given for the
  // refused folder. Opened says whether the run opened before the check failed.
  const struct {
    const char* Name;
    std::function<void(Run&, std::vector<std::string>&)> Arrange;
    std::optional<TRunProblem> Problem;
    bool Opened;
  } cases[] = {
      {"no sources", [](Run&, std::vector<std::string>& s) { s.clear(); }, TRunProblem::NoFiles, true},
      {"attenuation no number", [](Run& t, std::vector<std::string>&) { t.Settings.Attenuation = "3dB"; },
       TRunProblem::InvalidAttenuation, false},
      {"temporary file's folder missing",
       [](Run& t, std::vector<std::string>&) {
         t.Settings.TempFile = true;
         t.Settings.TempFileName = t.Sources / "missing/t.raw";
       },
       TRunProblem::NoTempFileFolder, false},
      {"no converter in either folder",
       [](Run& t, std::vector<std::string>&) { std::filesystem::remove(t.App / "ssrc.exe"); },
       TRunProblem::MissingConverter, true},
      {"output folder missing, not to be created",
       [](Run& t, std::vector<std::string>&) { t.Settings.OutputFolder = t.Outputs / "new/"; }, std::nullopt, true},
  };
  // A copy taken once, so that each case starts from the same settings.
  const TRunSettings settings = Settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    View = TScriptedView(Queue);
    Settings = settings;
    std::vector<std::string> sources{Source("a.wav")};
    c.Arrange(*this, sources);

    EXPECT_FALSE(Execute(sources));

    if (c.Problem) {
      EXPECT_EQ(View.Problems, std::vector<TRunProblem>{*c.Problem});
    }
    EXPECT_EQ(std::count(View.Events.begin(), View.Events.end(), "opened capture"), c.Opened ? 1 : 0);
    EXPECT_FALSE(View.End.has_value());
    EXPECT_TRUE(View.Outcomes.empty());
    EXPECT_EQ(ConverterCalls(), 0u);
    // Holds for every case, including the last, because CreateFolder stays false.
    EXPECT_FALSE(std::filesystem::exists(Outputs / "new"));
    // Puts back the converter that one case removed; skip_existing keeps the copy from failing in
    // the other cases.
    std::filesystem::copy_file(kConverter, App / "ssrc.exe", std::filesystem::copy_options::skip_existing);
  }
}

TEST_F(Run, AMissingOutputFolderIsCreatedWhenTheAnswerIsYes) {
  // Typed without its trailing delimiter, which the run adds as the system has it.
  const std::string typed = Outputs / "new" + platform::PathDelim + "deeper";
  Settings.OutputFolder = typed;
  View.CreateFolder = true;
  EXPECT_TRUE(Execute({Source("a.wav")}));
  const std::string folder = typed + platform::PathDelim;
  EXPECT_NE(std::find(View.Events.begin(), View.Events.end(),
                      "ask Das Verzeichnis " + folder + " existiert nicht. Soll es erzeugt werden?"),
            View.Events.end());
  EXPECT_TRUE(std::filesystem::exists(folder + "a_48-24.wav"));
}

// A converter that cannot be started fails its file, says why, and starts
// no other; it is not named again beside itself.
TEST_F(Run, AConverterThatCannotStartEndsTheRun) {
  // A read-only text file in place of the converter, so the start fails before anything runs.
  test::WriteFile(App / "ssrc.exe", "not a program");
  std::filesystem::permissions(App / "ssrc.exe", std::filesystem::perms::owner_read);
  EXPECT_FALSE(Execute({Source("a.wav"), Source("b.wav")}));
  EXPECT_EQ(View.Problems, std::vector<TRunProblem>{TRunProblem::CannotStart});
  EXPECT_EQ(View.Outcomes.at(0).State, TFileState::Failed);
  EXPECT_FALSE(View.Outcomes.at(0).Ran);
  EXPECT_EQ(View.Outcomes.at(1).State, TFileState::Cancelled);
  ASSERT_TRUE(View.End.has_value());
  EXPECT_TRUE(View.End->StartFailed);
  // The failure is reported once, as CannotStart, and not listed again among failed files.
  EXPECT_FALSE(View.End->NameFailures);
}

// Without a language file the run speaks as its built-in texts do; the
// shipped English file changes every text it holds.
TEST(RunTexts, BuiltInTextsAreTheCataloguesAndALanguageFileReplacesThem) {
  test::TTempDir dir;
  // Gathers the run's texts in a fixed order, so the built-in and file-read sets compare element
  // by element.
  const auto all = [](const TRunTexts& t) {
    return std::vector<std::string>{t.NoTempFileFolder,   t.InvalidAttenuation, t.NoFiles,          t.CreateFolderQuery,
                                    t.OutputExistsReason, t.Summary.Files,      t.Summary.OneFile,  t.Summary.Converted,
                                    t.Summary.Failed,     t.Summary.Skipped,    t.Summary.Cancelled};
  };
  // A missing language file reads as the defaults.
  EXPECT_EQ(all(ReadRunTexts(platform::TIniFile(dir / "missing.ini"))), all(TRunTexts{}));

  std::string language;
  for (const TTextRow& row : TextCatalogue()) {
    // Builds a language file from the catalogue, with every key's value being "english " followed
    // by the key; each text read must then start with "english ", which shows it came from a
    // catalogue row.
    language += "[" + row.WindowSection + "]\n" + row.WindowKey + "=english " + row.WindowKey + "\n";
  }
  test::WriteFile(dir / "language.ini", language);
  const std::vector<std::string> read = all(ReadRunTexts(platform::TIniFile(dir / "language.ini")));
  for (const std::string& text : read) EXPECT_EQ(text.rfind("english ", 0), 0u) << text;
}

}  // namespace
}  // namespace ratemill

namespace ratemill {
namespace {

// A front end that asks nobody (the command line) gets the later sources of
// one output numbered; a mirrored tree gets its subfolders; the journal of
// a run that ended as runs end is gone.
TEST_F(Run, ClashesAreNumberedMirroredFoldersMadeAndTheJournalRemoved) {
  // A journal folder of its own, so JournalFiles below sees only this run's journal.
  const std::string log = App / "log/";
  std::filesystem::create_directories(log);
  Options.JournalFolder = log;
  Settings.Layout = TOutputLayout::Mirror;
  std::filesystem::create_directories(Sources / "day1/deep");
  std::filesystem::create_directories(Sources / "day2");
  const std::string one = Source("day1/deep/take.wav");
  const std::string two = Source("day2/take.wav");
  // Entry 2 repeats entry 0, so two entries share one output name. Each entry is paired with the
  // Sources folder, which the mirrored subfolders in the expected outputs are taken from.
  const std::vector<TSourceEntry> sources{{one, Sources.Path()}, {two, Sources.Path()}, {one, Sources.Path()}};

  TRun run(Queue, View, Settings, Options);
  EXPECT_TRUE(run.Execute(sources));

  EXPECT_EQ(View.Outcomes.at(0).Output, Outputs / "day1/deep/take_48-24.wav");
  EXPECT_EQ(View.Outcomes.at(1).Output, Outputs / "day2/take_48-24.wav");
  // The later entry with the clashing name gets " (2)" before the extension.
  EXPECT_EQ(View.Outcomes.at(2).Output, Outputs / "day1/deep/take_48-24 (2).wav");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(View.Outcomes.at(i).State, TFileState::Done) << i;
    EXPECT_TRUE(test::ReadWavFormat(View.Outcomes.at(i).Output).has_value()) << i;
  }
  // No question was asked: "(2)" is a new name, not an existing file.
  for (const std::string& event : View.Events) EXPECT_NE(event.rfind("ask", 0), 0u) << event;
  // The run ended normally, so its journal is gone.
  EXPECT_TRUE(JournalFiles(log).empty());
}

// A front end that closes during the run keeps the journal: it names the
// files not converted, and the run's settings stand beside it.
TEST_F(Run, AClosedRunLeavesItsJournalForTheNextStart) {
  const std::string log = App / "log/";
  std::filesystem::create_directories(log);
  Options.JournalFolder = log;
  // Both settings differ from the defaults set in the fixture, so reading them back below shows
  // the saved settings file was used.
  Settings.SkipExisting = true;
  Settings.Layout = TOutputLayout::Beside;
  const std::vector<std::string> sources{Source("a.wav"), Source("b.wav"), Source("c.wav")};
  // The second file takes long, so that the close finds it running.
  Env.Set("RATEMILL_TC_RULES", "b.wav:SLEEP_MS=20000");
  // Closes as entry 1 starts; that entry's long sleep keeps it running when the close comes, so it
  // counts as not converted.
  View.OnStarting = [this](std::size_t entry) {
    if (entry == 1) View.Close = true;
  };

  EXPECT_FALSE(Execute(sources));

  const std::vector<TUnfinishedRun> runs = FindUnfinishedRuns(log);
  ASSERT_EQ(runs.size(), 1u);
  // The journal records all three sources; only a finished, so b and c remain, in source order.
  EXPECT_EQ(runs[0].Sources, 3u);
  ASSERT_EQ(runs[0].Remaining.size(), 2u);
  EXPECT_EQ(runs[0].Remaining[0].Path, sources[1]);
  EXPECT_EQ(runs[0].Remaining[1].Path, sources[2]);
  const TRunSettings kept = LoadRunSettings(runs[0].SettingsPath);
  EXPECT_EQ(kept.Layout, TOutputLayout::Beside);
  EXPECT_TRUE(kept.SkipExisting);
  EXPECT_EQ(kept.OutputFolder, Settings.OutputFolder);
}

}  // namespace
}  // namespace ratemill
