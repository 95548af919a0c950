// Where outputs go (the output folder, the source tree mirrored under it, or
// beside each source) and how a plan settles two sources that would write
// the same output.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "arguments/WavHeaderReader.h"
#include "batch/BatchPlan.h"
#include "batch/OutputLayout.h"

namespace ratemill {
namespace {

using platform::TFileKind;

class TStatedFiles : public IBatchFiles {
 public:
  TFileKind Kind(const std::string& path) const override {
    const auto it = Kinds.find(path);
    return it == Kinds.end() ? TFileKind::Missing : it->second;
  }
  platform::TFileFacts Facts(const std::string& path) const override { return {Kind(path), 100}; }
  std::vector<std::string> Names(const std::string& folder) const override {
    const auto it = Folders.find(folder);
    return it == Folders.end() ? std::vector<std::string>{} : it->second;
  }
  std::map<std::string, TFileKind> Kinds;
  std::map<std::string, std::vector<std::string>> Folders;
};

TPlanOptions Options96k16(const std::string& folder, TOutputLayout layout) {
  TRunSettings controls;
  controls.SampleRate = 96000;
  controls.Bits = 16;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = "16";
  options.OutputFolder = folder;
  options.Layout = layout;
  options.WholeOutputs = true;
  options.ProcessId = 77;
  return options;
}

std::vector<std::string> Outputs(const std::vector<TPlannedEntry>& plan) {
  std::vector<std::string> outputs;
  for (const TPlannedEntry& entry : plan) outputs.push_back(entry.Job.Output);
  return outputs;
}

// A name that is no UTF-8 ("\xff") and one holding U+FFFD itself must reach
// the output's path byte for byte in every layout.
TEST(OutputLayout, EachLayoutPlacesOutputsOfANestedTreeByteForByte) {
  const std::string root = "/music/set \xff/";
  const std::vector<TSourceEntry> sources = {
      {root + "take1.wav", root},
      {root + "live/\xef\xbf\xbd night/take2.wav", root},
      {root + "live/b\xe4nd/take3.wav", root},
      // Added on its own: its folder is its root, so nothing is mirrored.
      SingleSource("/elsewhere/deep/one.wav"),
  };
  struct TCase {
    TOutputLayout Layout;
    std::string OutputFolder;
    std::vector<std::string> Outputs;
  };
  const TCase cases[] = {
      {TOutputLayout::Folder,
       "/out/",
       {"/out/take1_96-16.wav", "/out/take2_96-16.wav", "/out/take3_96-16.wav", "/out/one_96-16.wav"}},
      {TOutputLayout::Mirror,
       "/out/",
       {"/out/take1_96-16.wav", "/out/live/\xef\xbf\xbd night/take2_96-16.wav", "/out/live/b\xe4nd/take3_96-16.wav",
        "/out/one_96-16.wav"}},
      {TOutputLayout::Beside,
       "/out/",
       {root + "take1_96-16.wav", root + "live/\xef\xbf\xbd night/take2_96-16.wav",
        root + "live/b\xe4nd/take3_96-16.wav", "/elsewhere/deep/one_96-16.wav"}},
      // Without an output folder every layout writes beside the sources.
      {TOutputLayout::Mirror,
       "",
       {root + "take1_96-16.wav", root + "live/\xef\xbf\xbd night/take2_96-16.wav",
        root + "live/b\xe4nd/take3_96-16.wav", "/elsewhere/deep/one_96-16.wav"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(OutputLayoutName(c.Layout)) + " into '" + c.OutputFolder + "'");
    TStatedFiles files;
    TWavHeaderReader header;
    const auto plan = PlanBatch(sources, Options96k16(c.OutputFolder, c.Layout), files, header);
    EXPECT_EQ(Outputs(plan), c.Outputs);
    // The converter is handed the temporary file in the output's own folder.
    for (const TPlannedEntry& entry : plan)
      EXPECT_EQ(platform::ExtractFilePath(entry.Job.TempOutput), platform::ExtractFilePath(entry.Job.Output));
  }
}

TEST(OutputLayout, ASourceOutsideItsRootIsPlacedAsIfAddedOnItsOwn) {
  EXPECT_EQ(OutputFolderOf({"/a/b/c.wav", "/x/"}, TOutputLayout::Mirror, "/out/"), "/out/");
  // A root that only shares the first letters of a folder's name is no parent.
  EXPECT_EQ(OutputFolderOf({"/ab/c/d.wav", "/a"}, TOutputLayout::Mirror, "/out/"), "/out/");
  EXPECT_EQ(OutputFolderOf({"/a/b/c/d.wav", "/a/"}, TOutputLayout::Mirror, "/out/"), "/out/b/c/");
}

TEST(OutputLayout, NamesAndStoredIndices) {
  for (TOutputLayout layout : {TOutputLayout::Folder, TOutputLayout::Mirror, TOutputLayout::Beside}) {
    EXPECT_EQ(ParseOutputLayout(OutputLayoutName(layout)), layout);
    EXPECT_EQ(OutputLayoutOfIndex(OutputLayoutIndex(layout)), layout);
  }
  EXPECT_EQ(OutputLayoutName(TOutputLayout::Mirror), "mirror");
  EXPECT_FALSE(ParseOutputLayout("Mirror").has_value());
  EXPECT_FALSE(ParseOutputLayout("").has_value());
  // A hand-edited index that names no layout keeps today's default.
  EXPECT_EQ(OutputLayoutOfIndex(7), TOutputLayout::Folder);
  EXPECT_EQ(OutputLayoutOfIndex(-1), TOutputLayout::Folder);
}

TEST(OutputClash, NumberedNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"/out/take1_96-16.wav", "/out/take1_96-16 (3).wav"},
      {"/out/a.b/take", "/out/a.b/take (3)"},
      {"/out/.hidden", "/out/.hidden (3)"},
  };
  for (const auto& [output, numbered] : cases) EXPECT_EQ(NumberedOutput(output, 3), numbered) << output;
}

// The folder layout sends every "take.wav" to one name: three sources of
// one output, and two of another.
std::vector<TSourceEntry> Takes() {
  return {SingleSource("/day1/take.wav"), SingleSource("/day1/other.wav"), SingleSource("/day2/take.wav"),
          SingleSource("/day3/take.wav"), SingleSource("/day1/other.wav")};
}

TEST(OutputClash, TwoAndThreeSourcesAreFoundBeforeAnythingRuns) {
  TStatedFiles files;
  TWavHeaderReader header;
  auto options = Options96k16("/out/", TOutputLayout::Folder);
  const auto plan = PlanBatch(Takes(), options, files, header);
  const std::vector<TOutputClash> clashes = FindOutputClashes(plan);
  ASSERT_EQ(clashes.size(), 2u);
  EXPECT_EQ(clashes[0].Output, "/out/take_96-16.wav");
  EXPECT_EQ(clashes[0].Entries, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(clashes[1].Output, "/out/other_96-16.wav");
  EXPECT_EQ(clashes[1].Entries, (std::vector<std::size_t>{1, 4}));

  // Mirrored, the takes of three days keep apart.
  options.Layout = TOutputLayout::Mirror;
  std::vector<TSourceEntry> tree;
  for (const char* day : {"day1", "day2", "day3"}) tree.push_back({std::string("/rec/") + day + "/take.wav", "/rec/"});
  EXPECT_TRUE(FindOutputClashes(PlanBatch(tree, options, files, header)).empty());
}

TEST(OutputClash, NumberingTakesTheFirstFreeNamesAndIsStable) {
  TStatedFiles files;
  // The first output and "(2)" are there from before the run; a crashed run
  // left a temporary file for "(3)".
  files.Kinds["/out/take_96-16.wav"] = TFileKind::Regular;
  files.Kinds["/out/take_96-16 (2).wav"] = TFileKind::Regular;
  files.Folders["/out/"] = {".take_96-16 (3).wav.ratemill-part-9-1"};
  const TPlanOptions options = Options96k16("/out/", TOutputLayout::Folder);
  TWavHeaderReader header;

  std::vector<std::vector<std::string>> rounds;
  for (int round = 0; round < 2; ++round) {
    auto plan = PlanBatch(Takes(), options, files, header);
    const auto changed = ResolveOutputClashes(plan, TClashChoice::Number, options, files);
    EXPECT_EQ(changed, (std::vector<std::size_t>{2, 3, 4}));
    EXPECT_TRUE(FindOutputClashes(plan).empty());
    // Only the first source's output stood there before: the overwrite
    // question is about that one alone.
    EXPECT_TRUE(plan[0].OutputExists);
    for (std::size_t i = 1; i < plan.size(); ++i) EXPECT_FALSE(plan[i].OutputExists) << i;
    for (const TPlannedEntry& entry : plan) EXPECT_EQ(entry.SameOutputBefore, -1);
    // The converter writes the numbered name's temporary file, and the
    // leftover of that name is cleared with it.
    EXPECT_NE(plan[2].Arguments.find(".take_96-16 (3).wav.ratemill-part-77-3"), std::string::npos);
    EXPECT_NE(plan[2].OutputArguments.find("\"/out/take_96-16 (3).wav\""), std::string::npos);
    EXPECT_EQ(plan[2].Job.Leftovers, (std::vector<std::string>{"/out/.take_96-16 (3).wav.ratemill-part-9-1"}));
    EXPECT_TRUE(plan[0].Job.Leftovers.empty());
    rounds.push_back(Outputs(plan));
  }
  EXPECT_EQ(rounds[0],
            (std::vector<std::string>{"/out/take_96-16.wav", "/out/other_96-16.wav", "/out/take_96-16 (3).wav",
                                      "/out/take_96-16 (4).wav", "/out/other_96-16 (2).wav"}));
  EXPECT_EQ(rounds[1], rounds[0]);
}

TEST(OutputClash, SkippingLeavesTheFirstSourceAlone) {
  TStatedFiles files;
  files.Kinds["/out/take_96-16.wav"] = TFileKind::Regular;
  const TPlanOptions options = Options96k16("/out/", TOutputLayout::Folder);
  TWavHeaderReader header;
  auto plan = PlanBatch(Takes(), options, files, header);
  const auto changed = ResolveOutputClashes(plan, TClashChoice::Skip, options, files);
  EXPECT_EQ(changed, (std::vector<std::size_t>{2, 3, 4}));
  const std::vector<bool> skipped{false, false, true, true, true};
  for (std::size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(!plan[i].SkipReason.empty(), skipped[i]);
    EXPECT_EQ(plan[i].SameOutputBefore, -1);
  }
  EXPECT_EQ(plan[2].SkipReason, kClashSkipReason);
  EXPECT_TRUE(plan[0].OutputExists);
  EXPECT_TRUE(FindOutputClashes(plan).empty());
}

TEST(OutputClash, APlanWithoutClashesIsLeftAsItWas) {
  TStatedFiles files;
  const TPlanOptions options = Options96k16("/out/", TOutputLayout::Folder);
  TWavHeaderReader header;
  auto plan = PlanBatch({SingleSource("/a/x.wav"), SingleSource("/a/y.wav")}, options, files, header);
  const std::vector<std::string> before = Outputs(plan);
  EXPECT_TRUE(ResolveOutputClashes(plan, TClashChoice::Number, options, files).empty());
  EXPECT_EQ(Outputs(plan), before);
}

}  // namespace
}  // namespace ratemill
