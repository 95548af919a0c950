// The real `ratemill-cli` as a child program, with the converter stand-in
// as its ssrc.exe: what a script or a cluster job sees of it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "WavFixture.h"
#include "batch/RunReport.h"
#include "batch/WholeOutput.h"
#include "platform/FileSystem.h"

extern char** environ;

namespace ratemill {
namespace {

using namespace std::chrono_literals;

// A program folder of the tests' own: ratemill-cli with the stand-in beside
// it as ssrc.exe. Being writable it is a portable folder, so Ratemill.ini
// is looked for here and the user's own settings stay out of the tests.
class TProgramFolder {
 public:
  TProgramFolder() {
    std::filesystem::copy_file(RATEMILL_CLI, Dir / "ratemill-cli");
    std::filesystem::copy_file(RATEMILL_TEST_CONVERTER, Dir / "ssrc.exe");
  }
  std::string Program() const { return Dir / "ratemill-cli"; }
  test::TTempDir Dir;
};

struct TResult {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// One started ratemill-cli with its standard output and error in files.
class TCliChild {
 public:
  TCliChild(const TProgramFolder& folder, const std::vector<std::string>& arguments, const test::TTempDir& dir)
      : out_(dir / ("out-" + std::to_string(++count_))), err_(out_ + ".err") {
    std::vector<std::string> all{folder.Program()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start ratemill-cli");
  }
  ~TCliChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const { ::kill(pid_, signal); }

  // Waits for the end (the test's time limit bounds it); a child ended by a
  // signal gives 128 + its number, as a shell says.
  TResult Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    TResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.Out = test::ReadFile(out_);
    result.Err = test::ReadFile(err_);
    return result;
  }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  std::string out_;
  std::string err_;
};

// Waits, in short naps and at most `limit`, until `done` holds.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasTemporaryFile(const std::string& folder) {
  const std::vector<std::string> names = NamesIn(folder);
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& name) { return name.find(".ratemill-part-") != std::string::npos; });
}

// The sources the converter stand-in was called for (its RATEMILL_TC_RECORD
// file: the arguments of each call, a blank line after each call).
std::multiset<std::string> ConvertedSources(const std::string& record) {
  std::multiset<std::string> sources;
  if (!platform::FileExists(record)) return sources;
  std::vector<std::string> call;
  std::string text = test::ReadFile(record);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) {
      call.push_back(line);
      continue;
    }
    // The source is the last argument but one.
    if (call.size() >= 2) sources.insert(call[call.size() - 2]);
    call.clear();
  }
  return sources;
}

std::set<std::string> ReportSources(const std::string& report, TFileState state) {
  std::set<std::string> sources;
  for (const TReportRecord& record : ReadReport(report)) {
    if (record.State == state) sources.insert(record.Source);
  }
  return sources;
}

class CliProcess : public ::testing::Test {
 protected:
  CliProcess() {
    for (const char* name : {"RATEMILL_TC_SLEEP_MS", "RATEMILL_TC_EXIT_CODE", "RATEMILL_TC_OUTPUT",
                             "RATEMILL_TC_SIGNAL", "RATEMILL_TC_MATCH", "RATEMILL_TC_TIMES", "RATEMILL_TC_IGNORE_TERM",
                             "RATEMILL_TC_STDERR_LINES", "RATEMILL_TC_FAIL_AT", "RATEMILL_TC_WRITE_RATE",
                             "RATEMILL_TC_WRITE_BITS", "RATEMILL_TC_RULES", "RATEMILL_TC_OPEN_EARLY"})
      Env.Unset(name);
    Env.Set("RATEMILL_TC_PROGRESS_STEPS", "2");
    Env.Set("RATEMILL_TC_RECORD", Record);
    platform::ForceDirectories(Out.Path());
  }

