// What the WAV handling adds to a conversion, for a 60 s stereo 96 kHz/24-bit
// source with broadcast metadata, converted to 48 kHz:
//  - BM_OutputCheckAndMetadata: the converter's wall time (the tests'
//    stand-in, run as a child) against the check, peak scan and metadata of
//    its output (`FinishOutput`); `finish_pct` is the share of the one in
//    the other.
//  - BM_ExtensibleSource: a whole job through the engine for the plain
//    source and for the same audio as WAVE_FORMAT_EXTENSIBLE (which is
//    prepared first), against one `cp` of the source; `extra_over_cp` is the
//    extensible job's extra time in copies.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "TempDir.h"
#include "WavBuilder.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPlan.h"
#include "platform/PlainMainThreadQueue.h"
#include "wav/WavOutput.h"

namespace {

using Clock = std::chrono::steady_clock;
using ratemill::test::TWavContent;

constexpr std::uint32_t kRate = 96000;
constexpr std::uint64_t kFrames = 60ull * kRate;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TWavContent Source(bool extensible) {
  TWavContent content;
  content.Extensible = extensible;
  content.Rate = kRate;
  content.Bits = 24;
  content.Data = ratemill::test::SineData(1, 24, 2, kFrames, kRate);
  std::string bext(602, '\0');
  bext += "A=PCM,F=96000,W=24,M=stereo,T=recorder\r\n";
  std::string cue;
  ratemill::test::Add32(cue, 100);
  for (std::uint32_t i = 0; i < 100; ++i) {
    for (std::uint32_t v : {i, i * 50000}) ratemill::test::Add32(cue, v);
    cue += "data";
    for (std::uint32_t v : {0u, 0u, i * 50000}) ratemill::test::Add32(cue, v);
  }
  // Even-sized, so the plain source goes to the converter as it is.
  std::string ixml = "<BWFXML><BWF_TIME_REFERENCE_LOW>96000</BWF_TIME_REFERENCE_LOW></BWFXML>";
  if (ixml.size() % 2 != 0) ixml += ' ';
  content.Before = {{"bext", bext}, {"iXML", ixml}};
  content.After = {{"cue ", cue}, {"LIST", std::string("INFOINAM\x06\0\0\0Title\0", 18)}};
  return content;
}

class TQuietObserver : public ratemill::IBatchObserver {
 public:
  void JobStarting(std::size_t, const ratemill::TBatchJob&) override {}
  void JobStartFailed(std::size_t, const ratemill::TBatchJob&, const std::string&) override { ++Failed; }
  void JobOutput(std::size_t, const std::string&, bool) override {}
  void JobErrorOutput(std::size_t, const std::string&, bool) override {}
  void JobEnded(std::size_t, const ratemill::TBatchJob&, const ratemill::TJobResult& result) override {
    if (!result.Accepted) ++Failed;
  }
  int Failed = 0;
};

// The converter whose time the output's check is held against: the tests'
// stand-in, which only writes a tone, or the one named in
// RATEMILL_BENCH_CONVERTER (such as tools/ssrc-sox, which really resamples).
std::string Converter() {
  const char* named = std::getenv("RATEMILL_BENCH_CONVERTER");
  return named != nullptr && *named != '\0' ? named : RATEMILL_TEST_CONVERTER;
}

// One job planned and run as a captured run does it; its wall time.
double RunJob(const std::string& source, const std::string& outputFolder, benchmark::State& state) {
  ratemill::TRunSettings controls;
  controls.SampleRate = 48000;
  controls.Bits = 24;
  ratemill::TPlanOptions options;
  options.Fragments = ratemill::BuildArgumentFragments(controls);
  options.BitsText = ratemill::ChosenBitsText(controls);
  options.OutputFolder = outputFolder;
  options.WholeOutputs = true;
  options.ProcessId = static_cast<std::uint32_t>(::getpid());
  const Clock::time_point start = Clock::now();
  ratemill::TWavHeaderReader header;
  auto plan = ratemill::PlanBatch({source}, options, ratemill::TSystemBatchFiles(), header);
  std::vector<ratemill::TBatchJob> jobs;
  for (auto& entry : plan) {
    entry.Job.ApplicationName = RATEMILL_TEST_CONVERTER;
    entry.Job.CommandLine = entry.Arguments;
    jobs.push_back(entry.Job);
  }
  ratemill::platform::TPlainMainThreadQueue queue;
  TQuietObserver observer;
  ratemill::TBatchEngine engine(queue, observer, ratemill::TRunnerSetup{}, 1);
  engine.Start(std::move(jobs));
  while (engine.Pump()) queue.WaitAndProcess();
  const double seconds = Seconds(start, Clock::now());
  if (observer.Failed != 0) state.SkipWithError("the conversion failed");
  std::filesystem::remove(plan[0].Job.Output);
  return seconds;
}

void BM_OutputCheckAndMetadata(benchmark::State& state) {
  ratemill::test::TTempDir dir;
  const std::string source = dir / "source.wav";
  ratemill::test::WriteFile(source, ratemill::test::BuildWav(Source(false)));
  const std::string converted = dir / "converted.wav";
  const std::string command = ShellQuote(Converter()) + " --rate 48000 --bits 24 " + ShellQuote(source) + " " +
                              ShellQuote(converted) + " > /dev/null";
  ratemill::wav::TWavJob job;
  job.Known = true;
  job.SourceRate = kRate;
  job.Channels = 2;
  job.SourceFrames = kFrames;
  double convert = 0, finish = 0, finishCpu = 0;
  int rounds = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("the converter failed");
    convert += Seconds(start, Clock::now());
    start = Clock::now();
    // The CPU time too: on a machine that others share, the wall time
    // measures them as well.
    const std::clock_t cpu = std::clock();
    const ratemill::wav::TOutputReport report = ratemill::wav::FinishOutput(source, converted, job, 48000);
    finishCpu += static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    const double seconds = Seconds(start, Clock::now());
    finish += seconds;
    if (!report.Fault.empty() || report.Carried.size() != 4) state.SkipWithError(report.Fault.c_str());
    state.SetIterationTime(seconds);
    ++rounds;
  }
  state.counters["convert_s"] = convert / rounds;
  state.counters["finish_s"] = finish / rounds;
  state.counters["finish_cpu_s"] = finishCpu / rounds;
  state.counters["finish_pct"] = 100.0 * finish / convert;
}
BENCHMARK(BM_OutputCheckAndMetadata)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ExtensibleSource(benchmark::State& state) {
  ratemill::test::TTempDir dir;
  ratemill::test::TTempDir out;
  const std::string plain = dir / "plain.wav";
  const std::string extensible = dir / "extensible.wav";
  ratemill::test::WriteFile(plain, ratemill::test::BuildWav(Source(false)));
  ratemill::test::WriteFile(extensible, ratemill::test::BuildWav(Source(true)));
  const std::string cp = "cp " + ShellQuote(extensible) + " " + ShellQuote(dir / "copy.wav");
  double plainTime = 0, extensibleTime = 0, cpTime = 0;
  int rounds = 0;
  for (auto _ : state) {
    plainTime += RunJob(plain, out.Path(), state);
    const double seconds = RunJob(extensible, out.Path(), state);
    extensibleTime += seconds;
    const Clock::time_point start = Clock::now();
    if (std::system(cp.c_str()) != 0) state.SkipWithError("cp failed");
    cpTime += Seconds(start, Clock::now());
    std::filesystem::remove(dir / "copy.wav");
    state.SetIterationTime(seconds);
    ++rounds;
  }
  state.counters["plain_s"] = plainTime / rounds;
  state.counters["extensible_s"] = extensibleTime / rounds;
  state.counters["cp_s"] = cpTime / rounds;
  state.counters["extra_over_cp"] = (extensibleTime - plainTime) / cpTime;
}
BENCHMARK(BM_ExtensibleSource)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
