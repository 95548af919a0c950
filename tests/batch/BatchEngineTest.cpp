// The engine against the converter stand-in as a real child program, pumped
// through the plain main-thread queue as the main thread would.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "WavFixture.h"
#include "batch/BatchEngine.h"
#include "batch/WholeOutput.h"
#include "platform/PlainMainThreadQueue.h"

namespace ratemill {
namespace {

using namespace std::chrono_literals;

// The test converter program that every job launches; its behaviour is set through the
// RATEMILL_TC_ variables.
const std::string kConverter = RATEMILL_TEST_CONVERTER;
// Whether the system tells a converter's end by a signal apart from its exit
// code; where it does not, a killed converter is a failed one by its code.
constexpr bool kEndsBySignal = RATEMILL_TEST_ENDS_BY_SIGNAL;

// Environment variables for the converters of one test; the old values come back.
class TConverterEnvironment : public test::TScopedEnvironment {
 public:
  TConverterEnvironment() {
    // Each knob the converter reads is unset, so a value from the caller's environment or an
    // earlier test cannot change how it behaves.
    for (const char* name :
         {"RATEMILL_TC_SLEEP_MS", "RATEMILL_TC_PROGRESS_STEPS", "RATEMILL_TC_EXIT_CODE", "RATEMILL_TC_OUTPUT",
          "RATEMILL_TC_SIGNAL", "RATEMILL_TC_MATCH", "RATEMILL_TC_TIMES", "RATEMILL_TC_IGNORE_TERM",
          "RATEMILL_TC_STDERR_LINES", "RATEMILL_TC_RECORD", "RATEMILL_TC_FAIL_AT", "RATEMILL_TC_WRITE_RATE",
          "RATEMILL_TC_WRITE_BITS", "RATEMILL_TC_RULES"}) {
      Unset(name);
    }
    // Two progress steps by default keep runs short; the close test raises this to 600 so progress
    // keeps arriving during a long sleep.
    Set("RATEMILL_TC_PROGRESS_STEPS", "2");
  }
};

// Everything the engine tells, in order, with the number of converters
// running at each moment as the engine saw it.
class TRecordingObserver : public IBatchObserver {
 public:
  void JobStarting(std::size_t index, const TBatchJob&) override {
    Events.push_back("start " + std::to_string(index));
    Started.push_back(index);
    // Running counts converters between JobStarting and JobEnded or JobStartFailed; MaxRunning
    // keeps its peak for comparison with the job limit.
    MaxRunning = std::max(MaxRunning, ++Running);
    if (OnStarting) OnStarting(index);
  }
  void JobStartFailed(std::size_t index, const TBatchJob&, const std::string& message) override {
    Events.push_back("failed " + std::to_string(index));
    // A start failure comes after its JobStarting, as the events "start 1", "failed 1" show, so it
    // must also lower the count.
    --Running;
    FailMessage = message;
  }
  void JobOutput(std::size_t index, const std::string& s, bool startsOnNewLine) override {
    // Output and Error keep a list of lines per job; a piece that does not start on a new line
    // replaces the last line, as a progress line rewritten in place would.
    Apply(Output[index], s, startsOnNewLine);
    if (OnOutput) OnOutput(index, s);
  }
  void JobErrorOutput(std::size_t index, const std::string& s, bool startsOnNewLine) override {
    Apply(Error[index], s, startsOnNewLine);
  }
  void JobEnded(std::size_t index, const TBatchJob&, const TJobResult& result) override {
    Events.push_back("end " + std::to_string(index));
    --Running;
    Results[index] = result;
  }

  std::vector<std::string> Events;
  std::vector<std::size_t> Started;
  int Running = 0;
  int MaxRunning = 0;
  std::string FailMessage;
  std::map<std::size_t, std::vector<std::string>> Output, Error;
  std::map<std::size_t, TJobResult> Results;
  std::function<void(std::size_t)> OnStarting;
  std::function<void(std::size_t, const std::string&)> OnOutput;