  std::string Source(const std::string& name, std::uint16_t channels = 2) {
    const std::string path = In / name;
    platform::ForceDirectories(platform::ExtractFilePath(path));
    // Long enough to reach the converter as it is: a very short source is
    // padded for it in a hidden copy first.
    test::WriteWav(path, 44100, 16, channels, 10000);
    return path;
  }

  TResult Run(std::vector<std::string> arguments) {
    TCliChild child(Program, arguments, Logs);
    return child.Wait();
  }

  static inline std::unique_ptr<TProgramFolder> SharedProgram;
  static void SetUpTestSuite() { SharedProgram = std::make_unique<TProgramFolder>(); }
  static void TearDownTestSuite() { SharedProgram.reset(); }

  const TProgramFolder& Program = *SharedProgram;
  test::TScopedEnvironment Env;
  test::TTempDir In;
  test::TTempDir Out;
  test::TTempDir Logs;
  const std::string Record = Logs / "calls.txt";
  const std::string Report = Logs / "report.jsonl";
};

// The exit status tells a script how the run went.
TEST_F(CliProcess, ExitStatusSaysHowTheRunWent) {
  const struct {
    const char* Name;
    std::vector<std::string> Extra;
    std::string Rules;
    int Status;
    const char* Said;  // on standard error
  } cases[] = {
      {"all converted", {}, "", 0, ""},
      {"one failed", {}, "b.wav:EXIT_CODE=255", 1, "failed"},
      {"output without a header", {}, "a.wav:OUTPUT=text", 1, "failed"},
      {"bad value", {"--bits", "12"}, "", 2, "--bits"},
      {"unknown option", {"--louder"}, "", 2, "--louder"},
      {"settings file missing", {"--settings", "/nonexistent/Ratemill.ini"}, "", 2, "--settings"},
      {"resume file missing", {"--resume", "/nonexistent/report.jsonl"}, "", 2, "--resume"},
      {"converter missing", {"--hp"}, "", 2, "ssrc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Out.Path());
    platform::ForceDirectories(Out.Path());
    Env.Set("RATEMILL_TC_RULES", c.Rules);
    std::vector<std::string> arguments{"--rate", "48000", "--bits", "24", "--output", Out.Path(), "-j", "2"};
    arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
    arguments.push_back(Source("a.wav"));
    arguments.push_back(Source("b.wav"));
    const TResult result = Run(arguments);
    EXPECT_EQ(result.Status, c.Status) << result.Err;
    EXPECT_NE(result.Err.find(c.Said), std::string::npos) << result.Err;
    EXPECT_FALSE(HasTemporaryFile(Out.Path()));
  }
}

// Off a terminal each finished file gets a line on standard error; with
// --quiet only the failures do, with the converter's own error lines.
TEST_F(CliProcess, OneLinePerFileOrOnlyFailuresWhenQuiet) {
  Env.Set("RATEMILL_TC_RULES", "b.wav:FAIL_AT=50");
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  const std::vector<std::string> base{"--rate", "48000", "--bits", "24", "--output", Out.Path(), "--overwrite"};
  std::vector<std::string> arguments = base;
  arguments.insert(arguments.end(), {a, b});
  TResult result = Run(arguments);
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Err.find("converted " + a + " -> " + Out / "a_48-24.wav" + "\n"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("failed " + b + ": "), std::string::npos) << result.Err;
  EXPECT_EQ(result.Err.find("\x1b["), std::string::npos) << "no status line off a terminal";
  EXPECT_TRUE(result.Out.empty());

  arguments = base;
  arguments.insert(arguments.end(), {"--quiet", a, b});
  result = Run(arguments);
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err.find(a), std::string::npos) << result.Err;
  EXPECT_EQ(result.Err.rfind("failed " + b + ": ", 0), 0u) << result.Err;
  // The stand-in's error line follows its failure.
  EXPECT_NE(result.Err.find("\n    "), std::string::npos) << result.Err;
  EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 2) << result.Err;
}

