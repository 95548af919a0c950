/*
 * Tests how ParseCommandLine turns an argument list into an action and TCliOptions, and how
 * ApplyOverrides lays those options over stored TRunSettings. A bad value gives a UsageError whose
 * text names the option. A full command line fills every field. Only the values that were given
 * replace stored ones, and some run settings are forced whatever the file says. Help and version
 * give a ShowText action with text for standard output.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

namespace ratemill::cli {
namespace {

using TAction = TParsedCommandLine::TAction;

// Every bad value ends in a usage error whose message names the option, so
// a script's author sees at once which one to fix.
TEST(CliOptions, BadValuesAreUsageErrorsNamingTheOption) {
  // Each case is an argument list and a piece of text the usage message must contain. The cases
  // cover a comma decimal, negative and zero values, an unknown option, a wrongly cased layout, a
  // shard index of zero or above its count, an option with no value at the end, and no file at
  // all.
  const struct {
    std::vector<std::string> Arguments;
    const char* Named;
  } cases[] = {
      {{"--rate", "fast", "a.wav"}, "--rate"},
      {{"--rate", "0", "a.wav"}, "--rate"},
      {{"--rate", "-44100", "a.wav"}, "--rate"},
      {{"--bits", "12", "a.wav"}, "--bits"},
      {{"--bits", "24bit", "a.wav"}, "--bits"},
      {{"--att", "1,5", "a.wav"}, "--att"},
      {{"--att", "-3", "a.wav"}, "--att"},
      {{"--dither", "5", "a.wav"}, "--dither"},
      {{"--noise", "3", "a.wav"}, "--noise"},
      {{"--noise", "loud", "a.wav"}, "--noise"},
      {{"-j", "0", "a.wav"}, "-j"},
      {{"-j", "65", "a.wav"}, "-j"},
      {{"--priority", "realtime", "a.wav"}, "--priority"},
      {{"--layout", "tree", "a.wav"}, "--layout"},
      {{"--layout", "Mirror", "a.wav"}, "--layout"},
      {{"--shard", "4/3", "a.wav"}, "--shard"},
      {{"--shard", "0/3", "a.wav"}, "--shard"},
      {{"--frobnicate", "a.wav"}, "--frobnicate"},
      {{"a.wav", "--rate"}, "--rate"},
      {{"--twopass"}, "no files"},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& argument : c.Arguments) joined += argument + " ";
    // The joined arguments label each failure, so the failing case can be seen in the loop's
    // output.
    SCOPED_TRACE(joined);
    const TParsedCommandLine parsed = ParseCommandLine(c.Arguments);
    EXPECT_EQ(parsed.Action, TAction::UsageError);
    // The message only has to contain the name, so its wording around the name may change freely.
    EXPECT_NE(parsed.Text.find(c.Named), std::string::npos) << parsed.Text;
  }
}

TEST(CliOptions, ValuesAndFlagsReachTheOptions) {
  // Each option is given once, so each field below can be traced back to exactly one argument.
  const TParsedCommandLine parsed =
      ParseCommandLine({"--rate",     "48000",         "--bits",           "keep",      "--att",   "1.5",
                        "--twopass",  "--normalize",   "--dither",         "0",         "--noise", "default",
                        "--fast",     "--hp",          "--output",         "/out",      "-j",      "3",
                        "--priority", "low",           "--overwrite",      "--dry-run", "--quiet", "--report",
                        "r.jsonl",    "--resume",      "old.jsonl",        "--shard",   "2/5",     "--settings",
                        "s.ini",      "--no-metadata", "--float-headroom", "a.wav",     "folder"});
  ASSERT_EQ(parsed.Action, TAction::Run) << parsed.Text;
  const TCliOptions& o = parsed.Options;
  EXPECT_EQ(o.Paths, (std::vector<std::string>{"a.wav", "folder"}));
  EXPECT_EQ(o.Overrides.SampleRate, 48000);
  // "--bits keep" is stored as 0, not as a number of bits.
  EXPECT_EQ(o.Overrides.Bits, 0);
  // The attenuation stays the text as given, "1.5", not a parsed number.
  EXPECT_EQ(o.Overrides.Attenuation, "1.5");
  EXPECT_EQ(o.Overrides.Dither, 0);
  // "--noise default" is stored as -1.
  EXPECT_EQ(o.Overrides.NoiseShape, -1);
  EXPECT_EQ(o.Overrides.OutputFolder, "/out");
  EXPECT_EQ(o.Overrides.Jobs, 3);
  // "--priority low" maps to the Idle priority.
  EXPECT_EQ(o.Overrides.Priority, TProcessPriority::Idle);
  EXPECT_TRUE(o.Overwrite && o.DryRun && o.Quiet);
  EXPECT_EQ(o.ReportFile, "r.jsonl");
  EXPECT_EQ(o.ResumeFile, "old.jsonl");
  EXPECT_EQ(o.SettingsFile, "s.ini");
  // Shard is set only when --shard is given; "2/5" gives index 2 of 5.
  ASSERT_TRUE(o.Shard);
  EXPECT_EQ(o.Shard->Index, 2u);
  EXPECT_EQ(o.Shard->Count, 5u);

  // Overrides replace single values; what was not given stays as the file had it.
  TRunSettings stored;
  // Every stored value differs from its override, so each replacement shows in the result.
  stored.SampleRate = 44100;
  stored.Bits = 16;
  stored.Dither = 3;
  stored.NoiseShape = 2;
  stored.ConcurrentJobs = 8;
  stored.OldBatchWay = true;
  stored.TempFile = true;
  const TRunSettings applied = ApplyOverrides(stored, o.Overrides);
  EXPECT_EQ(applied.SampleRate, 48000);
  EXPECT_EQ(applied.Bits, 0);
  EXPECT_EQ(applied.Dither, 0);
  EXPECT_EQ(applied.NoiseShape, -1);
  EXPECT_EQ(applied.ConcurrentJobs, 3);
  EXPECT_TRUE(applied.TwoPass && applied.Normalize && applied.Fast && applied.UseHP);
  // No option touches TempFile here, so it keeps the stored true.
  EXPECT_TRUE(applied.TempFile);
  EXPECT_FALSE(applied.CopyMetadata);
  EXPECT_TRUE(applied.RaiseFloatAttenuation);
  // OldBatchWay ends false even though the stored settings have it true.
  EXPECT_FALSE(applied.OldBatchWay) << "the command line never opens a terminal per file";

  // A command line with only a path has no overrides, so all stored values come through.
  const TRunSettings untouched = ApplyOverrides(stored, ParseCommandLine({"a.wav"}).Options.Overrides);
  EXPECT_EQ(untouched.SampleRate, 44100);
  EXPECT_EQ(untouched.Bits, 16);
  EXPECT_EQ(untouched.Dither, 3);
  EXPECT_EQ(untouched.NoiseShape, 2);
  EXPECT_EQ(untouched.ConcurrentJobs, 8);
  EXPECT_TRUE(untouched.CopyMetadata);
  stored.CopyMetadata = false;
  // --metadata turns CopyMetadata back on over a stored false, so the override works in both
  // directions.
  EXPECT_TRUE(ApplyOverrides(stored, ParseCommandLine({"--metadata", "a.wav"}).Options.Overrides).CopyMetadata);
}

TEST(CliOptions, HelpAndVersionAreTextsForStandardOutput) {
  const TParsedCommandLine help = ParseCommandLine({"--help"});
  EXPECT_EQ(help.Action, TAction::ShowText);
  for (const char* option : {"--rate", "--shard", "--resume", "--report", "--dry-run", "--overwrite"})
    EXPECT_NE(help.Text.find(option), std::string::npos) << option;
  const TParsedCommandLine version = ParseCommandLine({"--version"});
  EXPECT_EQ(version.Action, TAction::ShowText);
  // rfind with position 0 checks only that the text starts with the program name.
  EXPECT_EQ(version.Text.rfind("ratemill-cli ", 0), 0u) << version.Text;
}

}  // namespace
}  // namespace ratemill::cli
