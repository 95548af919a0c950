// Planning a run of 20,000 sources of a folder tree (200 folders of 100
// files, made once in a temporary folder): as the run planned before outputs
// could follow the tree (every output in one folder, each source added on
// its own), and mirrored under the output folder with the check for sources
// that would write one output and their numbering. The goal is a mirrored
// plan, clash check included, within one second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchPlan.h"

namespace {

constexpr int kFolders = 200;
constexpr int kFilesEach = 100;

struct TTree {
  TTree() {
    const std::string root = Dir.Path() + "in/";
    for (int f = 0; f < kFolders; ++f) {
      const std::string folder = root + "disc" + std::to_string(f / 20) + "/track" + std::to_string(f) + "/";
      std::filesystem::create_directories(folder);
      for (int i = 0; i < kFilesEach; ++i) {
        const std::string path = folder + "take" + std::to_string(i) + ".wav";
        std::ofstream(path) << "";
        Sources.push_back({path, root});
        Paths.push_back(path);
      }
    }
    std::filesystem::create_directories(Dir.Path() + "out");
  }
  ratemill::test::TTempDir Dir;
  std::vector<ratemill::TSourceEntry> Sources;
  std::vector<std::string> Paths;
};

const TTree& Tree() {
  static const TTree tree;
  return tree;
}

ratemill::TPlanOptions Options(ratemill::TOutputLayout layout) {
  ratemill::TRunSettings controls;
  controls.SampleRate = 48000;
  controls.Bits = 24;
  ratemill::TPlanOptions options;
  options.Fragments = ratemill::BuildArgumentFragments(controls);
  options.BitsText = "24";
  options.OutputFolder = Tree().Dir.Path() + "out/";
  options.Layout = layout;
  options.WholeOutputs = true;
  options.ProcessId = 1;
  return options;
}

void BM_PlanIntoOneFolder(benchmark::State& state) {
  const ratemill::TPlanOptions options = Options(ratemill::TOutputLayout::Folder);
  ratemill::TWavHeaderReader header;
  for (auto _ : state) {
    auto plan = ratemill::PlanBatch(Tree().Paths, options, ratemill::TSystemBatchFiles(), header);
    benchmark::DoNotOptimize(plan.data());
  }
  state.counters["entries"] = static_cast<double>(Tree().Paths.size());
}

void BM_PlanMirroredWithClashCheck(benchmark::State& state) {
  const ratemill::TPlanOptions options = Options(ratemill::TOutputLayout::Mirror);
  ratemill::TWavHeaderReader header;
  std::size_t clashes = 0;
  for (auto _ : state) {
    const ratemill::TSystemBatchFiles files;
    auto plan = ratemill::PlanBatch(Tree().Sources, options, files, header);
    clashes = ratemill::ResolveOutputClashes(plan, ratemill::TClashChoice::Number, options, files).size();
    benchmark::DoNotOptimize(plan.data());
  }
  if (clashes != 0) state.SkipWithError("a mirrored tree of distinct names has no clash");
  state.counters["entries"] = static_cast<double>(Tree().Sources.size());
}

// Every output in one folder: the 200 sources of each name clash, and each
// later one is numbered, which is the most the clash check can have to do.
void BM_PlanIntoOneFolderNumbered(benchmark::State& state) {
  const ratemill::TPlanOptions options = Options(ratemill::TOutputLayout::Folder);
  ratemill::TWavHeaderReader header;
  std::size_t numbered = 0;
  for (auto _ : state) {
    const ratemill::TSystemBatchFiles files;
    auto plan = ratemill::PlanBatch(Tree().Sources, options, files, header);
    numbered = ratemill::ResolveOutputClashes(plan, ratemill::TClashChoice::Number, options, files).size();
    benchmark::DoNotOptimize(plan.data());
  }
  if (numbered != static_cast<std::size_t>(kFilesEach * (kFolders - 1)))
    state.SkipWithError("every later source of a name is numbered");
}

BENCHMARK(BM_PlanIntoOneFolder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlanMirroredWithClashCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlanIntoOneFolderNumbered)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