// It never asks: an existing output is skipped with a note and stays as it
// was, unless --overwrite; both end with 0.
TEST_F(CliProcess, ExistingOutputIsSkippedUnlessOverwriteIsGiven) {
  const std::string source = Source("a.wav");
  const std::string output = Out / "a_48-24.wav";
  test::WriteFile(output, "earlier output");
  const std::vector<std::string> arguments{"--rate", "48000", "--bits", "24", "--output", Out.Path(), source};

  TResult result = Run(arguments);
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_NE(result.Err.find("skipped " + source), std::string::npos) << result.Err;
  EXPECT_EQ(test::ReadFile(output), "earlier output");
  EXPECT_TRUE(ConvertedSources(Record).empty());

  std::vector<std::string> overwrite = arguments;
  overwrite.insert(overwrite.begin(), "--overwrite");
  result = Run(overwrite);
  EXPECT_EQ(result.Status, 0) << result.Err;
  const auto format = test::ReadWavFormat(output);
  ASSERT_TRUE(format);
  EXPECT_EQ(format->Rate, 48000u);
}

// The report names each file with what became of it and the output's
// format as read back; a name that is no UTF-8 keeps its exact bytes.
TEST_F(CliProcess, ReportRecordsEachFileWithExactNames) {
  const std::string odd = Source("caf\xE9 \x80.wav", 1);
  const std::string plain = Source("sub/plain.wav");
  Env.Set("RATEMILL_TC_RULES", "fails.wav:EXIT_CODE=3");
  const std::string fails = Source("fails.wav");
  const TResult result =
      Run({"--rate", "48000", "--bits", "24", "--report", Report, "--output", Out.Path(), In.Path()});
  EXPECT_EQ(result.Status, 1) << result.Err;

  std::map<std::string, nlohmann::json> lines;
  const std::string text = test::ReadFile(Report);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const nlohmann::json object = nlohmann::json::parse(text.substr(start, end - start));
    lines[object.value("source_hex", std::string()).empty() ? "text" : "hex"] = object;
  }
  const std::vector<TReportRecord> records = ReadReport(Report);
  ASSERT_EQ(records.size(), 3u);
  std::map<std::string, TReportRecord> bySource;
  for (const TReportRecord& record : records) bySource[record.Source] = record;
  ASSERT_EQ(bySource.count(odd), 1u) << "the exact bytes read back";

  const TReportRecord& converted = bySource[odd];
  EXPECT_EQ(converted.State, TFileState::Done);
  EXPECT_EQ(converted.Output, Out / "caf\xE9 \x80_48-24.wav");
  EXPECT_TRUE(platform::FileExists(converted.Output));
  EXPECT_EQ(converted.ExitCode, 0);
  ASSERT_TRUE(converted.Format);
  EXPECT_EQ(converted.Format->SampleRate, 48000);
  EXPECT_EQ(converted.Format->BitsPerSample, 24);
  EXPECT_EQ(converted.Format->Channels, 1);
  EXPECT_EQ(bySource[plain].Format->Channels, 2);

  const TReportRecord& failed = bySource[fails];
  EXPECT_EQ(failed.State, TFileState::Failed);
  EXPECT_EQ(failed.ExitCode, 3);
  EXPECT_NE(failed.Reason.find("exit code 3"), std::string::npos) << failed.Reason;
  EXPECT_FALSE(failed.Format);

  // The file itself: the odd name's line carries its bytes as hex.
  ASSERT_EQ(lines.count("hex"), 1u);
  EXPECT_EQ(lines["hex"]["state"], "converted");
  EXPECT_NE(lines["hex"]["source_hex"].get<std::string>().find("636166e920802e776176"), std::string::npos);
}