 private:
  static void Apply(std::vector<std::string>& lines, const std::string& s, bool startsOnNewLine) {
    // The first piece of a job always opens a line, even when startsOnNewLine is false.
    if (startsOnNewLine || lines.empty())
      lines.push_back(s);
    else
      lines.back() = s;
  }
};

// One line of the converter's times file: the start and end on its own clock, then the source it
// converted, read in that order.
struct TSpan {
  std::int64_t Start = 0, End = 0;
  std::string Source;
};

// Sources, outputs and the engine's pump, in a folder of the test's own.
class BatchEngine : public ::testing::Test {
 protected:
  std::string Source(const std::string& name) {
    const std::string path = Dir / name;
    // The WAV (44.1 kHz, 16-bit, stereo) is written only once per name, so later jobs and cases
    // reuse the same source.
    if (!std::filesystem::exists(path)) test::WriteWav(path, 44100, 16, 2, 441);
    return path;
  }

  // A job converting `source` into `output` through a temporary file, as a
  // capture-mode run plans it.
  TBatchJob Job(const std::string& source, const std::string& output) {
    TBatchJob job;
    job.Source = source;
    job.Output = output;
    // The process id and a counter that rises by one per job feed TempOutputName, so each job in a
    // fixture gets its own number.
    job.TempOutput = TempOutputName(output, static_cast<std::uint32_t>(::getpid()), ++FNumber);
    job.ApplicationName = kConverter;
    // The converter writes the temporary file; the final output path appears only in the job,
    // never on the command line.
    job.CommandLine = " --rate 48000 --bits 24 \"" + source + "\" \"" + job.TempOutput + "\"";
    job.Title = "test";
    // Chosen is what the command asks for and Named is what the output name states. In the verdict
    // cases, a header differing from Chosen rejects the job, while one differing only from Named
    // adds a warning.
    job.Chosen = {48000, 24};
    job.Named = {48000, 24};
    return job;
  }

  void Run(TBatchEngine& engine, std::vector<TBatchJob> jobs) {
    engine.Start(std::move(jobs));
    while (engine.Pump()) Queue.WaitAndProcess();
  }

  void RunJobs(std::vector<TBatchJob> jobs, int maxJobs) {
    // maxJobs limits how many converters run at once.
    TBatchEngine engine(Queue, Observer, TRunnerSetup{}, maxJobs);
    Run(engine, std::move(jobs));
  }

  // The names in the output folder, sorted: shows any temporary file left.
  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Out.Path()))
      names.push_back(entry.path().filename().string());
    // Sorted, so that the comparisons do not depend on directory order and any leftover temporary
    // name stands out.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<TSpan> Spans() const {
    std::vector<TSpan> spans;
    std::istringstream in(test::ReadFile(Times));
    // Triples are read until extraction fails at the end of the file.
    for (TSpan span; in >> span.Start >> span.End >> span.Source;) spans.push_back(span);
    return spans;
  }

  // Dir holds the sources, Out the outputs, and Scratch the times file and paths that must not be
  // outputs.
  test::TTempDir Dir;
  test::TTempDir Out;
  test::TTempDir Scratch;
  std::string Times = Scratch / "times.txt";
  TConverterEnvironment Env;
  platform::TPlainMainThreadQueue Queue;
  TRecordingObserver Observer;

 private:
  // Counter for temporary names; it is not reset between rounds within one test.
  std::size_t FNumber = 0;
};

