#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchJob.h"
#include "platform/MainThreadQueue.h"
#include "process/RunnerStartupInfo.h"
#include "process/RunnerTypes.h"
#include "wav/WavSource.h"

namespace ratemill {

class TProcessRunner;

// How every converter of a run is started.
struct TRunnerSetup {
  TProcessPriority Priority = TProcessPriority::Normal;
  // Standard output and error captured and handed to the observer; without
  // it the converter runs in its own window and nothing is captured.
  bool Capture = true;
  TRunnerStartupInfo StartupInfo;
};

// Runs the jobs of one batch, up to `maxJobs` converters at once. One
// converter takes the jobs in list order; several take the largest sources
// first (by `TBatchJob::DataSize`; equal sizes in list order), so that a long
// file at the end of the list does not run alone after all others are done.
// Jobs with the same output keep their list order among themselves. A job
// whose output is the output of a job still running waits for it, and the
// jobs behind it in the start order wait too. The observer always hears of
// a job by its place in the list.
//
// The engine lives on the main thread and is driven by its owner:
//
//   engine.Start(jobs);
//   while (engine.Pump()) handle pending main-thread messages, waiting for one;
//
// Lines and ends arrive through the observer while the messages are handled.
class TBatchEngine {
 public:
  TBatchEngine(platform::IMainThreadQueue& queue, IBatchObserver& observer, TRunnerSetup setup, int maxJobs);
  // Running converters are stopped as by `Close`, without waiting for them.
  ~TBatchEngine();
  TBatchEngine(const TBatchEngine&) = delete;
  TBatchEngine& operator=(const TBatchEngine&) = delete;

  // Takes the jobs and removes the leftovers of earlier runs. Nothing starts
  // yet. A job's stand-in for its source is made just before its converter
  // starts; when it cannot be made, the job ends at once with the reason.
  void Start(std::vector<TBatchJob> jobs);

  // Starts the jobs that are due. True while the run is not over: a
  // converter runs, or a job is still to start.
  bool Pump();

  // No further job starts; running converters end as they would.
  void Cancel();
  // No further job starts, and running converters are asked to end at once,
  // then forced after `grace`. Their temporary files are removed when they
  // have ended. Keep pumping until `Pump` returns false.
  void Close(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  bool CancelRequested() const { return FCancelRequested; }
  bool Closing() const { return FClosing; }
  // A converter could not be started; nothing more starts.
  bool StartFailed() const { return FStartFailed; }
  // The indexes of the jobs whose converters run now, oldest first.
  std::vector<std::size_t> CurrentJobs() const;
  // How many jobs have been started (or failed to start) so far.
  std::size_t StartedJobs() const { return FNext; }
  int MaxJobs() const { return static_cast<int>(FSlots.size()); }

 private:
  // Where a busy slot's job stands. A source that the converter cannot read
  // is prepared first, and every output is checked and completed after the
  // converter, both on a worker thread of the slot, since both read whole
  // files that may be large.
  enum class TPhase { Idle, Preparing, Converting, Finishing };

  struct TSlot {
    std::unique_ptr<TProcessRunner> Runner;
    bool Busy = false;
    TPhase Phase = TPhase::Idle;
    std::thread Worker;
    // What the worker found, read on the main thread after joining it.
    wav::TPreparedSource Prepared;
    TJobResult Finished;
    std::size_t Job = 0;
    std::size_t Order = 0;  // start order, for `CurrentJobs`
    // The first line the converter wrote to its error output, if any.
    std::string FirstError;
    bool WroteError = false;
  };

  bool OutputBusy(const std::string& output) const;
  void DecideStartOrder();
  TProcessRunner& RunnerOf(TSlot& slot);
  void StartJob(TSlot& slot, std::size_t index);
  void RunConverter(TSlot& slot);
  void SourcePrepared(TSlot& slot);
  void JobFinished(TSlot& slot, std::uint32_t exitCode, int signal);
  void OutputFinished(TSlot& slot);
  // The job's end as the exit code and signal already tell it; the output
  // is then looked at by `ConcludeOutput` on the slot's worker.
  std::optional<TJobResult> Conclude(const TBatchJob& job, std::uint32_t exitCode, int signal) const;
  void EndJob(TSlot& slot, TJobResult result);
  void OnMessage(unsigned message, std::uintptr_t slot);

  platform::IMainThreadQueue& FQueue;
  IBatchObserver& FObserver;
  std::shared_ptr<platform::IMessageWindow> FWindow;
  // Ends the preparation of sources early when the engine closes.
  std::atomic<bool> FStop{false};
  TRunnerSetup FSetup;
  std::vector<TSlot> FSlots;
  std::vector<TBatchJob> FJobs;
  // The jobs' indexes in the order they start; `FNext` counts through it.
  std::vector<std::size_t> FOrder;
  std::size_t FNext = 0;
  std::size_t FStartOrder = 0;
  bool FCancelRequested = false;
  bool FClosing = false;
  bool FStartFailed = false;
};

}  // namespace ratemill
