// The converter stand-in that the GUI and runner tests start: it must accept
// the converter's arguments, write what it is asked to, and fail and talk the
// way the real converter does, or those tests check the wrong thing.

#include <gtest/gtest.h>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "ConverterChecks.h"
#include "TempDir.h"
#include "WavFixture.h"

namespace ratemill::test {
namespace {

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// Builds argv in the converter's order: the program, then the options, then the source and
// destination as the last two arguments.
std::vector<std::string> Command(const std::vector<std::string>& options, const std::string& in,
                                 const std::string& out) {
  std::vector<std::string> argv{RATEMILL_TEST_CONVERTER};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(in);
  argv.push_back(out);
  return argv;
}

// One successful conversion: the input's format and layout, the options passed, and the rate, bits
// and frame count the output must have.
struct TConversionCase {
  const char* Name;
  std::uint32_t InRate;
  std::uint16_t InBits;
  std::uint16_t Channels;
  std::uint64_t Frames;
  TWavLayout Layout;
  std::vector<std::string> Options;
  std::uint32_t WantRate;
  std::uint16_t WantBits;
  std::uint64_t WantFrames;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const TConversionCase& c, std::ostream* os) { *os << c.Name; }

class TestConverterConversion : public ::testing::TestWithParam<TConversionCase> {};

TEST_P(TestConverterConversion, WritesCanonicalPcmOfTheRequestedFormat) {
  const TConversionCase& c = GetParam();
  TTempDir dir;
  WriteWav(dir / "in.wav", c.InRate, c.InBits, c.Channels, c.Frames, c.Layout);

  const TChildResult result = RunChild(Command(c.Options, dir / "in.wav", dir / "out.wav"));

  // ASSERT here, so that a failed run prints its stderr and the header checks never run against a
  // missing file.
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  const auto format = ReadWavFormat(dir / "out.wav");
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->FormatTag, 1);
  EXPECT_EQ(format->Rate, c.WantRate);
  EXPECT_EQ(format->Bits, c.WantBits);
  EXPECT_EQ(format->Channels, c.Channels);
  // An offset of 44 means the fmt chunk is the 16-byte one and no other chunk stands between it
  // and the data.
  EXPECT_EQ(format->DataOffset, 44u) << "the header must be the canonical one";
  // For RateAndBitsGiven this is 4800 frames × 2 channels × 3 bytes = 28800 data bytes.
  EXPECT_EQ(format->DataSize, c.WantFrames * c.Channels * (c.WantBits / 8));
  const auto fileSize = std::filesystem::file_size(dir / "out.wav");
  // The file must be the header, the data and one pad byte when the data size is odd, with nothing
  // after that.
  EXPECT_EQ(fileSize, 44 + format->DataSize + format->DataSize % 2);
  // The RIFF size counts every byte after the 8-byte RIFF header itself.
  EXPECT_EQ(format->RiffSize, fileSize - 8);

  const std::vector<int> percents = ProgressPercents(result.Out);
  ASSERT_FALSE(percents.empty());
  // Percentages may repeat but must never go back, and the last one must be 100.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  // stdout ends with the completion line, which comes after the last CR-ended update.
  EXPECT_TRUE(result.Out.ends_with("done\n"));
}

// WantFrames scales with the rate: 4410 frames at 44100 become 4800 at 48000, and 2205 at 22050
// become 4410 at 44100. EveryOtherOption passes the remaining options, each with its value, and
// leaves the rate unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, TestConverterConversion,
    ::testing::Values(
        TConversionCase{
            "RateAndBitsGiven", 44100, 16, 2, 4410, {}, {"--rate", "48000", "--bits", "24"}, 48000, 24, 4800},
        TConversionCase{"BothKept", 44100, 16, 2, 4410, {}, {}, 44100, 16, 4410},
        TConversionCase{"RateGivenBitsKept", 48000, 24, 1, 4800, {}, {"--rate", "32000"}, 32000, 24, 3200},
        // The real converter writes 16 bits where 8 are kept.
        TConversionCase{"EightBitsKeptAreWrittenAs16", 44100, 8, 2, 441, {}, {}, 44100, 16, 441},
        TConversionCase{"EightBitsKeptRateGiven", 22050, 8, 1, 2205, {}, {"--rate", "44100"}, 44100, 16, 4410},
        TConversionCase{
            "EveryOtherOption",
            44100,
            16,
            2,
            441,
            {},
            {"--bits", "8", "--att", "3", "--normalize", "--dither", "4", "--pdf", "1", "--profile", "fast"},
            44100,
            8,
            441},
        TConversionCase{"ThirtyTwoBitsKeptAreWrittenAs24", 44100, 32, 2, 441, {}, {}, 44100, 24, 441}),
    [](const auto& info) { return std::string(info.param.Name); });

