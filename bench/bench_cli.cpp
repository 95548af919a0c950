// ratemill-cli against the plain ways of calling the same converter, each
// measured once per iteration, one after the other, so both see the same
// machine:
//  - PerFileCost: 5,000 files with a converter that exits at once, `-j 1`,
//    against a shell loop calling it for the same files (goal: at most 1.15
//    of the loop's time per file);
//  - SoxTwoJobs: eight 60-s stereo files to 48 kHz/24 bits in two passes with
//    the sox converter (tools/ssrc-sox), `-j 2` against `parallel -j2`
//    running the same converter commands (goal: at most 1.02);
//  - LongFileLast: the same eight files with an 8-minute file last in the
//    list, `-j 2` against `parallel -j2` in list order (goal: at most 0.75,
//    since the largest file starts first);
//  - PeakMemory: 100,000 small files with a converter that exits at once;
//    ratemill-cli's peak resident size (goal: at most 60 MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct TCommandRun {
  double Seconds = 0;
  long PeakKiB = 0;
  int Status = -1;
};

// Runs `command` through the shell with its output discarded; its time, its
// exit status and the peak resident size of the shell's child tree's
// largest process (the shell execs a single command, so that is the command).
TCommandRun RunCommand(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cannot start the shell");
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  TCommandRun run;
  run.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.PeakKiB = usage.ru_maxrss;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A program folder with ratemill-cli and `converter` as its ssrc.exe.
struct TProgram {
  explicit TProgram(const std::string& converter) {
    std::filesystem::copy_file(RATEMILL_CLI, Dir / "ratemill-cli");
    std::filesystem::create_symlink(converter, Dir / "ssrc.exe");
  }
  std::string Cli() const { return ShellQuote(Dir / "ratemill-cli"); }
  std::string Converter() const { return ShellQuote(Dir / "ssrc.exe"); }
  ratemill::test::TTempDir Dir;
};

std::vector<std::string> EmptySources(const ratemill::test::TTempDir& dir, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i) + ".wav"));
    std::ofstream(paths.back()).close();
  }
  return paths;
}

void BM_PerFileCost(benchmark::State& state) {
  constexpr int kFiles = 5000;
  TProgram program("/bin/true");
  ratemill::test::TTempDir sources;
  ratemill::test::TTempDir outputs;
  EmptySources(sources, kFiles);
  // Parameter expansion only: no process per file beside the converter's.
  const std::string loop = "for f in " + ShellQuote(sources.Path()) + "*.wav; do n=${f##*/}; " + program.Converter() +
                           " --rate 48000 --bits 24 --dither 2 \"$f\" " + ShellQuote(outputs.Path()) +
                           "\"${n%.wav}_48-24.wav\"; done";
  const std::string cli = program.Cli() + " -j 1 --rate 48000 --bits 24 --dither 2 --output " +
                          ShellQuote(outputs.Path()) + " " + ShellQuote(sources.Path());
  for (auto _ : state) {
    const TCommandRun run = RunCommand(cli);
    const TCommandRun shell = RunCommand(loop);
    state.SetIterationTime(run.Seconds);
    state.counters["cli_ms_per_file"] = run.Seconds * 1000 / kFiles;
    state.counters["loop_ms_per_file"] = shell.Seconds * 1000 / kFiles;
    state.counters["ratio"] = run.Seconds / shell.Seconds;
  }
}

// `count` stereo files of `seconds` each, made by sox.
std::vector<std::string> SoxSources(const ratemill::test::TTempDir& dir, int count, int seconds,
                                    const std::string& prefix) {
  std::vector<std::string> paths;
  const std::string first = dir / (prefix + "0.wav");
  RunCommand("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(first) + " synth " + std::to_string(seconds) +
             " sine 440 sine 660 vol 0.5");
  paths.push_back(first);
  for (int i = 1; i < count; ++i) {
    paths.push_back(dir / (prefix + std::to_string(i) + ".wav"));
    std::filesystem::copy_file(first, paths.back());
  }
  return paths;
}

// ratemill-cli over `paths` against parallel running the same converter
// calls in list order, both two at a time.
void CompareWithParallel(benchmark::State& state, const std::vector<std::string>& paths) {
  TProgram program(RATEMILL_SOX_CONVERTER);
  ratemill::test::TTempDir outputs;
  ratemill::test::TTempDir parallelOutputs;
  const std::string options = " --rate 48000 --bits 24 --twopass --dither 2 ";
  std::string cli = program.Cli() + " -j 2" + options + "--overwrite --output " + ShellQuote(outputs.Path());
  const std::string commands = parallelOutputs / "commands.txt";
  {
    std::ofstream out(commands);
    for (const std::string& path : paths) {
      cli += " " + ShellQuote(path);
      const std::string name = std::filesystem::path(path).stem().string() + "_48-24.wav";
      out << program.Converter() << options << ShellQuote(path) << " " << ShellQuote(parallelOutputs / name) << "\n";
    }
  }
  const std::string parallel = "parallel --will-cite -j2 < " + ShellQuote(commands);
  for (auto _ : state) {
    const TCommandRun run = RunCommand(cli);
    const TCommandRun baseline = RunCommand(parallel);
    if (run.Status != 0 || baseline.Status != 0) state.SkipWithError("a conversion failed");
    state.SetIterationTime(run.Seconds);
    state.counters["cli_s"] = run.Seconds;
    state.counters["parallel_s"] = baseline.Seconds;
    state.counters["ratio"] = run.Seconds / baseline.Seconds;
  }
}

void BM_SoxTwoJobs(benchmark::State& state) {
  ratemill::test::TTempDir sources;
  CompareWithParallel(state, SoxSources(sources, 8, 60, "m"));
}

void BM_LongFileLast(benchmark::State& state) {
  ratemill::test::TTempDir sources;
  std::vector<std::string> paths = SoxSources(sources, 8, 60, "m");
  paths.push_back(SoxSources(sources, 1, 480, "long")[0]);
  CompareWithParallel(state, paths);
}

void BM_PeakMemory(benchmark::State& state) {
  constexpr int kFiles = 100000;
  TProgram program("/bin/true");
  ratemill::test::TTempDir sources;
  ratemill::test::TTempDir outputs;
  EmptySources(sources, kFiles);
  const std::string report = outputs / "report.jsonl";
  const std::string cli = program.Cli() + " -j 2 --rate 48000 --bits 24 --report " + ShellQuote(report) + " --output " +
                          ShellQuote(outputs.Path()) + " " + ShellQuote(sources.Path());
  for (auto _ : state) {
    std::filesystem::remove(report);
    const TCommandRun run = RunCommand(cli);
    state.SetIterationTime(run.Seconds);
    state.counters["peak_MB"] = static_cast<double>(run.PeakKiB) / 1024.0;
    state.counters["seconds"] = run.Seconds;
  }
}

}  // namespace

BENCHMARK(BM_PerFileCost)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SoxTwoJobs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LongFileLast)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
