// Planning against the file system itself, on every platform: the data size
// and the formats that planning learns from real sources.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WavFixture.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchPlan.h"
#include "batch/WholeOutput.h"

namespace ratemill {
namespace {

TPlanOptions Options48k24() {
  TRunSettings controls;
  controls.SampleRate = 48000;
  controls.Bits = 24;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = "24";
  options.WholeOutputs = true;
  return options;
}

TEST(BatchPlan, DataSizeFromRealFiles) {
  test::TTempDir dir;
  test::WriteWav(dir / "a.wav", 44100, 16, 2, 1000);
  test::WriteWav(dir / "header-only.wav", 44100, 16, 2, 0);
  const std::vector<std::string> sources{dir / "a.wav", dir / "header-only.wav", dir / "missing.wav", dir.Path()};
  TWavHeaderReader header;
  const auto plan = PlanBatch(sources, Options48k24(), TSystemBatchFiles(), header);
  ASSERT_EQ(plan.size(), 4u);
  const std::vector<std::uint64_t> sizes{4000, 0, 0, 0};
  for (std::size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].DataSize, sizes[i]) << sources[i];
  EXPECT_FALSE(plan[3].SkipReason.empty());
}

// What the output must be (the chosen rate and bits, 0 where kept) and what
// its name says it is (the source's own where kept).
TEST(BatchPlan, ChosenAndNamedFormats) {
  test::TTempDir dir;
  struct TCase {
    std::string Name;
    int Rate;
    int Bits;
    std::uint16_t SourceBits;
    TWavFormat Chosen, Named;
    std::string OutputName;
  };
  const std::vector<TCase> cases{
      {"both chosen", 48000, 24, 16, {48000, 24}, {48000, 24}, "a_48-24.wav"},
      {"rate kept", 0, 16, 24, {0, 16}, {44100, 16}, "a_44-16.wav"},
      {"bits kept", 96000, 0, 24, {96000, 0}, {96000, 24}, "a_96-24.wav"},
      // The converter writes 16 bits from 8 and 24 from 32 where the bits
      // are kept: the name says what the output gets.
      {"8 bits kept", 96000, 0, 8, {96000, 0}, {96000, 16}, "a_96-16.wav"},
      {"32 bits kept", 96000, 0, 32, {96000, 0}, {96000, 24}, "a_96-24.wav"},
      {"both kept", 0, 0, 16, {0, 0}, {44100, 16}, "a_44-16.wav"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string source = dir / "a.wav";
    test::WriteWav(source, 44100, c.SourceBits, 2, 10);
    TRunSettings controls;
    controls.SampleRate = c.Rate;
    controls.Bits = c.Bits;
    TPlanOptions options;
    options.Fragments = BuildArgumentFragments(controls);
    options.BitsText = ChosenBitsText(controls);
    options.WholeOutputs = true;
    TWavHeaderReader header;
    const auto plan = PlanBatch({source}, options, TSystemBatchFiles(), header);
    ASSERT_EQ(plan.size(), 1u);
    const TBatchJob& job = plan[0].Job;
    EXPECT_EQ(job.Output, dir / c.OutputName);
    EXPECT_EQ(job.Chosen.SampleRate, c.Chosen.SampleRate);
    EXPECT_EQ(job.Chosen.BitsPerSample, c.Chosen.BitsPerSample);
    EXPECT_EQ(job.Named.SampleRate, c.Named.SampleRate);
    EXPECT_EQ(job.Named.BitsPerSample, c.Named.BitsPerSample);
    EXPECT_EQ(header.ReadCount(), c.Rate == 0 || c.Bits == 0 ? 1 : 0);
  }
}

// A source that is no WAV file (here the first four bytes of one) is refused
// at planning with its reason, before any converter starts; the sources
// around it are planned as ever.
TEST(BatchPlan, ASourceThatIsNoWavIsRefusedAtPlanning) {
  test::TTempDir dir;
  test::WriteWav(dir / "a.wav", 22050, 8, 1, 10);
  test::WriteFile(dir / "b.wav", "RIFF");
  TRunSettings controls;
  controls.SampleRate = 0;
  controls.Bits = 0;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = "nicht ändern";
  TWavHeaderReader header;
  const auto plan = PlanBatch({dir / "a.wav", dir / "b.wav"}, options, TSystemBatchFiles(), header);
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan[0].Job.Output, dir / "a_22-16.wav");
  EXPECT_TRUE(plan[0].SkipReason.empty());
  EXPECT_NE(plan[1].SkipReason.find("not a WAV file"), std::string::npos) << plan[1].SkipReason;
  EXPECT_TRUE(plan[1].Job.Output.empty());
  EXPECT_TRUE(plan[1].Arguments.empty());
}

}  // namespace
}  // namespace ratemill