// A run killed halfway leaves a report of whole records; resuming from it
// converts exactly the files it does not record as converted.
TEST_F(CliProcess, ResumeAfterAKilledRunConvertsExactlyTheRest) {
  std::vector<std::string> sources;
  for (int i = 0; i < 6; ++i) sources.push_back(Source("f" + std::to_string(i) + ".wav"));
  Env.Set("RATEMILL_TC_SLEEP_MS", "250");
  const std::string times = Logs / "times.txt";
  Env.Set("RATEMILL_TC_TIMES", times);
  std::vector<std::string> arguments{"--rate", "48000",    "--bits",   "24",       "-j",
                                     "1",      "--output", Out.Path(), "--report", Report};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  {
    TCliChild child(Program, arguments, Logs);
    ASSERT_TRUE(WaitUntil([&] { return ReadReport(Report).size() >= 2; }));
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait().Status, 128 + SIGKILL);
  }
  // The converter it left running ends by itself: it finishes (each call
  // the stand-in began then has its line of times) or dies of the broken
  // pipe at its next progress line, which leaves no line; either way it is
  // gone well within a second of its 250 ms.
  const auto ended = [&] {
    const std::string text = platform::FileExists(times) ? test::ReadFile(times) : "";
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) == ConvertedSources(Record).size();
  };
  WaitUntil(ended, 2s);
  Env.Unset("RATEMILL_TC_TIMES");

  // Every line is a whole record: the reader finds as many as there are lines.
  const std::string text = test::ReadFile(Report);
  EXPECT_EQ(text.back(), '\n');
  const auto lineCount = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::set<std::string> first = ReportSources(Report, TFileState::Done);
  EXPECT_EQ(ReadReport(Report).size(), lineCount);
  ASSERT_GE(first.size(), 2u);
  ASSERT_LT(first.size(), sources.size());

  const std::string record2 = Logs / "calls-2.txt";
  Env.Set("RATEMILL_TC_SLEEP_MS", "0");
  Env.Set("RATEMILL_TC_RECORD", record2);
  const std::string report2 = Logs / "report-2.jsonl";
  std::vector<std::string> resume{"--rate",   "48000",    "--bits", "24",       "--output",
                                  Out.Path(), "--resume", Report,   "--report", report2};
  resume.insert(resume.end(), sources.begin(), sources.end());
  const TResult result = Run(resume);
  EXPECT_EQ(result.Status, 0) << result.Err;

  std::multiset<std::string> expected;
  for (const std::string& source : sources) {
    if (!first.count(source)) expected.insert(source);
  }
  EXPECT_EQ(ConvertedSources(record2), expected) << "each file not yet converted, once; nothing else";
  EXPECT_EQ(ReportSources(report2, TFileState::Skipped), first);
  for (const std::string& source : sources) {
    const std::string name = std::filesystem::path(source).stem().string();
    EXPECT_TRUE(test::ReadWavFormat(Out / (name + "_48-24.wav"))) << name;
  }
  EXPECT_FALSE(HasTemporaryFile(Out.Path()));
}

// An output that was recorded as converted but no longer holds the chosen
// format (or is gone) is converted again on resume.
TEST_F(CliProcess, ResumeConvertsAgainWhereTheRecordedOutputIsNoLongerGood) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b.wav");
  const std::string c = Source("c.wav");
  const std::vector<std::string> arguments{"--rate",   "48000", "--bits", "24", "--output", Out.Path(),
                                           "--report", Report,  a,        b,    c};
  ASSERT_EQ(Run(arguments).Status, 0);
  test::WriteWav(Out / "a_48-24.wav", 44100, 24, 2, 10);  // another rate than chosen
  std::filesystem::remove(Out / "b_48-24.wav");
  Env.Set("RATEMILL_TC_RECORD", Logs / "calls-2.txt");
  std::vector<std::string> resume = arguments;
  resume.insert(resume.begin(), {"--overwrite", "--resume", Report});
  const TResult result = Run(resume);
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ConvertedSources(Logs / "calls-2.txt"), (std::multiset<std::string>{a, b}));
}