// One refused run: the input to write, the options, extra environment for the child, and the exact
// stderr the converter would print.
struct TFailureCase {
  const char* Name;
  TConverterInput Input;
  std::vector<std::string> Options;
  TEnvironment Environment;
  std::string WantStderr;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const TFailureCase& c, std::ostream* os) { *os << c.Name; }

class TestConverterFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(TestConverterFailure, ReportsOnStderrExits255AndWritesNothing) {
  const TFailureCase& c = GetParam();
  TTempDir dir;
  WriteConverterInput(c.Input, dir / "in.wav");

  // The environment reaches only the child; FailAtHalfway uses it to make the run stop at 50%.
  const TChildResult result = RunChild(Command(c.Options, dir / "in.wav", dir / "out.wav"), c.Environment);

  ExpectConverterFailure(result, c.WantStderr, dir / "out.wav");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestConverterFailure,
    ::testing::Values(
        TFailureCase{"UnknownOption", TConverterInput::Pcm, {"--bogus"}, {}, "unrecognized option : --bogus\n"},
        TFailureCase{"MissingInput", TConverterInput::Missing, {}, {}, "cannot open input file.\n"},
        TFailureCase{"ExtensibleInput", TConverterInput::Extensible, {}, {}, "Error: Only PCM is supported.\n"},
        TFailureCase{"FloatInput", TConverterInput::Float, {}, {}, "Error: Only PCM is supported.\n"},
        TFailureCase{"NotAWavFile", TConverterInput::NotWav, {}, {}, "unknown error 1\n"},
        TFailureCase{"OddChunkBeforeData", TConverterInput::OddChunkFirst, {}, {}, "Couldn't find data chank\n"},
        TFailureCase{"UnsupportedBits",
                     TConverterInput::Pcm,
                     {"--bits", "12"},
                     {},
                     "Error: Only 8bit, 16bit and 24bit PCM are supported.\n"},
        TFailureCase{"ThirtyTwoBitsAsked",
                     TConverterInput::Pcm,
                     {"--bits", "32"},
                     {},
                     "Error: Only 8bit, 16bit and 24bit PCM are supported.\n"},
        TFailureCase{"FailAtHalfway",
                     TConverterInput::Pcm,
                     {},
                     {{"RATEMILL_TC_FAIL_AT", "50"}},
                     "Error: conversion failed at 50%.\n"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TestConverterArguments, ValueOfTheLastOptionMissingLeavesOnlyOnePathAndFails) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  // An empty attenuation text splits into a bare --att that swallows the
  // source path, as it would with the real converter.
  const TChildResult result = RunChild({RATEMILL_TEST_CONVERTER, "--att", dir / "in.wav", dir / "out.wav"});
  // After --att takes the source path as its value, only one path is left, which is a usage error
  // rather than a conversion.
  EXPECT_EQ(result.ExitCode, 255);
  EXPECT_NE(result.Err.find("usage:"), std::string::npos) << result.Err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

TEST(TestConverterArguments, RecordAppendsEveryCallsArgumentsEvenFailedOnes) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TEnvironment env{{"RATEMILL_TC_RECORD", dir / "calls.txt"}};
  const std::string in = dir / "in.wav";
  const std::string spaced = dir / "out with blanks.wav";

  EXPECT_EQ(RunChild(Command({"--rate", "48000", "--dither", "2"}, in, spaced), env).ExitCode, 0);
  EXPECT_EQ(RunChild(Command({"--bogus"}, in, dir / "x.wav"), env).ExitCode, 255);

  // Each call writes one argument per line and ends with a blank line. The path with blanks stays
  // on a single line, and the failed call is recorded as well.
  EXPECT_EQ(ReadFile(dir / "calls.txt"), "--rate\n48000\n--dither\n2\n" + in + "\n" + spaced + "\n\n" + "--bogus\n" +
                                             in + "\n" + dir / "x.wav" + "\n\n");
}

TEST(TestConverterKnobs, StderrLinesArriveAsGivenAndTheRunStillSucceeds) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TChildResult result = RunChild(Command({}, dir / "in.wav", dir / "out.wav"),
                                       {{"RATEMILL_TC_STDERR_LINES", "Warning: first\nWarning: second"}});
  EXPECT_EQ(result.ExitCode, 0);
  // The given text comes out on stderr, each line ended by a newline; nothing reaches stdout, and
  // the exit code stays 0.
  EXPECT_EQ(result.Err, "Warning: first\nWarning: second\n");
  EXPECT_EQ(result.Out.find("Warning"), std::string::npos);
  EXPECT_TRUE(ReadWavFormat(dir / "out.wav").has_value());
}

