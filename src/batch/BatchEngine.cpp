#include "batch/BatchEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "batch/WholeOutput.h"
#include "platform/ConverterNames.h"
#include "platform/FileSystem.h"
#include "process/ProcessRunner.h"
#include "wav/WavOutput.h"

namespace ratemill {

namespace {

// How much of the converter's first error line a warning quotes.
constexpr std::size_t kErrorQuoteLength = 200;

// What a slot's worker posts when it is done.
constexpr unsigned kSourcePrepared = 1;
constexpr unsigned kOutputFinished = 2;

void RemovePrepared(const TBatchJob& job) {
  if (job.Wav.Way != wav::TSourceWay::Direct && !job.Wav.PreparedSource.empty())
    platform::RemoveFile(job.Wav.PreparedSource);
}

}  // namespace

TBatchEngine::TBatchEngine(platform::IMainThreadQueue& queue, IBatchObserver& observer, TRunnerSetup setup, int maxJobs)
    : FQueue(queue),
      FObserver(observer),
      FSetup(std::move(setup)),
      FSlots(static_cast<std::size_t>(std::max(1, maxJobs))) {
  FWindow = FQueue.CreateMessageWindow([this](unsigned message, std::uintptr_t slot) { OnMessage(message, slot); });
}

TBatchEngine::~TBatchEngine() {
  FStop = true;
  FWindow->Close();
  for (TSlot& slot : FSlots) {
    if (slot.Worker.joinable()) slot.Worker.join();
    if (!slot.Busy) continue;
    if (slot.Phase == TPhase::Converting) {
      if (const auto& process = slot.Runner->Process()) process->Terminate(std::chrono::milliseconds(2000));
      slot.Runner->StopWatching();
    }
    // The converter may still write for a moment; what it leaves is a
    // leftover of ours, cleared when its output is planned again.
    const TBatchJob& job = FJobs[slot.Job];
    if (!job.TempOutput.empty()) platform::RemoveFile(job.TempOutput);
    if (!job.StandIn.empty()) platform::RemoveFile(job.StandIn);
    RemovePrepared(job);
  }
}

void TBatchEngine::OnMessage(unsigned message, std::uintptr_t index) {
  if (index >= FSlots.size()) return;
  TSlot& slot = FSlots[index];
  if (slot.Worker.joinable()) slot.Worker.join();
  if (message == kSourcePrepared) SourcePrepared(slot);
  if (message == kOutputFinished) OutputFinished(slot);
}

void TBatchEngine::Start(std::vector<TBatchJob> jobs) {
  FJobs = std::move(jobs);
  FNext = 0;
  DecideStartOrder();
  for (const TBatchJob& job : FJobs) {
    for (const std::string& leftover : job.Leftovers) platform::RemoveFile(leftover);
  }
}

void TBatchEngine::DecideStartOrder() {
  FOrder.resize(FJobs.size());
  std::iota(FOrder.begin(), FOrder.end(), std::size_t{0});
  if (FSlots.size() < 2) return;
  std::stable_sort(FOrder.begin(), FOrder.end(),
                   [this](std::size_t a, std::size_t b) { return FJobs[a].DataSize > FJobs[b].DataSize; });
  // Jobs with one output must end in list order, so that the output holds
  // what the last of them wrote, as it would with one converter: within
  // each such group the places the sort gave are handed out in list order.
  std::map<std::string, std::vector<std::size_t>> places;
  for (std::size_t place = 0; place < FOrder.size(); ++place) places[FJobs[FOrder[place]].Output].push_back(place);
  for (auto& [output, group] : places) {
    if (group.size() < 2) continue;
    std::vector<std::size_t> jobs;
    for (std::size_t place : group) jobs.push_back(FOrder[place]);
    std::sort(jobs.begin(), jobs.end());
    for (std::size_t i = 0; i < group.size(); ++i) FOrder[group[i]] = jobs[i];
  }
}

bool TBatchEngine::OutputBusy(const std::string& output) const {
  return std::any_of(FSlots.begin(), FSlots.end(),
                     [&](const TSlot& slot) { return slot.Busy && FJobs[slot.Job].Output == output; });
}

bool TBatchEngine::Pump() {
  while (!FCancelRequested && !FClosing && !FStartFailed && FNext < FJobs.size()) {
    auto free = std::find_if(FSlots.begin(), FSlots.end(), [](const TSlot& slot) { return !slot.Busy; });
    if (free == FSlots.end() || OutputBusy(FJobs[FOrder[FNext]].Output)) break;
    StartJob(*free, FOrder[FNext++]);
  }
  const bool running = std::any_of(FSlots.begin(), FSlots.end(), [](const TSlot& slot) { return slot.Busy; });
  return running || (!FCancelRequested && !FClosing && !FStartFailed && FNext < FJobs.size());
}

TProcessRunner& TBatchEngine::RunnerOf(TSlot& slot) {
  if (slot.Runner) return *slot.Runner;
  slot.Runner = std::make_unique<TProcessRunner>(FQueue);
  TProcessRunner& runner = *slot.Runner;
  // The observer gets every line; a runner that kept them too would hold a
  // whole run's output until the run ends.
  TConsoleOptions options{TConsoleOption::OwnerData};
  if (FSetup.Capture) {
    options.Include(TConsoleOption::Redirect);
    options.Include(TConsoleOption::SeparateError);
  }
  runner.SetConsoleOptions(options);
  runner.SetPriority(FSetup.Priority);
  runner.SetStartupInfo(FSetup.StartupInfo);
  // Its own process group, so that stopping it reaches what it started.
  runner.SetCreationFlags(TRunnerFlags{TRunnerFlag::NewProcGroup});
  TSlot* owner = &slot;
  runner.SetOnRead([this, owner](TProcessRunner&, const std::string& s, bool startsOnNewLine) {
    FObserver.JobOutput(owner->Job, s, startsOnNewLine);
  });
  runner.SetOnErrorRead([this, owner](TProcessRunner&, const std::string& s, bool startsOnNewLine) {
    // A converter that says something there and still exits with 0 is
    // trusted with its output, but the user is told what it said.
    if (!owner->WroteError && !s.empty()) {
      owner->WroteError = true;
      owner->FirstError = s.substr(0, kErrorQuoteLength);
    }
    FObserver.JobErrorOutput(owner->Job, s, startsOnNewLine);
  });
  runner.SetOnTerminate([this, owner](TProcessRunner& sender, std::uint32_t exitCode) {
    JobFinished(*owner, exitCode, sender.ExitSignal());
  });
  return runner;
}

void TBatchEngine::StartJob(TSlot& slot, std::size_t index) {
  const TBatchJob& job = FJobs[index];
  slot.Job = index;
  slot.WroteError = false;
  slot.FirstError.clear();
  slot.Prepared = {};
  FObserver.JobStarting(index, job);
  slot.Busy = true;
  slot.Order = FStartOrder++;
  if (job.Wav.Way == wav::TSourceWay::Direct || job.Wav.PreparedSource.empty()) {
    RunConverter(slot);
    return;
  }
  slot.Phase = TPhase::Preparing;
  const std::uintptr_t number = static_cast<std::uintptr_t>(&slot - FSlots.data());
  slot.Worker = std::thread([this, &slot, &job, number] {
    try {
      slot.Prepared = wav::PrepareSource(job.Source, job.Wav, FStop);
    } catch (const std::exception& error) {
      slot.Prepared.Fault = error.what();
    }
    FWindow->Post(kSourcePrepared, number);
  });
}

void TBatchEngine::SourcePrepared(TSlot& slot) {
  const TBatchJob& job = FJobs[slot.Job];
  if (FClosing || !slot.Prepared.Fault.empty()) {
    TJobResult result;
    result.Reason = FClosing ? "the conversion was stopped because Ratemill is closing"
                             : "the source could not be prepared for the converter: " + slot.Prepared.Fault;
    RemovePrepared(job);
    EndJob(slot, std::move(result));
    return;
  }
  RunConverter(slot);
}

void TBatchEngine::RunConverter(TSlot& slot) {
  const TBatchJob& job = FJobs[slot.Job];
  TProcessRunner& runner = RunnerOf(slot);
  runner.SetApplicationName(job.ApplicationName);
  runner.SetCommandLine(job.CommandLine);
  runner.StartupInfo().Title = job.Title;
  slot.Phase = TPhase::Converting;
  if (!job.StandIn.empty()) {
    // The converter cannot open the source under its own name. Without the
    // stand-in it would only say it cannot open a file, so this job ends
    // here with the reason, and the run goes on.
    try {
      platform::RemoveFile(job.StandIn);
      platform::MakeStandIn(job.Source, job.StandIn);
    } catch (const std::exception& error) {
      TJobResult result;
      result.ExitCode = 1;
      result.Reason = std::string("no name the converter can open could be made for the source: ") + error.what();
      result.Note = job.NameNote;
      EndJob(slot, std::move(result));
      return;
    }
  }
  try {
    runner.Run();
  } catch (const std::exception& error) {
    FStartFailed = true;
    slot.Busy = false;
    slot.Phase = TPhase::Idle;
    RemovePrepared(job);
    if (!job.StandIn.empty()) platform::RemoveFile(job.StandIn);
    FObserver.JobStartFailed(slot.Job, job, error.what());
    return;
  }
}

void TBatchEngine::Cancel() { FCancelRequested = true; }

void TBatchEngine::Close(std::chrono::milliseconds grace) {
  if (FClosing) return;
  FClosing = true;
  FStop = true;
  for (TSlot& slot : FSlots) {
    if (!slot.Busy || slot.Phase != TPhase::Converting) continue;
    if (const auto& process = slot.Runner->Process()) process->Terminate(grace);
  }
}

std::vector<std::size_t> TBatchEngine::CurrentJobs() const {
  std::vector<const TSlot*> busy;
  for (const TSlot& slot : FSlots) {
    if (slot.Busy) busy.push_back(&slot);
  }
  std::sort(busy.begin(), busy.end(), [](const TSlot* a, const TSlot* b) { return a->Order < b->Order; });
  std::vector<std::size_t> jobs;
  for (const TSlot* slot : busy) jobs.push_back(slot->Job);
  return jobs;
}

namespace {

// Why an output of this format is not what the job chose; empty when it is.
std::string FormatMismatch(const TWavFormat& format, const TBatchJob& job) {
  if (job.Chosen.SampleRate != 0 && format.SampleRate != job.Chosen.SampleRate)
    return "the output has " + std::to_string(format.SampleRate) + " Hz where " +
           std::to_string(job.Chosen.SampleRate) + " Hz was chosen";
  if (job.Chosen.BitsPerSample != 0 && format.BitsPerSample != job.Chosen.BitsPerSample)
    return "the output has " + std::to_string(format.BitsPerSample) + " bits where " +
           std::to_string(job.Chosen.BitsPerSample) + " bits were chosen";
  return "";
}

// What is odd about an output that is accepted all the same; empty when
// nothing is.
std::string Oddities(const TWavFormat& format, const TBatchJob& job, const std::string& firstError, bool wroteError) {
  std::vector<std::string> notes;
  if (wroteError) notes.push_back("the converter wrote to its error output: " + firstError);
  // The name gives the rate in kHz, so that is what it can be held to. A
  // kept value differs only when the converter changes it on its own, as
  // the real one does with 8 bits, which it writes as 16.
  if (job.Chosen.SampleRate == 0 && job.Named.SampleRate != 0 &&
      format.SampleRate / 1000 != job.Named.SampleRate / 1000)
    notes.push_back("the output has " + std::to_string(format.SampleRate) + " Hz where its name says " +
                    std::to_string(job.Named.SampleRate / 1000) + " kHz");
  if (job.Chosen.BitsPerSample == 0 && job.Named.BitsPerSample != 0 && format.BitsPerSample != job.Named.BitsPerSample)
    notes.push_back("the output has " + std::to_string(format.BitsPerSample) + " bits where its name says " +
                    std::to_string(job.Named.BitsPerSample));
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text;
}

std::string DecibelText(double dbfs) {
  if (std::isinf(dbfs)) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f dBFS", dbfs);
  return text;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// What the user should hear about the levels and the metadata of an
// accepted output; empty when nothing.
std::string LevelAndMetadataNotes(const TJobResult& result) {
  std::vector<std::string> notes;
  if (result.SourcePeakDbfs && *result.SourcePeakDbfs > 0.0) {
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.1f dB", result.AddedAttenuationDb);
    notes.push_back("the floating-point source peaks at " + DecibelText(*result.SourcePeakDbfs) +
                    (result.AddedAttenuationDb > 0.0
                         ? std::string(", attenuated by ") + gain + " to avoid clipping"
                         : ", " + std::to_string(result.SourceClippedSamples) + " samples clipped"));
  }
  if (result.ClippedSamples > 0)
    notes.push_back(std::to_string(result.ClippedSamples) + " samples of the output are at full scale");
  if (!result.UnknownChunks.empty())
    notes.push_back("unknown chunks copied unchanged: " + JoinNames(result.UnknownChunks));
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "; ") + note;
  return text;
}

// The output's checks and completion, on the slot's worker: everything here
// reads or writes the files, so the main thread never waits on them.
TJobResult ConcludeOutput(const TBatchJob& job, TJobResult result, const wav::TPreparedSource& prepared,
                          const std::string& firstError, bool wroteError) {
  if (prepared.HasPeak) {
    result.SourcePeakDbfs = prepared.PeakDbfs;
    result.SourceClippedSamples = prepared.Clipped;
    result.AddedAttenuationDb = prepared.AttenuationDb;
  }
  if (platform::FileKind(job.TempOutput) == platform::TFileKind::Missing) {
    result.Reason = "the converter wrote no output file";
  } else if (result.Format = ReadOutputFormat(job.TempOutput); !result.Format) {
    result.Reason = "the converter's output has no readable WAV header";
  } else if (std::string mismatch = FormatMismatch(*result.Format, job); !mismatch.empty()) {
    result.Reason = std::move(mismatch);
  } else if (wav::TOutputReport report = wav::FinishOutput(job.Source, job.TempOutput, job.Wav,
                                                           static_cast<std::uint32_t>(job.Chosen.SampleRate));
             !report.Fault.empty()) {
    result.Reason = std::move(report.Fault);
  } else {
    result.Frames = report.Frames;
    if (report.HasPeak) result.PeakDbfs = report.Peak.Dbfs;
    result.ClippedSamples = report.Peak.Clipped;
    result.CarriedChunks = std::move(report.Carried);
    result.DroppedChunks = std::move(report.Dropped);
    result.UnknownChunks = std::move(report.Unknown);
    try {
      platform::RenameFile(job.TempOutput, job.Output);
      result.Accepted = true;
      result.Warning = Oddities(*result.Format, job, firstError, wroteError);
      if (std::string notes = LevelAndMetadataNotes(result); !notes.empty())
        result.Warning += (result.Warning.empty() ? "" : "; ") + notes;
      return result;
    } catch (const std::exception& error) {
      result.Reason = std::string("the output could not be put in place: ") + error.what();
    }
  }
  platform::RemoveFile(job.TempOutput);
  return result;
}

}  // namespace

std::optional<TJobResult> TBatchEngine::Conclude(const TBatchJob& job, std::uint32_t exitCode, int signal) const {
  TJobResult result;
  result.ExitCode = exitCode;
  result.Signal = signal;
  result.Note = job.NameNote;
  if (job.TempOutput.empty()) {
    // Written directly (the old batch way): nothing to decide here.
    result.Accepted = true;
    return result;
  }
  if ((exitCode != 0 || signal != 0) && FClosing) {
    result.Reason = "the converter was stopped because Ratemill is closing";
  } else if (signal != 0) {
    result.Reason = "the converter was ended by signal " + std::to_string(signal);
  } else if (exitCode != 0) {
    result.Reason = "the converter ended with exit code " + std::to_string(exitCode);
  } else {
    return std::nullopt;
  }
  platform::RemoveFile(job.TempOutput);
  return result;
}

void TBatchEngine::JobFinished(TSlot& slot, std::uint32_t exitCode, int signal) {
  const TBatchJob& job = FJobs[slot.Job];
  if (std::optional<TJobResult> result = Conclude(job, exitCode, signal)) {
    EndJob(slot, std::move(*result));
    return;
  }
  slot.Phase = TPhase::Finishing;
  const std::uintptr_t number = static_cast<std::uintptr_t>(&slot - FSlots.data());
  TJobResult start;
  start.ExitCode = exitCode;
  start.Signal = signal;
  start.Note = job.NameNote;
  slot.Worker = std::thread([this, &slot, &job, number, start] {
    try {
      slot.Finished = ConcludeOutput(job, start, slot.Prepared, slot.FirstError, slot.WroteError);
    } catch (const std::exception& error) {
      slot.Finished = start;
      slot.Finished.Reason = std::string("the output could not be checked: ") + error.what();
      platform::RemoveFile(job.TempOutput);
    }
    FWindow->Post(kOutputFinished, number);
  });
}

void TBatchEngine::OutputFinished(TSlot& slot) { EndJob(slot, std::move(slot.Finished)); }

void TBatchEngine::EndJob(TSlot& slot, TJobResult result) {
  const std::size_t index = slot.Job;
  slot.Busy = false;
  slot.Phase = TPhase::Idle;
  RemovePrepared(FJobs[index]);
  if (!FJobs[index].StandIn.empty()) platform::RemoveFile(FJobs[index].StandIn);
  FObserver.JobEnded(index, FJobs[index], result);
}

}  // namespace ratemill