// The shares of a folder tree on three "machines" are disjoint and
// together convert every file once.
TEST_F(CliProcess, ShardsConvertEveryFileExactlyOnce) {
  std::set<std::string> all;
  for (const char* name : {"x/1.wav", "x/2.wav", "y/3.wav", "y/z/4.wav", "5.wav", "6.wav", "7.wav"})
    all.insert(Source(name));
  std::set<std::string> reported;
  for (int k = 1; k <= 3; ++k) {
    const std::string report = Logs / ("shard-" + std::to_string(k) + ".jsonl");
    const TResult result = Run({"--rate", "48000", "--bits", "24", "--output", Out.Path(), "--shard",
                                std::to_string(k) + "/3", "--report", report, In.Path()});
    EXPECT_EQ(result.Status, 0) << result.Err;
    for (const TReportRecord& record : ReadReport(report)) {
      EXPECT_TRUE(reported.insert(record.Source).second) << record.Source << " in two shards";
    }
  }
  EXPECT_EQ(reported, all);
  const std::multiset<std::string> calls = ConvertedSources(Record);
  EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()), all);
  EXPECT_EQ(calls.size(), all.size());
}

// Ctrl-C and SIGTERM stop the running converters; their temporary outputs
// are removed, nothing half-written stays, and the status is 130.
TEST_F(CliProcess, StopRequestLeavesNoTemporaryFileAndExits130) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove_all(Out.Path());
    platform::ForceDirectories(Out.Path());
    Env.Set("RATEMILL_TC_SLEEP_MS", "60000");
    Env.Set("RATEMILL_TC_PROGRESS_STEPS", "600");
    Env.Set("RATEMILL_TC_OPEN_EARLY", "1");
    const std::string report = Logs / ("stopped-" + std::to_string(signal) + ".jsonl");
    TCliChild child(Program,
                    {"--rate", "48000", "--bits", "24", "-j", "2", "--output", Out.Path(), "--report", report,
                     Source("a.wav"), Source("b.wav"), Source("c.wav")},
                    Logs);
    // Both converters have their temporary outputs open.
    ASSERT_TRUE(WaitUntil([&] { return NamesIn(Out.Path()).size() == 2; }))
        << ::testing::PrintToString(NamesIn(Out.Path()));
    const auto sent = std::chrono::steady_clock::now();
    child.Signal(signal);
    const TResult result = child.Wait();
    EXPECT_EQ(result.Status, 130) << result.Err;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 10s);
    EXPECT_TRUE(NamesIn(Out.Path()).empty()) << ::testing::PrintToString(NamesIn(Out.Path()));
    EXPECT_TRUE(ReportSources(report, TFileState::Done).empty());
    EXPECT_EQ(ReadReport(report).size(), 3u) << "each file's end is recorded, the stopped and the unstarted";
  }
}