// Knobs for some files only: by RATEMILL_TC_MATCH, or by rules that give
// each file its own in one run.
TEST(TestConverterKnobs, PerFileKnobsFollowTheMatchAndTheRules) {
  // The expected result for one file. A Rate of 0 means no output file should exist, and the
  // format is then not checked.
  struct TOutcome {
    int ExitCode;        // -1: ended by a signal
    std::uint32_t Rate;  // 0: no output file
    std::uint16_t Bits;
    std::string Err;
  };
  struct TCase {
    std::string Name;
    TEnvironment Environment;
    TOutcome A, B;
  };
  // The output the command asks for: 48000 Hz, 24 bits, exit code 0 and an empty stderr.
  const TOutcome asked{0, 48000, 24, ""};
  // In "a rule wins over the variable", a.wav's rule EXIT_CODE=0 overrides
  // RATEMILL_TC_EXIT_CODE=3, while b.wav has no rule and keeps 3; the x.wav rule matches neither
  // file. In "rules give each file its own", b.wav exits 255 yet still leaves an output file in
  // the asked format. The c.wav rule and the "broken" entry leave both files as asked.
  const std::vector<TCase> cases{
      {"no knobs", {}, asked, asked},
      {"rate written for all", {{"RATEMILL_TC_WRITE_RATE", "44100"}}, {0, 44100, 24, ""}, {0, 44100, 24, ""}},
      {"bits written for all", {{"RATEMILL_TC_WRITE_BITS", "16"}}, {0, 48000, 16, ""}, {0, 48000, 16, ""}},
      {"rate written for the match",
       {{"RATEMILL_TC_WRITE_RATE", "44100"}, {"RATEMILL_TC_MATCH", "b.wav"}},
       asked,
       {0, 44100, 24, ""}},
      {"error output for the match",
       {{"RATEMILL_TC_STDERR_LINES", "careful"}, {"RATEMILL_TC_MATCH", "a.wav"}},
       {0, 48000, 24, "careful\n"},
       asked},
      {"failure for the match",
       {{"RATEMILL_TC_FAIL_AT", "50"}, {"RATEMILL_TC_MATCH", "a.wav"}},
       {255, 0, 0, "Error: conversion failed at 50%.\n"},
       asked},
      {"rules give each file its own",
       {{"RATEMILL_TC_RULES", "a.wav:WRITE_RATE=44100;b.wav:EXIT_CODE=255"}},
       {0, 44100, 24, ""},
       {255, 48000, 24, ""}},
      {"a rule with a signal", {{"RATEMILL_TC_RULES", "b.wav:SIGNAL=9"}}, asked, {-1, 48000, 24, ""}},
      {"no output for the match",
       {{"RATEMILL_TC_OUTPUT", "none"}, {"RATEMILL_TC_MATCH", "b.wav"}},
       asked,
       {0, 0, 0, ""}},
      {"a rule wins over the variable",
       {{"RATEMILL_TC_EXIT_CODE", "3"}, {"RATEMILL_TC_RULES", "x.wav:EXIT_CODE=4;a.wav:EXIT_CODE=0"}},
       asked,
       {3, 48000, 24, ""}},
      {"rules for other files change nothing", {{"RATEMILL_TC_RULES", "c.wav:EXIT_CODE=5;broken"}}, asked, asked},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    // a and b run in the same directory with the same environment, so only the file name decides
    // which knobs apply.
    for (const auto& [name, want] : {std::pair{"a", c.A}, std::pair{"b", c.B}}) {
      SCOPED_TRACE(name);
      const std::string in = dir / (std::string(name) + ".wav");
      const std::string out = dir / (std::string(name) + "_out.wav");
      WriteWav(in, 44100, 16, 2, 441);
      const TChildResult result = RunChild(Command({"--rate", "48000", "--bits", "24"}, in, out), c.Environment);
      EXPECT_EQ(result.ExitCode, want.ExitCode);
      EXPECT_EQ(result.Err, want.Err);
      const auto format = ReadWavFormat(out);
      // ASSERT here, since a file found where none was expected, or missing where one was, makes
      // the format checks meaningless.
      ASSERT_EQ(format.has_value(), want.Rate != 0);
      if (format) {
        EXPECT_EQ(format->Rate, want.Rate);
        EXPECT_EQ(format->Bits, want.Bits);
      }
    }
  }
}

