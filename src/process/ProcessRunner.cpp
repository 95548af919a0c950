/*
 * Starts one child process and moves it through Ready, Waiting and Running states, reporting its
 * output and its end on the main thread. Run builds a spawn request and can wire pipes for the
 * child's standard streams. It then either hands the child to a watch thread and one or two
 * readers, or waits for input idle and leaves it unwatched. Every watcher posts WM_RUNNER_DONE,
 * tagged with the run number, to a message window made on first need. HandleMessage routes read
 * notices to the readers and completions to CompletionArrived, which counts them down and fires
 * OnTerminate at zero.
 */
#include "process/ProcessRunner.h"

#include <exception>
#include <utility>

#include "platform/ErrorHandling.h"
#include "process/ConsoleThread.h"
#include "process/ProcessStartup.h"
#include "process/RWEHandles.h"
#include "process/WaitForProcessThread.h"

namespace ratemill {

using platform::TOsHandle;

// The readers' finish callbacks post completions just as the watch thread does, so a redirected
// run waits for one completion per started stream plus one from the watcher.
TProcessRunner::TProcessRunner(platform::IMainThreadQueue& queue)
    : FQueue(queue),
      FErrorReader(*this, TReaderStream::Error, [this] { PostCompletion(); }),
      FOutputReader(*this, TReaderStream::Output, [this] { PostCompletion(); }) {
  // Keeps the readers' OwnerData in step with the runner's default options from the start.
  SetConsoleOptions(FConsoleOptions);
}

// A destructor must not throw, so errors from stopping are swallowed. StopWatching does nothing
// unless Waiting, so the readers are stopped again here in every state.
TProcessRunner::~TProcessRunner() {
  try {
    StopWatching();
  } catch (...) {
  }
  FOutputReader.StopReading();
  FErrorReader.StopReading();
  // Closing the window drops queued notices and releases hand-overs that
  // threads of this runner may still be waiting in.
  if (FWindow) FWindow->Close();
  FProcess.reset();
  FThread.Reset();
}

void TProcessRunner::SetConsoleOptions(TConsoleOptions value) {
  FConsoleOptions = value;
  const bool ownerData = value.Contains(TConsoleOption::OwnerData);
  FOutputReader.SetOwnerData(ownerData);
  FErrorReader.SetOwnerData(ownerData);
}

void TProcessRunner::SetKeepLines(bool value) {
  FOutputReader.SetKeepLines(value);
  FErrorReader.SetKeepLines(value);
}

// SetReady runs first: while a watched run still has completions due it throws before the value
// changes; otherwise it also releases the previous run's handles.
void TProcessRunner::SetWaitForTerminate(bool value) {
  SetReady();
  FWaitForTerminate = value;
}

// Made once and reused by every later run; all its notices go through HandleMessage.
const std::shared_ptr<platform::IMessageWindow>& TProcessRunner::Window() {
  if (!FWindow) {
    FWindow =
        FQueue.CreateMessageWindow([this](unsigned message, std::uintptr_t wParam) { HandleMessage(message, wParam); });
  }
  return FWindow;
}

// Leaving Waiting with completions still due is refused; StopWatching zeroes the count first so it
// can pass.
void TProcessRunner::SetReady() {
  if (FState == TRunnerState::Waiting && FPendingCompletions > 0) throw EProcessRunnerError();
  FState = TRunnerState::Ready;
  CloseProcessHandles();
  FPendingCompletions = 0;
}

// `completions` is how many PostCompletion calls must arrive before the run counts as ended.
void TProcessRunner::SetWaiting(int completions) {
  if (FState != TRunnerState::Ready) throw EProcessRunnerError();
  FState = TRunnerState::Waiting;
  FPendingCompletions = completions;
}

// Running is the unwatched state: handles are let go at once and no completion or OnTerminate
// follows.
void TProcessRunner::SetRunning() {
  if (FState != TRunnerState::Ready) throw EProcessRunnerError();
  FState = TRunnerState::Running;
  CloseProcessHandles();
}

void TProcessRunner::CloseProcessHandles() {
  // A child whose end nobody has seen yet is collected in the background.
  FProcess.reset();
  FThread.Reset();
}

void TProcessRunner::Run() {
  SetReady();
  FProcessId = 0;
  FThreadId = 0;

  platform::TSpawnRequest request;
  // For example, a High priority with the suspend flag gives the high priority class bit together
  // with the suspended bit.
  request.CreationFlags = ComputeCreationFlags(FPriority, FCreationFlags);
  request.Program = TrimControl(FApplicationName);
  request.Folder = TrimControl(FCurrentDirectory);
  request.CommandLine = FCommandLine;
  request.EnvironmentBlock = StringsToMultiSz(FEnvironment);
  request.Startup = ComputeStartupRecord(FStartupInfo);

  const bool redirect = FConsoleOptions.Contains(TConsoleOption::Redirect);
  const bool separateError = FConsoleOptions.Contains(TConsoleOption::SeparateError);
  // A console program started from a window program gets a console window
  // of its own, which would flash up for every converter although all it
  // writes is captured here. Asked for a console or detached, it keeps that.
  if (redirect && !FCreationFlags.Contains(TRunnerFlag::NewConsole) && !FCreationFlags.Contains(TRunnerFlag::Detached))
    request.CreationFlags |= platform::creation::kNoWindow;
  const bool watch = redirect || FWaitForTerminate;
  if (watch) Window();  // made before the child exists, so it cannot fail after

  // Whatever is left in these sets when Run leaves, also by an error, is closed.
  TRWEHandles runnerHandles, childHandles;
  if (redirect) {
    platform::TPipeEnds output = platform::CreatePipe();
    childHandles.Store(TRWEHandles::kWrite, std::move(output.Write));
    runnerHandles.Store(TRWEHandles::kRead, std::move(output.Read));
    if (separateError) {
      platform::TPipeEnds error = platform::CreatePipe();
      childHandles.Store(TRWEHandles::kError, std::move(error.Write));
      runnerHandles.Store(TRWEHandles::kError, std::move(error.Read));
    } else {
      // Without SeparateError the child's error handle duplicates its output write end, so both
      // streams interleave in one pipe and only the output reader runs.
      childHandles.Store(TRWEHandles::kError, platform::DuplicateHandle(childHandles.Peek(TRWEHandles::kWrite)));
    }
    platform::TPipeEnds input = platform::CreatePipe();
    childHandles.Store(TRWEHandles::kRead, std::move(input.Read));
    runnerHandles.Store(TRWEHandles::kWrite, std::move(input.Write));

    request.Startup.Flags |= platform::startf::kUseStdHandles;
    // The request points into childHandles, which must outlive the SpawnProcess call.
    request.StdInput = &childHandles.Peek(TRWEHandles::kRead);
    request.StdOutput = &childHandles.Peek(TRWEHandles::kWrite);
    request.StdError = &childHandles.Peek(TRWEHandles::kError);
  }

  platform::TSpawnedChild child = platform::SpawnProcess(request);
  FProcess = std::move(child.Process);
  FThread = std::move(child.Thread);
  FProcessId = child.ProcessId;
  FThreadId = child.ThreadId;
  // Numbers this run so that its completions can be told from those of a stopped run.
  ++FRun;

  try {
    if (redirect) {
      // With SeparateError the console thread and both readers each post once, giving 3; without
      // it the error reader is never started, giving 2.
      SetWaiting(separateError ? 3 : 2);
      auto thread = std::make_shared<TConsoleThread>(FProcess, FWindow, runnerHandles.Take(TRWEHandles::kWrite));
      // FWatchThread keeps the thread alive while the callback uses the raw pointer.
      thread->SetOnFinished([this, watcher = thread.get()] { WaitThreadFinished(*watcher); });
      FWatchThread = thread;
      thread->Start();
      FOutputReader.StartReading(runnerHandles.Take(TRWEHandles::kRead), FWindow);
      if (separateError) FErrorReader.StartReading(runnerHandles.Take(TRWEHandles::kError), FWindow);
    } else if (FWaitForTerminate) {
      SetWaiting(1);
      auto thread = std::make_shared<TWaitForProcessThread>(FProcess, FWindow);
      thread->SetOnFinished([this, watcher = thread.get()] { WaitThreadFinished(*watcher); });
      FWatchThread = thread;
      thread->Start();
    } else {
      // Run blocks here until the child is idle for input; ExitCode keeps the value of the last
      // watched run.
      FProcess->WaitForInputIdle();
      SetRunning();
    }
  } catch (...) {
    // The child runs on unwatched; it is still collected once it ends.
    StopWatching();
    // StopWatching acts only once Waiting was reached, so the handles are released here too, for
    // example when WaitForInputIdle failed.
    CloseProcessHandles();
    throw;
  }
}

// Completions already queued from this run fail the run check in CompletionArrived after the
// increment below. Zeroing the count before SetReady lets it pass its guard.
void TProcessRunner::StopWatching() {
  if (FState != TRunnerState::Waiting) return;
  if (FWatchThread) {
    FWatchThread->Stop();
    FWatchThread.reset();
  }
  FOutputReader.StopReading();
  FErrorReader.StopReading();
  ++FRun;
  FPendingCompletions = 0;
  SetReady();
}

// Called through the watch thread's finish callback. It reads the exit code and signal before
// dropping the last reference the runner holds to the thread.
void TProcessRunner::WaitThreadFinished(const TWaitForProcessThread& thread) {
  FExitCode = thread.ExitCode();
  FExitSignal = thread.EndSignal();
  FWatchThread.reset();
  PostCompletion();
}

// Without a window nothing is posted; the run number travels as wParam.
void TProcessRunner::PostCompletion() {
  if (FWindow) FWindow->Post(WM_RUNNER_DONE, FRun);
}

// Read notices carry TReaderStream values 1 or 2; any other value matches no case.
void TProcessRunner::HandleMessage(unsigned message, std::uintptr_t wParam) {
  // Errors of the owner's handlers end this delivery only; the run goes on.
  try {
    if (message == WM_RUNNER_READ) {
      switch (static_cast<TReaderStream>(wParam)) {
        case TReaderStream::Output: FOutputReader.DrainBuffer(); break;
        case TReaderStream::Error: FErrorReader.DrainBuffer(); break;
      }
    } else if (message == WM_RUNNER_DONE) {
      CompletionArrived(wParam);
    }
  } catch (...) {
    platform::HandleException(std::current_exception(), this);
  }
}

// Example: with 2 due, the first completion leaves 1 and returns, and the second reaches 0. The
// state is Ready before OnTerminate is called, so the handler may start the next Run.
void TProcessRunner::CompletionArrived(std::uintptr_t run) {
  if (FState != TRunnerState::Waiting || run != FRun) return;
  if (--FPendingCompletions != 0) return;
  SetReady();
  if (FOnTerminate) FOnTerminate(*this, FExitCode);
}

}  // namespace ratemill