// A dry run prints each converter call and converts nothing.
TEST_F(CliProcess, DryRunPrintsEachCallAndConvertsNothing) {
  const std::string a = Source("a.wav");
  const std::string b = Source("b b.wav");
  const TResult result =
      Run({"--dry-run", "--rate", "96000", "--bits", "16", "--twopass", "--output", Out.Path(), a, b});
  EXPECT_EQ(result.Status, 0) << result.Err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = result.Out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(result.Out.substr(start, end - start));
  ASSERT_EQ(lines.size(), 2u) << result.Out;
  const std::pair<std::string, std::string> files[] = {{a, Out / "a_96-16.wav"}, {b, Out / "b b_96-16.wav"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_NE(lines[i].find("ssrc.exe"), std::string::npos);
    EXPECT_NE(lines[i].find("--rate 96000"), std::string::npos);
    EXPECT_NE(lines[i].find("--bits 16"), std::string::npos);
    EXPECT_NE(lines[i].find("--twopass"), std::string::npos);
    EXPECT_NE(lines[i].find("\"" + files[i].first + "\" \"" + files[i].second + "\""), std::string::npos);
  }
  EXPECT_TRUE(NamesIn(Out.Path()).empty());
  EXPECT_FALSE(platform::FileExists(Record)) << "no converter ran";
  EXPECT_EQ(result.Err.find("converted"), std::string::npos) << "no summary of conversions that did not happen";
}

// A long list goes through in parts (a run each, so memory stays flat);
// together they hand every file to the converter once, in list order, and
// no part writes an output that an earlier part writes.
TEST_F(CliProcess, LongListIsCoveredOnceAcrossItsParts) {
  constexpr int kFiles = 4321;  // more than two parts
  std::vector<std::string> expected;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = In / ("f" + std::to_string(100000 + i) + ".wav");
    test::WriteWav(path, 44100, 8, 1, 10000);
    expected.push_back("\"" + path + "\" \"" + Out / ("f" + std::to_string(100000 + i) + "_48-24.wav") + "\"");
  }
  // Sorted after all of them, in the last part: its output is the first
  // file's, which an earlier part writes, so it is numbered.
  const std::string late = In / "z/f100000.wav";
  std::filesystem::create_directories(In / "z");
  test::WriteWav(late, 44100, 8, 1, 10000);
  expected.push_back("\"" + late + "\" \"" + Out / "f100000_48-24 (2).wav" + "\"");
  const TResult result =
      Run({"--dry-run", "--overwrite", "--rate", "48000", "--bits", "24", "--output", Out.Path(), In.Path()});
  EXPECT_EQ(result.Status, 0) << result.Err;
  std::vector<std::string> calls;
  std::size_t start = 0;
  for (std::size_t end; (end = result.Out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = result.Out.substr(start, end - start);
    const std::size_t quote = line.find('"');
    calls.push_back(quote == std::string::npos ? line : line.substr(quote));
  }
  EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace ratemill

namespace ratemill {
namespace {

// A folder given on the command line is mirrored under the output folder;
// a file given on its own lands at the top. Two sources of one output are
// numbered and the user is told; with --skip-existing a whole output is
// kept and one cut short is converted again.
TEST_F(CliProcess, LayoutClashesAndExistingOutputs) {
  const std::string deep = Source("tree/live/deep/take.wav");
  const std::string top = Source("tree/take.wav");
  const std::string alone = Source("other/take.wav");
  TResult result =
      Run({"--rate", "48000", "--bits", "24", "--output", Out.Path(), "--layout", "mirror", In / "tree", alone});
  EXPECT_EQ(result.Status, 0) << result.Err;
  // The lone file and the tree's top file both write "take_48-24.wav".
  EXPECT_NE(result.Err.find("same output " + Out / "take_48-24.wav"), std::string::npos) << result.Err;
  EXPECT_TRUE(test::ReadWavFormat(Out / "live/deep/take_48-24.wav").has_value());
  EXPECT_TRUE(test::ReadWavFormat(Out / "take_48-24.wav").has_value());
  EXPECT_TRUE(test::ReadWavFormat(Out / "take_48-24 (2).wav").has_value());
  EXPECT_EQ(ConvertedSources(Record), (std::multiset<std::string>{deep, top, alone}));

  // The deep output cut short, as a stopped run leaves it.
  std::filesystem::resize_file(Out / "live/deep/take_48-24.wav", 60);
  std::filesystem::remove(Record);
  result = Run({"--rate", "48000", "--bits", "24", "--output", Out.Path(), "--layout", "mirror", "--skip-existing",
                "--overwrite", In / "tree", alone});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(ConvertedSources(Record), (std::multiset<std::string>{deep}));
  EXPECT_TRUE(IsCompleteOutput(Out / "live/deep/take_48-24.wav"));
  EXPECT_FALSE(std::filesystem::exists(Out / "take_48-24 (3).wav"));
}

}  // namespace
}  // namespace ratemill
