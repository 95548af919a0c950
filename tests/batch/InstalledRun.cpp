// A check of an installed program under Windows, without its windows: decides
// the program's folders as the program does at start (here for the folder
// given, normally where the installer put ratemill.exe), finds the converter
// as the program does, and converts one source through the plan and the
// engine as a run of the window does.
//
// Usage: ratemill_installed_run <program folder> <source>
// Prints the folders, the converter and the outcome; exit code 0 only when
// the output is in place beside the source.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "arguments/WavHeaderReader.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPlan.h"
#include "platform/FileSystem.h"
#include "platform/PlainMainThreadQueue.h"
#include "platform/ProgramFolders.h"
#include "platform/WinText.h"

namespace {

using namespace ratemill;

class TPrintingObserver : public IBatchObserver {
 public:
  void JobStarting(std::size_t, const TBatchJob& job) override { std::printf("converting: %s\n", job.Source.c_str()); }
  void JobStartFailed(std::size_t, const TBatchJob&, const std::string& message) override {
    std::printf("converter did not start: %s\n", message.c_str());
  }
  void JobOutput(std::size_t, const std::string&, bool) override {}
  void JobErrorOutput(std::size_t, const std::string& s, bool) override { std::printf("converter: %s\n", s.c_str()); }
  void JobEnded(std::size_t, const TBatchJob& job, const TJobResult& result) override {
    Accepted = result.Accepted && platform::FileExists(job.Output);
    std::printf("output: %s\naccepted: %s\nreason: %s\nnote: %s\n", job.Output.c_str(), Accepted ? "yes" : "no",
                result.Reason.c_str(), result.Note.c_str());
  }
  bool Accepted = false;
};

int Run(const std::string& programFolder, const std::string& source) {
  const platform::TProgramFolders folders = platform::DecideProgramFolders(programFolder);
  std::printf("program folder: %s\ndata folder: %s\nportable: %s\n", folders.AppDir.c_str(), folders.DataDir.c_str(),
              folders.Portable ? "yes" : "no");
  const std::string converter = platform::LocateProgramFile(folders.AppDir, folders.DataDir, "ssrc.exe");
  std::printf("converter: %s\n", converter.c_str());
  if (converter.empty()) return 1;

  TRunSettings controls;
  controls.SampleRate = 48000;
  controls.Bits = 24;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = ChosenBitsText(controls);
  options.WholeOutputs = true;
  options.ProcessId = 1;
  TWavHeaderReader header;
  std::vector<TPlannedEntry> plan = PlanBatch({source}, options, TSystemBatchFiles(), header);
  std::vector<TBatchJob> jobs;
  for (TPlannedEntry& entry : plan) {
    entry.Job.ApplicationName = converter;
    entry.Job.CommandLine = entry.Arguments;
    jobs.push_back(entry.Job);
  }
  platform::TPlainMainThreadQueue queue;
  TPrintingObserver observer;
  TBatchEngine engine(queue, observer, TRunnerSetup{}, 1);
  engine.Start(jobs);
  while (engine.Pump()) queue.WaitAndProcess();
  return observer.Accepted ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ratemill_installed_run <program folder> <source>\n");
    return 2;
  }
  try {
    return Run(ratemill::platform::WideToUtf8(argv[1]), ratemill::platform::WideToUtf8(argv[2]));
  } catch (const std::exception& error) {
    std::printf("error: %s\n", error.what());
    return 1;
  }
}