namespace ratemill {
namespace {

// A run stopped halfway left one whole output and one cut short: with the
// option on, the first source is kept as done and the second converted
// again; with it off, both are converted (after the overwrite question).
TEST(SkipExisting, KeepsAWholeOutputAndConvertsATruncatedOneAgain) {
  test::TTempDir dir;
  for (const char* name : {"good.wav", "cut.wav", "new.wav"}) test::WriteWav(dir / name, 44100, 16, 2, 2000);
  test::TTempDir out;
  test::WriteWav(out / "good_48-24.wav", 48000, 24, 2, 2178);
  test::WriteWav(out / "cut_48-24.wav", 48000, 24, 2, 2178);
  std::filesystem::resize_file(out / "cut_48-24.wav", 44 + 1000);
  EXPECT_TRUE(IsCompleteOutput(out / "good_48-24.wav"));
  EXPECT_FALSE(IsCompleteOutput(out / "cut_48-24.wav"));
  EXPECT_FALSE(IsCompleteOutput(out / "missing.wav"));

  const std::vector<std::string> sources{dir / "good.wav", dir / "cut.wav", dir / "new.wav"};
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipping existing outputs" : "converting all");
    TPlanOptions options = Options48k24();
    options.OutputFolder = out.Path();
    options.SkipExisting = skip;
    TWavHeaderReader header;
    const TSystemBatchFiles files;
    auto plan = PlanBatch(sources, options, files, header);
    ResolveOutputClashes(plan, TClashChoice::Number, options, files);
    const auto kept = SkipCompleteOutputs(plan, options, files);
    EXPECT_EQ(kept, skip ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    EXPECT_EQ(plan[0].SkipReason, skip ? kCompleteOutputReason : "");
    EXPECT_EQ(plan[1].SkipReason, "");
    EXPECT_TRUE(plan[1].OutputExists);
    EXPECT_EQ(plan[2].SkipReason, "");
  }
}

// A numbered output that an earlier run of the same list wrote is that
// source's own: with existing outputs kept it is taken again and kept,
// so a stopped run of clashing sources finishes without a third copy.
TEST(SkipExisting, ANumberedOutputOfAnEarlierRunIsKept) {
  test::TTempDir in;
  std::filesystem::create_directories(in / "a");
  std::filesystem::create_directories(in / "b");
  test::WriteWav(in / "a/take.wav", 44100, 16, 2, 2000);
  test::WriteWav(in / "b/take.wav", 44100, 16, 2, 2000);
  test::TTempDir out;
  test::WriteWav(out / "take_48-24.wav", 48000, 24, 2, 2178);
  test::WriteWav(out / "take_48-24 (2).wav", 48000, 24, 2, 2178);
  TPlanOptions options = Options48k24();
  options.OutputFolder = out.Path();
  options.SkipExisting = true;
  TWavHeaderReader header;
  const TSystemBatchFiles files;
  auto plan = PlanBatch(std::vector<std::string>{in / "a/take.wav", in / "b/take.wav"}, options, files, header);
  EXPECT_EQ(ResolveOutputClashes(plan, TClashChoice::Number, options, files), std::vector<std::size_t>{1});
  EXPECT_EQ(plan[1].Job.Output, out / "take_48-24 (2).wav");
  EXPECT_EQ(SkipCompleteOutputs(plan, options, files), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace ratemill