TEST(TestConverterKnobs, RulesGiveOneFileItsOwnProgressSteps) {
  TTempDir dir;
  WriteWav(dir / "a.wav", 44100, 16, 2, 441);
  WriteWav(dir / "b.wav", 44100, 16, 2, 441);
  const TEnvironment environment{{"RATEMILL_TC_PROGRESS_STEPS", "2"}, {"RATEMILL_TC_RULES", "b.wav:PROGRESS_STEPS=4"}};
  const TChildResult a = RunChild(Command({}, dir / "a.wav", dir / "a_out.wav"), environment);
  const TChildResult b = RunChild(Command({}, dir / "b.wav", dir / "b_out.wav"), environment);
  // a.wav takes the global 2 steps and b.wav its rule's 4; N steps give N+1 updates, from 0 to
  // 100.
  EXPECT_EQ(ProgressPercents(a.Out), (std::vector<int>{0, 50, 100}));
  EXPECT_EQ(ProgressPercents(b.Out), (std::vector<int>{0, 25, 50, 75, 100}));
}

TEST(TestConverterKnobs, TwoPassesCountToAHundredTwice) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TChildResult result =
      RunChild(Command({"--twopass"}, dir / "in.wav", dir / "out.wav"), {{"RATEMILL_TC_PROGRESS_STEPS", "4"}});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // Each pass runs the full 0-to-100 sequence, and ProgressPercents returns both passes as one
  // list.
  EXPECT_EQ(ProgressPercents(result.Out), (std::vector<int>{0, 25, 50, 75, 100, 0, 25, 50, 75, 100}));
}

TEST(TestConverterKnobs, NonZeroExitCodeLeavesAHeaderOnlyFile) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 4410);
  const TChildResult result =
      RunChild(Command({"--rate", "48000"}, dir / "in.wav", dir / "out.wav"), {{"RATEMILL_TC_EXIT_CODE", "3"}});
  EXPECT_EQ(result.ExitCode, 3);
  // After a non-zero exit, the file holds only the 44-byte header, with a data size of 0.
  EXPECT_EQ(std::filesystem::file_size(dir / "out.wav"), 44u);
  const auto format = ReadWavFormat(dir / "out.wav");
  ASSERT_TRUE(format.has_value());
  EXPECT_EQ(format->DataSize, 0u);
}

TEST(TestConverterKnobs, ProgressStepsSetTheUpdates) {
  struct TCase {
    const char* Steps;
    std::vector<int> Want;
  };
  // With "0" steps no update is printed at all, yet the run still succeeds and writes its file.
  const TCase cases[] = {{"4", {0, 25, 50, 75, 100}}, {"1", {0, 100}}, {"0", {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Steps);
    TTempDir dir;
    WriteWav(dir / "in.wav", 44100, 16, 2, 441);
    const TChildResult result =
        RunChild(Command({}, dir / "in.wav", dir / "out.wav"), {{"RATEMILL_TC_PROGRESS_STEPS", c.Steps}});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_EQ(ProgressPercents(result.Out), c.Want);
    EXPECT_TRUE(ReadWavFormat(dir / "out.wav").has_value());
  }
}

TEST(TestConverterKnobs, SomeUpdatesCarryAnEtaTailThatALaterShorterUpdateLeavesBehind) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TChildResult result = RunChild(Command({}, dir / "in.wav", dir / "out.wav"));
  const auto segments = SplitConsoleSegments(result.Out);
  const auto withEta = std::find_if(segments.begin(), segments.end(),
                                    [](const auto& s) { return s.Text.find(", ETA =") != std::string::npos; });
  ASSERT_NE(withEta, segments.end()) << result.Out;
  // A shorter update printed after one with an ETA tail is what leaves that tail's characters
  // behind on a display that overwrites at each CR.
  EXPECT_TRUE(std::any_of(withEta + 1, segments.end(), [](const auto& s) {
    return s.Text.find("% processed") != std::string::npos && s.Text.find("ETA") == std::string::npos;
  })) << result.Out;
}