TEST_F(BatchEngine, StartsInListOrderAndNeverMoreThanNAtOnce) {
  for (int maxJobs : {1, 2, 3}) {
    SCOPED_TRACE(maxJobs);
    // The observer is reset for each limit, while Env keeps its values across rounds.
    Observer = TRecordingObserver{};
    Env.Set("RATEMILL_TC_SLEEP_MS", "150");
    Env.Set("RATEMILL_TC_TIMES", Times);
    // Removed so that this round's check finds exactly its own six spans.
    std::filesystem::remove(Times);
    std::vector<TBatchJob> jobs;
    std::vector<std::string> expected;
    for (char name = 'a'; name < 'g'; ++name) {
      const std::string base(1, name);
      jobs.push_back(Job(Source(base + ".wav"), Out / (base + "_48-24.wav")));
      expected.push_back(base + "_48-24.wav");
    }
    RunJobs(jobs, maxJobs);

    // All DataSize values are equal here, so even several converters start in list order.
    EXPECT_EQ(Observer.Started, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    // EQ rather than LE: six jobs of 150 ms each are long enough for the limit to be reached every
    // time.
    EXPECT_EQ(Observer.MaxRunning, maxJobs);
    // The converters' own clocks agree: never more than N at once.
    const std::vector<TSpan> spans = Spans();
    ASSERT_EQ(spans.size(), 6u);
    for (const TSpan& span : spans) {
      // Counts the spans, including this one, that are running when this span starts; with a limit
      // of 2, a start during two other runs gives 3 and fails.
      const auto overlapping = std::count_if(spans.begin(), spans.end(), [&](const TSpan& other) {
        return other.Start <= span.Start && span.Start < other.End;
      });
      EXPECT_LE(overlapping, maxJobs) << span.Source;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      EXPECT_TRUE(Observer.Results[i].Accepted) << Observer.Results[i].Reason;
      const auto format = test::ReadWavFormat(jobs[i].Output);
      ASSERT_TRUE(format.has_value());
      EXPECT_EQ(format->Rate, 48000u);
    }
    EXPECT_EQ(OutputNames(), expected);
    // Out is shared between rounds, so the next round must begin with it empty.
    for (const std::string& name : expected) std::filesystem::remove(Out / name);
  }
}

TEST_F(BatchEngine, EveryLineOfEveryJobReachesTheObserver) {
  Env.Set("RATEMILL_TC_STDERR_LINES", "warning\nsecond");
  RunJobs({Job(Source("a.wav"), Out / "a.wav"), Job(Source("b.wav"), Out / "b.wav")}, 2);

  for (std::size_t i : {0u, 1u}) {
    SCOPED_TRACE(i);
    const std::vector<std::string>& out = Observer.Output[i];
    ASSERT_FALSE(out.empty());
    // The converter's first output line is its banner, so output is captured from the very start.
    EXPECT_EQ(out.front(), "Ratemill test converter 1.0 (stand-in for ssrc)");
    EXPECT_NE(std::find(out.begin(), out.end(), "Source file : " + (Dir / (i == 0 ? "a.wav" : "b.wav"))), out.end());
    // Two error lines arrive as three entries, the last one empty, so the observer also gets a
    // new-line piece after the final line.
    EXPECT_EQ(Observer.Error[i], (std::vector<std::string>{"warning", "second", ""}));
  }
}

TEST_F(BatchEngine, AFailingJobDoesNotStopTheOthers) {
  // Only the converter whose arguments contain b.wav exits with code 3; the others succeed.
  Env.Set("RATEMILL_TC_MATCH", "b.wav");
  Env.Set("RATEMILL_TC_EXIT_CODE", "3");
  const std::string outB = Out / "b_48-24.wav";
  // An existing output checks that a failed job does not replace it.
  test::WriteFile(outB, "earlier output");
  std::vector<TBatchJob> jobs{Job(Source("a.wav"), Out / "a_48-24.wav"), Job(Source("b.wav"), outB),
                              Job(Source("c.wav"), Out / "c_48-24.wav"), Job(Source("d.wav"), Out / "d_48-24.wav")};
  RunJobs(jobs, 2);

  // The failure of job 1 does not keep jobs 2 and 3 from starting.
  EXPECT_EQ(Observer.Started, (std::vector<std::size_t>{0, 1, 2, 3}));
  for (std::size_t i : {0u, 2u, 3u}) EXPECT_TRUE(Observer.Results[i].Accepted) << i;
  EXPECT_FALSE(Observer.Results[1].Accepted);
  EXPECT_EQ(Observer.Results[1].ExitCode, 3u);
  EXPECT_NE(Observer.Results[1].Reason.find("exit code 3"), std::string::npos) << Observer.Results[1].Reason;
  EXPECT_EQ(test::ReadFile(outB), "earlier output");
  // b's name is there only because its earlier output survived, and no temporary name is left.
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a_48-24.wav", "b_48-24.wav", "c_48-24.wav", "d_48-24.wav"}));
}

// The verdict on each way a converter can end. A failed output leaves
// neither a file nor a temporary file behind, and an existing output stays as
// it was; an accepted one replaces it.
TEST_F(BatchEngine, EachOutcomeOfAConverterGetsItsVerdict) {
  // The job as planned: rate and bits chosen, or the bits of an 8-bit
  // source kept, or the rate of a 44.1 kHz source kept.
  enum class TPlanned { Chosen, EightBitsKept, RateKept };
  struct TCase {
    std::string Name;
    std::map<std::string, std::string> Knobs;
    TPlanned Planned;
    bool Accepted;
    std::string ReasonPart;   // empty: no reason
    std::string WarningPart;  // empty: no warning
    std::uint32_t ExitCode;
    int Signal;
    // The header the engine read from the finished output. It is empty when the exit status
    // already failed the job or no header could be read; the exit-code-5 case writes a whole
    // header yet reports none.
    std::optional<TWavFormat> Format;
  };
  // Where the system does not report signals, a killed converter shows an exit code of 128 plus
  // the signal: 137 for 9 and 143 for 15. The exit code field holds that value in both setups.
  const std::vector<TCase> cases{
      {"clean success", {}, TPlanned::Chosen, true, "", "", 0, 0, TWavFormat{48000, 24}},
      {"exit code 255", {{"RATEMILL_TC_EXIT_CODE", "255"}}, TPlanned::Chosen, false, "exit code 255", "", 255, 0, {}},
      {"exit code 5 with a whole header written",
       {{"RATEMILL_TC_EXIT_CODE", "5"}},
       TPlanned::Chosen,
       false,
       "exit code 5",
       "",
       5,
       0,
       {}},
      {"failed before writing",
       {{"RATEMILL_TC_FAIL_AT", "50"}},
       TPlanned::Chosen,
       false,
       "exit code 255",
       "",
       255,
       0,
       {}},
      {"killed after writing",
       {{"RATEMILL_TC_SIGNAL", "9"}},
       TPlanned::Chosen,
       false,
       kEndsBySignal ? "the converter was ended by signal 9" : "the converter ended with exit code 137",
       "",
       137,
       kEndsBySignal ? 9 : 0,
       {}},
      {"terminated after writing",
       {{"RATEMILL_TC_SIGNAL", "15"}},
       TPlanned::Chosen,
       false,
       kEndsBySignal ? "the converter was ended by signal 15" : "the converter ended with exit code 143",
       "",
       143,
       kEndsBySignal ? 15 : 0,
       {}},
      {"no output", {{"RATEMILL_TC_OUTPUT", "none"}}, TPlanned::Chosen, false, "wrote no output file", "", 0, 0, {}},
      {"empty output",
       {{"RATEMILL_TC_OUTPUT", "empty"}},
       TPlanned::Chosen,
       false,
       "no readable WAV header",
       "",
       0,
       0,
       {}},
      {"text output",
       {{"RATEMILL_TC_OUTPUT", "text"}},
       TPlanned::Chosen,
       false,
       "no readable WAV header",
       "",
       0,
       0,
       {}},
      {"wrong rate",
       {{"RATEMILL_TC_WRITE_RATE", "44100"}},
       TPlanned::Chosen,
       false,
       "the output has 44100 Hz where 48000 Hz was chosen",
       "",
       0,
       0,
       TWavFormat{44100, 24}},
      {"wrong bits",
       {{"RATEMILL_TC_WRITE_BITS", "16"}},
       TPlanned::Chosen,
       false,
       "the output has 16 bits where 24 bits were chosen",
       "",
       0,
       0,
       TWavFormat{48000, 16}},
      {"error output with exit code 0",
       {{"RATEMILL_TC_STDERR_LINES", "Warning: clipped 3 samples\nsecond"}},
       TPlanned::Chosen,
       true,
       "",
       "the converter wrote to its error output: Warning: clipped 3 samples",
       0,
       0,
       TWavFormat{48000, 24}},
      {"kept bits differing from the name",
       {},
       TPlanned::EightBitsKept,
       true,
       "",
       "the output has 16 bits where its name says 8",
       0,
       0,
       TWavFormat{48000, 16}},
      {"kept rate differing from the name",
       {{"RATEMILL_TC_WRITE_RATE", "32000"}},
       TPlanned::RateKept,
       true,
       "",
       "the output has 32000 Hz where its name says 44 kHz",
       0,
       0,
       TWavFormat{32000, 24}},
      {"kept rate as the name says", {}, TPlanned::RateKept, true, "", "", 0, 0, TWavFormat{44100, 24}},
  };
  for (const TCase& c : cases) {
    // Each case runs twice, with and without an earlier file at the output path, to check both
    // removal and preservation.
    for (const bool earlier : {false, true}) {
      SCOPED_TRACE(c.Name + (earlier ? ", over an earlier output" : ""));
      Observer = TRecordingObserver{};
      // A per-case environment over the fixture's Env, so this case's knobs are gone again for the
      // next one.
      TConverterEnvironment env;
      for (const auto& [name, value] : c.Knobs) env.Set(name, value);
      TBatchJob job;
      switch (c.Planned) {
        case TPlanned::Chosen: job = Job(Source("a.wav"), Out / "a_48-24.wav"); break;
        case TPlanned::EightBitsKept:
          // The command asks only for the rate; the output comes back with 16 bits, which
          // contradicts only the name's 8 and so yields a warning.
          test::WriteWav(Dir / "eight.wav", 44100, 8, 2, 441);
          job = Job(Dir / "eight.wav", Out / "eight_48-8.wav");
          job.CommandLine = " --rate 48000 \"" + job.Source + "\" \"" + job.TempOutput + "\"";
          job.Chosen = {48000, 0};
          job.Named = {48000, 8};
          break;
        case TPlanned::RateKept:
          job = Job(Source("a.wav"), Out / "a_44-24.wav");
          // Only bits are chosen; the name states 44 kHz from the source, so a written 32000 Hz
          // only warns.
          job.CommandLine = " --bits 24 \"" + job.Source + "\" \"" + job.TempOutput + "\"";
          job.Chosen = {0, 24};
          job.Named = {44100, 24};
          break;
      }
      const std::string outputName = std::filesystem::path(job.Output).filename().string();
      if (earlier) test::WriteFile(job.Output, "earlier output");
      RunJobs({job}, 1);

      ASSERT_EQ(Observer.Results.size(), 1u);
      const TJobResult& result = Observer.Results[0];
      EXPECT_EQ(result.Accepted, c.Accepted) << result.Reason;
      if (c.ReasonPart.empty())
        EXPECT_EQ(result.Reason, "");
      else
        EXPECT_NE(result.Reason.find(c.ReasonPart), std::string::npos) << result.Reason;
      if (c.WarningPart.empty())
        EXPECT_EQ(result.Warning, "");
      else
        EXPECT_NE(result.Warning.find(c.WarningPart), std::string::npos) << result.Warning;
      EXPECT_EQ(result.ExitCode, c.ExitCode);
      EXPECT_EQ(result.Signal, c.Signal);
      ASSERT_EQ(result.Format.has_value(), c.Format.has_value());
      if (c.Format) {
        EXPECT_EQ(result.Format->SampleRate, c.Format->SampleRate);
        EXPECT_EQ(result.Format->BitsPerSample, c.Format->BitsPerSample);
      }
      // An accepted output must be the only name left; a rejected one leaves either the earlier
      // file untouched or nothing at all.
      if (c.Accepted) {
        const auto written = test::ReadWavFormat(job.Output);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(static_cast<std::int32_t>(written->Rate), c.Format->SampleRate);
        EXPECT_EQ(OutputNames(), std::vector<std::string>{outputName});
      } else if (earlier) {
        EXPECT_EQ(test::ReadFile(job.Output), "earlier output");
        EXPECT_EQ(OutputNames(), std::vector<std::string>{outputName});
      } else {
        EXPECT_TRUE(OutputNames().empty());
      }
      // Clears the output so that the next case or round starts from an empty folder, unless the
      // earlier file is written again.
      std::filesystem::remove(job.Output);
    }
  }
}

// The old batch way writes the output itself; its end is taken as it comes,
// and nothing of the output is read back.
TEST_F(BatchEngine, WithoutATemporaryFileTheOutputIsTakenAsWritten) {
  // In capture mode a written rate of 44100 would reject the job, as the "wrong rate" case shows.
  Env.Set("RATEMILL_TC_WRITE_RATE", "44100");
  TBatchJob job = Job(Source("a.wav"), Out / "a_48-24.wav");
  // An empty TempOutput makes the converter write the final output itself, as the old batch way
  // does.
  job.TempOutput.clear();
  job.CommandLine = " --rate 48000 --bits 24 \"" + job.Source + "\" \"" + job.Output + "\"";
  RunJobs({job}, 1);
  ASSERT_EQ(Observer.Results.size(), 1u);
  EXPECT_TRUE(Observer.Results[0].Accepted);
  EXPECT_EQ(Observer.Results[0].Reason, "");
  EXPECT_EQ(Observer.Results[0].Warning, "");
  // No format, because the output is never read back.
  EXPECT_FALSE(Observer.Results[0].Format.has_value());
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a_48-24.wav"});
}

TEST_F(BatchEngine, AConverterThatWritesNothingLeavesNoOutput) {
  // Fails before it writes anything: no temporary file, no output.
  Env.Set("RATEMILL_TC_FAIL_AT", "50");
  RunJobs({Job(Source("a.wav"), Out / "a_48-24.wav")}, 1);
  EXPECT_FALSE(Observer.Results[0].Accepted);
  EXPECT_NE(Observer.Results[0].Reason.find("exit code 255"), std::string::npos) << Observer.Results[0].Reason;
  // Nothing at all is left: neither a temporary file nor the output.
  EXPECT_TRUE(OutputNames().empty());
}

TEST_F(BatchEngine, CancelWithNRunningLetsThemFinishAndStartsNoMore) {
  // Each converter sleeps 300 ms, so both are still running when job 1 first prints.
  Env.Set("RATEMILL_TC_SLEEP_MS", "300");
  std::vector<TBatchJob> jobs;
  for (const char* name : {"a", "b", "c", "d", "e"})
    jobs.push_back(Job(Source(std::string(name) + ".wav"), Out / (std::string(name) + "_48-24.wav")));
  TBatchEngine engine(Queue, Observer, TRunnerSetup{}, 2);
  // The second converter talks: both run now.
  Observer.OnOutput = [&](std::size_t index, const std::string&) {
    // The guard cancels only once, on job 1's first output, while both jobs are running.
    if (index == 1 && !engine.CancelRequested()) {
      EXPECT_EQ(engine.CurrentJobs(), (std::vector<std::size_t>{0, 1}));
      engine.Cancel();
    }
  };
  Run(engine, jobs);

  EXPECT_TRUE(engine.CancelRequested());
  // c, d and e never start; the two running jobs finish and are accepted.
  EXPECT_EQ(engine.StartedJobs(), 2u);
  EXPECT_EQ(Observer.Started, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(Observer.Results[0].Accepted);
  EXPECT_TRUE(Observer.Results[1].Accepted);
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a_48-24.wav", "b_48-24.wav"}));
}

// Several converters take the largest sources first, so that a long file
// late in the list does not run alone at the end; one converter keeps list
// order. Jobs with one output keep list order among themselves whatever
// their sizes, so the output holds what the last of them wrote.
TEST_F(BatchEngine, SeveralConvertersStartTheLargestSourcesFirst) {
  const std::string same = Out / "same.wav";
  const struct {
    const char* Name;
    int MaxJobs;
    std::vector<std::uint64_t> Sizes;
    std::vector<int> SameOutput;  // indexes whose output is `same`
    std::vector<std::size_t> Started;
  } cases[] = {
      {"one converter: list order", 1, {10, 50, 30, 90}, {}, {0, 1, 2, 3}},
      {"two: largest first", 2, {10, 50, 30, 90}, {}, {3, 1, 2, 0}},
      {"equal sizes: list order", 2, {7, 7, 7, 7}, {}, {0, 1, 2, 3}},
      {"one output: list order within", 2, {10, 20, 30, 90}, {0, 3}, {0, 2, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Observer = TRecordingObserver{};
    std::vector<TBatchJob> jobs;
    for (std::size_t i = 0; i < c.Sizes.size(); ++i) {
      const std::string name = std::string(1, static_cast<char>('a' + i));
      const bool shared =
          std::find(c.SameOutput.begin(), c.SameOutput.end(), static_cast<int>(i)) != c.SameOutput.end();
      jobs.push_back(Job(Source(name + ".wav"), shared ? same : Out / (name + "_48-24.wav")));
      // Only the DataSize set here drives the ordering; the sources themselves are all the same
      // size.
      jobs.back().DataSize = c.Sizes[i];
    }
    RunJobs(jobs, c.MaxJobs);
    EXPECT_EQ(Observer.Started, c.Started);
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(Observer.Results[i].Accepted) << i;
    // Recreating Out clears same.wav and the other outputs before the next case.
    std::filesystem::remove_all(Out.Path());
    std::filesystem::create_directories(Out.Path());
  }
}

TEST_F(BatchEngine, JobsWithOneOutputNeverRunAtTheSameTime) {
  Env.Set("RATEMILL_TC_SLEEP_MS", "200");
  Env.Set("RATEMILL_TC_TIMES", Times);
  const std::string same = Out / "x.wav";
  std::vector<TBatchJob> jobs{Job(Source("a.wav"), same), Job(Source("b.wav"), Out / "b.wav"),
                              Job(Source("c.wav"), same), Job(Source("d.wav"), Out / "d.wav")};
  // Three converters could run at once, but a and c share x.wav.
  RunJobs(jobs, 3);

  // c waits for a to end, and d, behind it in the list, waits with it.
  const auto at = [&](const std::string& event) {
    return std::find(Observer.Events.begin(), Observer.Events.end(), event) - Observer.Events.begin();
  };
  // c starts only after a ends, b starts without waiting, and d keeps its place behind c.
  EXPECT_LT(at("end 0"), at("start 2"));
  EXPECT_LT(at("start 1"), at("end 0"));
  EXPECT_LT(at("start 2"), at("start 3"));
  std::map<std::string, TSpan> spans;
  for (const TSpan& span : Spans()) spans[span.Source] = span;
  ASSERT_EQ(spans.size(), 4u);
  // The converters' own clocks confirm that a and c did not overlap.
  EXPECT_LE(spans[Dir / "a.wav"].End, spans[Dir / "c.wav"].Start);
  for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(Observer.Results[i].Accepted) << i;
  EXPECT_EQ(OutputNames(), (std::vector<std::string>{"b.wav", "d.wav", "x.wav"}));
}

// Closing stops running converters at once, also one that ignores the
// request to end, and removes their temporary files.
TEST_F(BatchEngine, CloseStopsRunningConvertersAndLeavesNoTemporaryFile) {
  for (const bool ignoresTerm : {false, true}) {
    SCOPED_TRACE(ignoresTerm);
    Observer = TRecordingObserver{};
    TConverterEnvironment env;
    // A one-minute sleep means only the close can end these converters, and 600 steps keep
    // progress lines arriving in the meantime.
    env.Set("RATEMILL_TC_SLEEP_MS", "60000");
    env.Set("RATEMILL_TC_PROGRESS_STEPS", "600");
    if (ignoresTerm) env.Set("RATEMILL_TC_IGNORE_TERM", "1");
    const std::string outA = Out / "a_48-24.wav";
    test::WriteFile(outA, "earlier output");
    std::vector<TBatchJob> jobs{Job(Source("a.wav"), outA), Job(Source("b.wav"), Out / "b_48-24.wav"),
                                Job(Source("c.wav"), Out / "c_48-24.wav")};
    // Temporary files as a converter that opens its output early leaves them.
    for (const TBatchJob& job : jobs) test::WriteFile(job.TempOutput, "partial");
    // With a limit of 2, job c never starts.
    TBatchEngine engine(Queue, Observer, TRunnerSetup{}, 2);
    Observer.OnOutput = [&](std::size_t index, const std::string& s) {
      // Close is called from inside the observer callback once job 1 reports progress, so both
      // converters are mid-run.
      if (index == 1 && s.find("processed") != std::string::npos) engine.Close(200ms);
    };
    Run(engine, jobs);

    EXPECT_EQ(Observer.Started, (std::vector<std::size_t>{0, 1}));
    for (std::size_t i : {0u, 1u}) {
      EXPECT_FALSE(Observer.Results[i].Accepted);
      // Both running jobs are rejected with a reason that mentions the close.
      EXPECT_NE(Observer.Results[i].Reason.find("closing"), std::string::npos) << Observer.Results[i].Reason;
    }
    EXPECT_EQ(test::ReadFile(outA), "earlier output");
    // c never started; its temporary file is what the test put there.
    EXPECT_EQ(OutputNames(),
              (std::vector<std::string>{std::filesystem::path(jobs[2].TempOutput).filename().string(), "a_48-24.wav"}));
    // c's temporary file is removed here, since the run never touched it and the next round writes
    // it again.
    std::filesystem::remove(jobs[2].TempOutput);
  }
}

TEST_F(BatchEngine, LeftoversAreRemovedWhenTheRunStarts) {
  const std::string output = Out / "a_48-24.wav";
  // A name shaped like one of the run's temporary files, left in the output folder.
  const std::string leftover = Out / ".a_48-24.wav.ratemill-part-1-1";
  test::WriteFile(leftover, "from a crashed run");
  TBatchJob job = Job(Source("a.wav"), output);
  // The job lists the files the run removes when it starts, before any converter writes.
  job.Leftovers = {leftover};
  RunJobs({job}, 1);
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a_48-24.wav"});
}

TEST_F(BatchEngine, AConverterThatCannotStartEndsTheRunAfterTheRunningOnes) {
  Env.Set("RATEMILL_TC_SLEEP_MS", "300");
  std::vector<TBatchJob> jobs{Job(Source("a.wav"), Out / "a.wav"), Job(Source("b.wav"), Out / "b.wav"),
                              Job(Source("c.wav"), Out / "c.wav")};
  // A converter path that does not exist, so job 1 fails to start.
  jobs[1].ApplicationName = Scratch / "no-such-converter";
  TBatchEngine engine(Queue, Observer, TRunnerSetup{}, 2);
  Run(engine, jobs);

  EXPECT_TRUE(engine.StartFailed());
  // After the failure c never starts, and a still runs to its normal end.
  EXPECT_EQ(Observer.Events, (std::vector<std::string>{"start 0", "start 1", "failed 1", "end 0"}));
  EXPECT_NE(Observer.FailMessage.find("Code: 2."), std::string::npos) << Observer.FailMessage;
  EXPECT_TRUE(Observer.Results[0].Accepted);
  // Only a's output exists; job 1 left nothing and c never ran.
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a.wav"});
}

}  // namespace
}  // namespace ratemill