TEST(TestConverterKnobs, FloodsOfBothStreamsArriveWhole) {
  // Two folders whose paths have the same length, so the plain run's output
  // differs from the flooded run's by the flood alone.
  TTempDir plainDir;
  TTempDir dir;
  WriteWav(plainDir / "in.wav", 44100, 16, 2, 441);
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TChildResult plain = RunChild(Command({}, plainDir / "in.wav", plainDir / "out.wav"));
  const TChildResult flooded =
      RunChild(Command({}, dir / "in.wav", dir / "out.wav"),
               {{"RATEMILL_TC_FLOOD_BYTES", "300001"}, {"RATEMILL_TC_FLOOD_STDERR_BYTES", "200000"}});
  EXPECT_EQ(flooded.ExitCode, 0);
  // stdout grows by exactly the 300001 flood bytes, an odd count, and stderr holds the 200000-byte
  // flood alone; both streams must be captured complete.
  EXPECT_EQ(flooded.Out.size(), plain.Out.size() + 300001);
  EXPECT_EQ(flooded.Err.size(), 200000u);
  EXPECT_TRUE(flooded.Out.ends_with("done\n"));
}

TEST(TestConverterKnobs, TwoPassUsesAndRemovesTheTemporaryFile) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  const TChildResult result =
      RunChild(Command({"--twopass", "--tmpfile", dir / "scratch.tmp"}, dir / "in.wav", dir / "out.wav"));
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The pass headers arrive on stdout, with "Pass 2" on a line of its own after "Pass 1".
  EXPECT_NE(result.Out.find("Pass 1\n"), std::string::npos);
  EXPECT_NE(result.Out.find("\nPass 2\n"), std::string::npos);
  // The scratch file is gone after a successful run.
  EXPECT_FALSE(std::filesystem::exists(dir / "scratch.tmp"));
  EXPECT_TRUE(ReadWavFormat(dir / "out.wav").has_value());

  const TChildResult missing =
      RunChild(Command({"--twopass", "--tmpfile", dir / "no/such/scratch.tmp"}, dir / "in.wav", dir / "out2.wav"));
  // A tmpfile in a directory that does not exist fails like any other refused conversion.
  ExpectConverterFailure(missing, "cannot open temporary file.\n", dir / "out2.wav");
}

TEST(TestConverterKnobs, ProgressArrivesThroughThePipeWhileTheConverterStillRuns) {
  TTempDir dir;
  WriteWav(dir / "in.wav", 44100, 16, 2, 441);
  // Ten one-second slices: a converter that buffered its output would show
  // nothing until it ended.
  TChildProcess child(Command({}, dir / "in.wav", dir / "out.wav"), {{"RATEMILL_TC_SLEEP_MS", "10000"}});
  // Blocks until the first CR arrives. Unbuffered, that is the 0% update, which comes long before
  // the ten seconds are up.
  const std::string firstUpdate = child.ReadOutUntil('\r');
  EXPECT_NE(firstUpdate.find("   0% processed\r"), std::string::npos) << firstUpdate;
  // Buffered output would arrive all at once at the end, 100% and all.
  EXPECT_EQ(firstUpdate.find("100% processed"), std::string::npos) << firstUpdate;
  // The child must still be running when its first update arrives; killing it keeps the test from
  // waiting out the full ten seconds.
  EXPECT_TRUE(child.Running());
  child.Kill();
}

}  // namespace
}  // namespace ratemill::test
