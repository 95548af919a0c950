// The runner against real children (the scripted test child), pumped through
// the plain main-thread queue as the main thread would. The same tests run on
// POSIX and on Windows; ChildControl.h holds what the systems answer
// differently.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildControl.h"
#include "TempDir.h"
#include "platform/ErrorHandling.h"
#include "platform/Errors.h"
#include "platform/PlainMainThreadQueue.h"
#include "platform/ProcessServices.h"
#include "process/ProcessRunner.h"

namespace ratemill {
namespace {

using platform::TPlainMainThreadQueue;
using O = TConsoleOption;

// Path of the scripted test child, fixed at build time. SetUp makes it the application name, so
// the word "child" that Script puts first only fills the child's first argument.
const std::string kChild = RATEMILL_TEST_CHILD;

// One handler call as the fixture saw it. Read events carry the handler's text and new-line flag;
// an end carries the exit code as decimal text and a false flag. The defaulted == lets whole event
// lists be compared with EXPECT_EQ.
struct TEvent {
  std::string Kind;  // "out", "err", "end"
  std::string Text;
  bool Flag = false;
  friend bool operator==(const TEvent&, const TEvent&) = default;
};

// Prints an event as, for example, out("abc", True), so a failed comparison shows the lists
// readably.
std::ostream& operator<<(std::ostream& os, const TEvent& e) {
  return os << e.Kind << "(\"" << e.Text << "\", " << (e.Flag ? "True" : "False") << ")";
}

TEvent Out(std::string s, bool f) { return {"out", std::move(s), f}; }
TEvent Err(std::string s, bool f) { return {"err", std::move(s), f}; }
// Builds an end event; End(3) is {"end", "3", false}, which is exactly what the OnTerminate hook
// in SetUp records.
TEvent End(std::uint32_t code) { return {"end", std::to_string(code), false}; }

// Wraps the text in double quotes without escaping anything, so a step with spaces stays one
// argument of the child.
std::string Quote(const std::string& a) { return "\"" + a + "\""; }

// Turns script steps into the child's command line; {"err:e\\n", "exit:3"} gives: child "err:e\\n"
// "exit:3". The backslash escapes are left for the child to unescape.
std::string Script(const std::vector<std::string>& steps) {
  std::string line = "child";
  for (const std::string& s : steps) line += " " + Quote(s);
  return line;
}

using TGate = test::TChildGate;

// Drives one TProcessRunner whose notices only take effect when the test pumps Queue on its own
// thread. Every handler feeds Events, RawOut or RawErr, so a test can state the exact sequence a
// main thread would see. Errors from handlers land in Errors.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exceptions thrown by the owner's handlers are routed here instead of escaping. Each one is
    // kept with its sender so tests can check both the message and that the runner reported it.
    platform::SetGlobalErrorHandler([this](std::exception_ptr e, const void* sender) {
      Errors.push_back(platform::ErrorMessage(e));
      ErrorSenders.push_back(sender);
    });
    Runner = std::make_unique<TProcessRunner>(Queue);
    Runner->SetApplicationName(kChild);
    Runner->SetOnRead([this](TProcessRunner& s, const std::string& t, bool f) { Record(s, Out(t, f)); });
    Runner->SetOnErrorRead([this](TProcessRunner& s, const std::string& t, bool f) { Record(s, Err(t, f)); });
    Runner->SetOnRawRead([this](TProcessRunner&, const std::string& t) { RawOut += t; });
    Runner->SetOnErrorRawRead([this](TProcessRunner&, const std::string& t) { RawErr += t; });
    // By the time OnTerminate runs, the runner must already be Ready, so a handler could start the
    // next run at once.
    Runner->SetOnTerminate([this](TProcessRunner& s, std::uint32_t code) {
      EXPECT_EQ(Runner->State(), TRunnerState::Ready);
      Record(s, End(code));
    });
  }
  // The runner goes first, while the handler that points into this fixture is still installed.
  // Clearing the handler afterwards keeps it from outliving the fixture.
  void TearDown() override {
    Runner.reset();
    platform::SetGlobalErrorHandler(nullptr);
  }

  void Record(TProcessRunner& sender, TEvent e) {
    // Each event must come from the fixture's own runner and not from some other TProcessRunner.
    EXPECT_EQ(&sender, Runner.get());
    Events.push_back(std::move(e));
  }

  // With waiting on (the default), Run returns with the state Waiting. Nothing further happens
  // until the queue is pumped.
  void Run(const std::vector<std::string>& steps, TConsoleOptions options) {
    Runner->SetConsoleOptions(options);
    Runner->SetCommandLine(Script(steps));
    Runner->Run();
  }

  // Pumps until the last completion has turned the state from Waiting to Ready. A run that never
  // completes would keep this loop waiting.
  void PumpUntilReady() {
    Queue.ProcessUntil([this] { return Runner->State() != TRunnerState::Waiting; });
  }

  // Keeps the events of one kind in their original order. This lets tests ignore how output, error
  // and end events interleave.
  std::vector<TEvent> OfKind(const std::string& kind) const {
    std::vector<TEvent> r;
    for (const TEvent& e : Events)
      if (e.Kind == kind) r.push_back(e);
    return r;
  }

  // The gate files and scratch folders of a test live here and are removed with the fixture.
  test::TTempDir Temp;
  TPlainMainThreadQueue Queue;
  std::unique_ptr<TProcessRunner> Runner;
  std::vector<TEvent> Events;
  // Every raw byte the raw-read handlers received, in order. Tests wait on their sizes to know a
  // chunk has been delivered.
  std::string RawOut, RawErr;
  std::vector<std::string> Errors;
  std::vector<const void*> ErrorSenders;
};

// --- Piece boundaries controlled by the child: each chunk is written at once
// and the child waits until the main thread has delivered it.

struct TChunk {
  std::string Stream;  // "out" or "err"
  std::string Bytes;   // in the child's escapes
  // Counted after unescaping: "abc\\r\\n" becomes 5 bytes. The test waits for these counts before
  // it opens the next gate.
  std::size_t Size;    // bytes after unescaping
};

struct TStreamCase {
  const char* Name;
  TConsoleOptions Options;
  std::vector<TChunk> Chunks;
  std::vector<TEvent> Expected;  // every read event, then the end
};

// Read together with Shown, a true flag starts a new line and a false one rewrites the current
// line. In "CR LF then a next piece", Shown gives abc, then an empty line, then "def" overwriting
// that empty line, then a new empty line. If the stream ends without a line feed, its current line
// is delivered once more with a false flag; that is why "20%" and "o2" appear twice. A carriage
// return only moves back, so "\\r5%" over "100%" leaves "5%0%".
const TStreamCase kStreamCases[] = {
    {"CR LF then a next piece",
     {O::Redirect},
     {{"out", "abc\\r\\n", 5}, {"out", "def\\n", 4}},
     {Out("abc", true), Out("", true), Out("def", false), Out("", true), End(0)}},
    {"percentages rewritten",
     {O::Redirect},
     {{"out", "10%\\r", 4}, {"out", "20%\\r", 4}},
     {Out("10%", true), Out("20%", false), Out("20%", false), End(0)}},
    {"CR does not clear",
     {O::Redirect},
     {{"out", "100%", 4}, {"out", "\\r5%", 3}},
     {Out("100%", true), Out("5%0%", false), Out("5%0%", false), End(0)}},
    {"control bytes",
     {O::Redirect},
     {{"out", "ab\\bd\\n", 5}, {"out", "a\\tb\\n", 4}, {"out", "x\\0y\\n", 4}},
     {Out("ad", true), Out("", true), Out("a        b", false), Out("", true), Out("x y", false), Out("", true),
      End(0)}},
    {"CR alone after a finished line",
     {O::Redirect},
     {{"out", "abc\\n", 4}, {"out", "\\r", 1}},
     {Out("abc", true), Out("", true), Out("", false), End(0)}},
    {"standard error joins the output in writing order",
     {O::Redirect},
     {{"out", "o1\\n", 3}, {"err", "e1\\n", 3}, {"out", "o2", 2}},
     {Out("o1", true), Out("", true), Out("e1", false), Out("", true), Out("o2", false), Out("o2", false), End(0)}},
    {"separate error stream",
     {O::Redirect, O::SeparateError},
     {{"out", "o1\\n", 3}, {"err", "e1", 2}, {"out", "o2\\n", 3}},
     {Out("o1", true), Out("", true), Err("e1", true), Out("o2", false), Out("", true), Err("e1", false), End(0)}},
};

class RunnerStreams : public RunnerTest, public ::testing::WithParamInterface<TStreamCase> {};

// Each chunk is followed by a wait on its own gate. The test releases a gate only after the raw
// handlers hold every byte so far; for the first case that is 5 and then 9. This way each chunk
// reaches the runner as exactly one piece, and the event list is deterministic.
TEST_P(RunnerStreams, DeliverExactlyAsWrittenPieceByPiece) {
  const TStreamCase& c = GetParam();
  std::vector<std::unique_ptr<TGate>> gates;
  std::vector<std::string> steps;
  for (std::size_t i = 0; i < c.Chunks.size(); ++i) {
    gates.push_back(std::make_unique<TGate>(Temp / ("gate" + std::to_string(i))));
    steps.push_back(c.Chunks[i].Stream + ":" + c.Chunks[i].Bytes);
    steps.push_back("wait:" + gates.back()->Path());
  }
  Run(steps, c.Options);
  EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
  // One completion per reading thread plus one for the process: 2 with only standard output read,
  // 3 when standard error has its own reader.
  EXPECT_EQ(Runner->PendingCompletions(), c.Options.Contains(O::SeparateError) ? 3 : 2);
  std::size_t expectedBytes = 0;
  for (std::size_t i = 0; i < c.Chunks.size(); ++i) {
    expectedBytes += c.Chunks[i].Size;
    Queue.ProcessUntil([&] { return RawOut.size() + RawErr.size() == expectedBytes; });
    gates[i]->Release();
  }
  PumpUntilReady();
  EXPECT_EQ(Events, c.Expected);
  EXPECT_EQ(Runner->State(), TRunnerState::Ready);
  EXPECT_TRUE(Errors.empty());
}

// Names each instance after its case; non-alphanumeric characters become '_', so "CR LF then a
// next piece" becomes CR_LF_then_a_next_piece.
INSTANTIATE_TEST_SUITE_P(Cases, RunnerStreams, ::testing::ValuesIn(kStreamCases), [](const auto& info) {
  std::string name;
  for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// --- Output buffered whole before the main thread takes any of it.

TEST_F(RunnerTest, AChildThatExitsBeforeItsOutputIsReadCompletesAfterTheLastReadEvent) {
  // One 3000-byte line with no line end. The expected events show it growing by 1024 bytes per
  // delivery (1024, 2048, then 3000), followed by the end's repeat.
  const std::string line3000 = std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c');
  Run({"err:e\\n", "out:" + line3000, "exit:3"}, {O::Redirect, O::SeparateError});
  // All three threads have ended and wait for the main thread.
  Queue.WaitForHandOvers(3);
  EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
  EXPECT_EQ(Runner->PendingCompletions(), 3);
  PumpUntilReady();
  EXPECT_EQ(OfKind("out"),
            (std::vector<TEvent>{Out(line3000.substr(0, 1024), true), Out(line3000.substr(0, 2048), false),
                                 Out(line3000, false), Out(line3000, false)}));
  // "e\\n" ends with a line feed, so the error stream gets no closing repeat, only the empty line
  // the line feed opened.
  EXPECT_EQ(OfKind("err"), (std::vector<TEvent>{Err("e", true), Err("", true)}));
  EXPECT_EQ(Events.back(), End(3));
  EXPECT_EQ(Runner->ExitCode(), 3u);
}

TEST_F(RunnerTest, AStreamEndingWithALineFeedGetsNoFurtherDelivery) {
  Runner->SetConsoleOptions({O::Redirect});
  Run({"out:a\\nb\\n"}, {O::Redirect});
  Queue.WaitForHandOvers(2);
  PumpUntilReady();
  // Within one piece, each finished line is delivered as a new one. After the last line feed, only
  // the empty line it opened follows.
  EXPECT_EQ(Events, (std::vector<TEvent>{Out("a", true), Out("b", true), Out("", true), End(0)}));
}

// The consumer rule: add on a new line, else replace the last entry.
std::vector<std::string> Shown(const std::vector<TEvent>& events) {
  std::vector<std::string> lines;
  for (const TEvent& e : events) {
    if (e.Flag || lines.empty()) {
      lines.push_back(e.Text);
    } else {
      lines.back() = e.Text;
    }
  }
  return lines;
}

TEST_F(RunnerTest, AMainThreadFarBehindLosesBytesBeyond128KiBButNeverCorruptsTheStream) {
  // What the child printed before the flood reached the main thread in time;
  // the flood then comes while nobody drains.
  struct TCase {
    const char* Name;
    std::string Before;  // in the child's escapes
    std::size_t BeforeBytes;
    std::vector<std::string> ShownBefore;
  } cases[] = {
      {"nothing before", "", 0, {}},
      {"a finished line before", "head\\n", 5, {"head"}},
      {"part of a line before", "part", 4, {"part"}},
  };
  // Each token is seven hexadecimal digits and a dot, so token 255 is "00000FF.". No eight-byte
  // slice repeats, which means any kept tail can match only the true end of the stream.
  const int tokens = 50000;  // 400000 bytes of numbered eight-byte tokens, no line end
  std::string written;
  char token[16];
  for (int t = 0; t < tokens; ++t) {
    std::snprintf(token, sizeof token, "%07X.", t);
    written.append(token, 8);
  }
  for (const TCase& c : cases) {
    Events.clear();
    RawOut.clear();
    TGate gate(Temp / (std::string("flood-") + c.Name));
    std::vector<std::string> steps;
    if (!c.Before.empty()) steps.push_back("out:" + c.Before);
    steps.push_back("wait:" + gate.Path());
    steps.push_back("count:out:" + std::to_string(tokens));
    Run(steps, {O::Redirect});
    // The bytes written before the flood have already been drained, so the tail is everything raw
    // that arrived after them.
    const std::size_t before = c.BeforeBytes;
    Queue.ProcessUntil([&] { return RawOut.size() == before; });
    gate.Release();
    // Both the reader and the watcher have finished, with the whole flood buffered and not yet
    // drained by the main thread.
    Queue.WaitForHandOvers(2);  // everything read, nothing of the flood taken
    PumpUntilReady();
    ASSERT_EQ(Events.back(), End(0)) << c.Name;
    const std::string tail = RawOut.substr(before);
    EXPECT_GT(tail.size(), 0u) << c.Name;
    // A reader holds at most 131072 bytes for a slow main thread and drops the oldest.
    EXPECT_LE(tail.size(), 131072u) << c.Name;
    // What is left is the stream's unbroken tail, and the mark in front of it
    // counts exactly the bytes in between.
    EXPECT_EQ(written.compare(written.size() - tail.size(), tail.size(), tail), 0) << c.Name;
    std::vector<std::string> shown = Shown(OfKind("out"));
    ASSERT_FALSE(shown.empty()) << c.Name;
    EXPECT_TRUE(shown.back() == tail) << c.Name << ": the tail is a line of its own";
    shown.pop_back();
    std::vector<std::string> expected = c.ShownBefore;
    // The drop mark is a line of its own, between whatever was shown before and the tail. If the
    // tail kept were 131072 bytes, the mark would count 400000 - 131072 = 268928 dropped bytes.
    expected.push_back(TReader::DroppedText(written.size() - tail.size()));
    EXPECT_EQ(shown, expected) << c.Name;
  }
}

TEST_F(RunnerTest, ManySmallWritesReachASlowMainThreadInOrderExactlyOnce) {
  // Bursts of one-token writes on both streams; the child then waits, so
  // only notices can bring a burst's bytes: one left unannounced in the
  // buffer would keep the main thread waiting here for ever. The handlers
  // give the read threads time to append while a drain is under way.
  constexpr int kBursts = 3, kTokens = 150;
  std::vector<std::unique_ptr<TGate>> gates;
  std::vector<std::string> steps;
  std::vector<std::size_t> outAfter, errAfter;
  // Each token is 7 bytes ("o0.000|"), so after the bursts the streams hold 1050, 2100 and 3150
  // bytes.
  std::string out, err;
  char token[16];
  for (int b = 0; b < kBursts; ++b) {
    for (int t = 0; t < kTokens; ++t) {
      std::snprintf(token, sizeof token, "o%d.%03d|", b, t);
      steps.push_back(std::string("out:") + token);
      out += token;
      std::snprintf(token, sizeof token, "e%d.%03d|", b, t);
      steps.push_back(std::string("err:") + token);
      err += token;
    }
    outAfter.push_back(out.size());
    errAfter.push_back(err.size());
    gates.push_back(std::make_unique<TGate>(Temp / ("burst" + std::to_string(b))));
    steps.push_back("wait:" + gates.back()->Path());
  }
  // The returned handler appends and then yields 20 times. This widens the window in which the
  // read threads add bytes while a drain is running.
  auto slowly = [](std::string& into) {
    return [&into](TProcessRunner&, const std::string& s) {
      into += s;
      for (int i = 0; i < 20; ++i) std::this_thread::yield();
    };
  };
  Runner->SetOnRawRead(slowly(RawOut));
  Runner->SetOnErrorRawRead(slowly(RawErr));
  Run(steps, {O::Redirect, O::SeparateError});
  for (int b = 0; b < kBursts; ++b) {
    // Blocks until both streams hold the whole burst. The compare after it shows no byte was lost,
    // doubled or reordered.
    Queue.ProcessUntil([&] { return RawOut.size() >= outAfter[b] && RawErr.size() >= errAfter[b]; });
    EXPECT_EQ(RawOut, out.substr(0, outAfter[b])) << "burst " << b;
    EXPECT_EQ(RawErr, err.substr(0, errAfter[b])) << "burst " << b;
    gates[b]->Release();
  }
  PumpUntilReady();
  EXPECT_EQ(RawOut, out);
  EXPECT_EQ(RawErr, err);
  EXPECT_EQ(Events.back(), End(0));
}

TEST_F(RunnerTest, AGrandchildHoldingThePipeKeepsTheRunWaitingUntilItsOutputIsDelivered) {
  TGate gate(Temp / "grandchild");
  // The grandchild inherits the output pipe and keeps its write end open after the child exits. It
  // writes "late" once its gate opens.
  Run({"out:first\\n", "grandchild:" + gate.Path(), "exit:0"}, {O::Redirect});
  Queue.WaitForHandOvers(1);  // the child has ended; its watching thread waits
  // The watcher's completion can overtake the reader's first data notice on a
  // busy machine; "first" and its line end must be in before the grandchild
  // writes, or they arrive as one piece with "late".
  Queue.ProcessUntil([&] { return Runner->PendingCompletions() == 1 && Events.size() >= 2; });
  // The process has ended but the reader still waits on the grandchild's end of the pipe, so the
  // run stays Waiting.
  EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
  gate.Release();
  PumpUntilReady();
  EXPECT_EQ(Events,
            (std::vector<TEvent>{Out("first", true), Out("", true), Out("late", false), Out("", true), End(0)}));
}

TEST_F(RunnerTest, RunAfterRunTheReadersHoldNoMoreThanAfterTheFirst) {
  // The options of a batch run, which shows every line in its panes: many
  // lines on both streams and one line far longer than any other. The long
  // line (96,000 bytes) is more than a reader keeps room for after a run, and
  // with the lines before it stays below what a reader buffers before it
  // drops, so a slow main thread cannot lose any of them.
  const std::vector<std::string> steps = {"flood:out:16000", "count:out:12000", "out:\\n", "flood:err:16000"};
  std::vector<std::size_t> held;
  for (int run = 0; run < 3; ++run) {
    Events.clear();
    Run(steps, {O::Redirect, O::SeparateError});
    PumpUntilReady();
    ASSERT_EQ(Events.back(), End(0));
    ASSERT_GE(OfKind("out").size(), 200u) << "the lines were delivered";
    // Without SetKeepLines the runner keeps no lines itself; the lines only reach the handlers.
    EXPECT_TRUE(Runner->OutputLines().empty());
    EXPECT_TRUE(Runner->ErrorLines().empty());
    held.push_back(Runner->OutputReader().HeldBytes() + Runner->ErrorReader().HeldBytes());
  }
  // After the first run a reader holds no more than kKeptLineCapacity bytes, although one line
  // needed 96,000. The later runs may hold no more than the first one did.
  EXPECT_LE(held[0], TReader::kKeptLineCapacity) << "the long line's room was given back";
  EXPECT_LE(held[1], held[0]);
  EXPECT_LE(held[2], held[0]);
}

TEST_F(RunnerTest, LinesFollowTheConsumerRuleAcrossRunsUnlessTheOwnerKeepsThem) {
  Runner->SetKeepLines(true);
  Run({"out:a\\nb"}, {O::Redirect});
  PumpUntilReady();
  // The second run starts a new line, so "c" does not rewrite the unfinished "b".
  Run({"out:c\\n"}, {O::Redirect});
  PumpUntilReady();
  EXPECT_EQ(Runner->OutputLines(), (std::vector<std::string>{"a", "b", "c", ""}));
  // With OwnerData the events still reach the handler, but the runner's kept lines are left
  // unchanged.
  Run({"out:d\\n"}, {O::Redirect, O::OwnerData});
  PumpUntilReady();
  EXPECT_EQ(Runner->OutputLines(), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(OfKind("out").back(), Out("", true));
}

// --- Errors raised by the owner's handlers.

TEST_F(RunnerTest, AReadHandlerThatThrowsLosesTheRestOfItsPieceAndTheRunCompletes) {
  TGate gate(Temp / "gate");
  Runner->SetOnRead([this](TProcessRunner& s, const std::string& t, bool f) {
    Record(s, Out(t, f));
    if (t == "one") throw std::runtime_error("Anzeige fehlgeschlagen");
  });
  // The gate splits the output into two pieces: "one\\ntwo\\n", whose rest is lost after the
  // throw, and "three\\n", which arrives whole.
  Run({"out:one\\ntwo\\n", "wait:" + gate.Path(), "out:three\\n"}, {O::Redirect});
  // The first piece has been handled and its exception reported before the child writes its second
  // piece.
  Queue.ProcessUntil([&] { return !Errors.empty(); });
  gate.Release();
  PumpUntilReady();
  EXPECT_EQ(Events, (std::vector<TEvent>{Out("one", true), Out("three", true), Out("", true), End(0)}));
  EXPECT_EQ(Errors, (std::vector<std::string>{"Anzeige fehlgeschlagen"}));
  EXPECT_EQ(ErrorSenders, (std::vector<const void*>{Runner.get()}));
}

TEST_F(RunnerTest, AHandlerThatThrowsAtTheEndOfTheStreamStillLetsTheRunComplete) {
  Runner->SetOnRead([this](TProcessRunner& s, const std::string& t, bool f) {
    Record(s, Out(t, f));
    // The only false flag here is the end-of-stream repeat of "abc", so the throw happens in that
    // final delivery.
    if (!f) throw std::runtime_error("letzte Zeile");
  });
  Run({"out:abc"}, {O::Redirect});
  Queue.WaitForHandOvers(2);
  PumpUntilReady();
  EXPECT_EQ(Events, (std::vector<TEvent>{Out("abc", true), Out("abc", false), End(0)}));
  EXPECT_EQ(Errors, (std::vector<std::string>{"letzte Zeile"}));
}

TEST_F(RunnerTest, AnErrorFromOnTerminateReachesTheErrorHandlingAfterTheRunIsReady) {
  TRunnerState stateSeen = TRunnerState::Waiting;
  Runner->SetOnTerminate([&](TProcessRunner& s, std::uint32_t) {
    stateSeen = s.State();
    throw std::runtime_error("Ende fehlgeschlagen");
  });
  Run({"exit:0"}, {});
  PumpUntilReady();
  // The state is already Ready inside OnTerminate, and its exception still goes to the error
  // handler.
  EXPECT_EQ(stateSeen, TRunnerState::Ready);
  EXPECT_EQ(Errors, (std::vector<std::string>{"Ende fehlgeschlagen"}));
}

// --- The state machine.

TEST_F(RunnerTest, WithoutCaptureOneCompletionEndsTheRunWithTheExitCode) {
  struct TCase {
    int Code;
  } cases[] = {{0}, {7}, {255}};
  for (const TCase& c : cases) {
    Events.clear();
    // OwnerData without Redirect reads no stream, so only the process watcher has a completion to
    // deliver.
    Run({"exit:" + std::to_string(c.Code)}, {O::OwnerData});
    EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
    EXPECT_EQ(Runner->PendingCompletions(), 1);
    PumpUntilReady();
    EXPECT_EQ(Events, (std::vector<TEvent>{End(static_cast<std::uint32_t>(c.Code))}));
    EXPECT_EQ(Runner->ExitCode(), static_cast<std::uint32_t>(c.Code));
  }
}

// A child ended by a signal reports the shell's 128 + n as its exit code,
// which a child can also exit with by itself; only the signal tells them
// apart, where the system has signals. Each run reports its own: a signal
// does not outlive its run.
TEST_F(RunnerTest, TheSignalThatEndedTheChildIsReportedApartFromItsExitCode) {
  constexpr int kKill = 9, kTerm = 15;
  // Where the system has no signals (kEndsBySignal false), every run reports signal 0.
  const int killed = test::kEndsBySignal ? kKill : 0;
  const int terminated = test::kEndsBySignal ? kTerm : 0;
  struct TCase {
    std::string Name;
    std::string Step;
    std::uint32_t Code;
    int Signal;
  };
  const TCase cases[] = {
      {"killed", "die:9", 137, killed},
      {"exits with 137 itself", "exit:137", 137, 0},
      {"terminated", "die:15", 143, terminated},
      {"exits with 0", "exit:0", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Events.clear();
    int signalSeen = -1;
    Runner->SetOnTerminate([&](TProcessRunner& s, std::uint32_t code) {
      signalSeen = s.ExitSignal();
      Record(s, End(code));
    });
    Run({c.Step}, {O::Redirect, O::SeparateError});
    PumpUntilReady();
    EXPECT_EQ(OfKind("end"), (std::vector<TEvent>{End(c.Code)}));
    EXPECT_EQ(signalSeen, c.Signal);
    EXPECT_EQ(Runner->ExitSignal(), c.Signal);
  }
}

TEST_F(RunnerTest, RunWhileWaitingIsRefusedAndTheRunInProgressCompletes) {
  TGate gate(Temp / "gate");
  Run({"wait:" + gate.Path(), "out:done\\n", "exit:4"}, {O::Redirect});
  // The unary + turns both lambdas into plain function pointers, so they share one initializer
  // list. Run and SetWaitForTerminate are both refused while waiting, and neither disturbs the
  // run.
  for (auto attempt : {+[](TProcessRunner& r) { r.Run(); }, +[](TProcessRunner& r) { r.SetWaitForTerminate(false); }}) {
    try {
      attempt(*Runner);
      ADD_FAILURE() << "not refused";
    } catch (const EProcessRunnerError& e) {
      EXPECT_STREQ(e.what(), "Cannot perform this operation when process is running");
    }
    EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
    // Two completions are still open: the output reader and the process watcher.
    EXPECT_EQ(Runner->PendingCompletions(), 2);
  }
  EXPECT_TRUE(Runner->WaitForTerminate());
  gate.Release();
  PumpUntilReady();
  EXPECT_EQ(Events, (std::vector<TEvent>{Out("done", true), Out("", true), End(4)}));
}

TEST_F(RunnerTest, WithoutWaitingRunReturnsRunningAndNeverCompletes) {
  TGate gate(Temp / "gate");
  Runner->SetWaitForTerminate(false);
  Run({"wait:" + gate.Path()}, {});
  EXPECT_EQ(Runner->State(), TRunnerState::Running);
  const std::uint32_t pid = Runner->ProcessId();
  EXPECT_NE(pid, 0u);
  gate.Release();
  // The child's end is collected by the platform services although no runner watches it.
  // ProcessMessages then finds nothing queued.
  platform::WaitForChildrenCollected();  // collected although nobody watched
  EXPECT_TRUE(test::ProcessEnded(pid));
  EXPECT_EQ(Queue.ProcessMessages(), 0u);
  EXPECT_TRUE(Events.empty());
  // The next run is accepted, also after switching waiting back on.
  Runner->SetWaitForTerminate(true);
  // A run that does not wait counts as Ready once waiting is switched back on, so the next Run is
  // accepted.
  EXPECT_EQ(Runner->State(), TRunnerState::Ready);
  Run({"exit:1"}, {});
  PumpUntilReady();
  EXPECT_EQ(Events, (std::vector<TEvent>{End(1)}));
}

TEST_F(RunnerTest, StopWatchingEndsTheRunSilentlyAndLeavesTheChildRunning) {
  TGate gate(Temp / "gate");
  Run({"out:a\\n", "wait:" + gate.Path(), "exit:0"}, {O::Redirect, O::SeparateError});
  Queue.ProcessUntil([&] { return !Events.empty(); });
  const std::uint32_t pid = Runner->ProcessId();
  const auto before = Events;
  // Returns at once without ending the child. The two readers and the watcher are dropped from the
  // count, and whatever they still queue delivers no event.
  Runner->StopWatching();
  EXPECT_EQ(Runner->State(), TRunnerState::Ready);
  EXPECT_EQ(Runner->PendingCompletions(), 0);
  EXPECT_FALSE(test::ProcessEnded(pid));
  gate.Release();
  platform::WaitForChildrenCollected();
  EXPECT_TRUE(test::ProcessEnded(pid)) << "collected, no zombie";
  Queue.ProcessMessages();
  EXPECT_EQ(Events, before);
  Run({"exit:2"}, {});
  PumpUntilReady();
  EXPECT_EQ(Events.back(), End(2));
}

TEST_F(RunnerTest, ACompletionStillQueuedFromAStoppedRunDoesNotCountForTheNext) {
  TGate gate(Temp / "gate");
  Run({"exit:0"}, {});
  Queue.WaitForHandOvers(1);
  // Handling the hand-over queues the completion, but that completion has not been handled yet.
  ASSERT_TRUE(Queue.ProcessOne());  // the hand-over; its completion is queued now
  EXPECT_EQ(Runner->PendingCompletions(), 1);
  Runner->StopWatching();
  Run({"wait:" + gate.Path(), "exit:5"}, {});
  // The stale completion from the stopped run is handled here. It leaves the new run Waiting on
  // its own watcher, so only End(5) appears.
  Queue.ProcessMessages();
  EXPECT_EQ(Runner->State(), TRunnerState::Waiting);
  EXPECT_EQ(Runner->PendingCompletions(), 1);
  gate.Release();
  PumpUntilReady();
  EXPECT_EQ(Events, (std::vector<TEvent>{End(5)}));
}

TEST_F(RunnerTest, DestroyingTheRunnerWhileWaitingSilencesItAndLeavesNoZombie) {
  TGate gate(Temp / "gate");
  Run({"out:a", "wait:" + gate.Path(), "exit:0"}, {O::Redirect});
  Queue.ProcessUntil([&] { return !Events.empty(); });
  const std::uint32_t pid = Runner->ProcessId();
  const auto before = Events;
  // Destroying the runner while waiting neither ends the child nor lets its queued notices reach
  // the handlers.
  Runner.reset();
  EXPECT_FALSE(test::ProcessEnded(pid)) << "the child is not ended";
  gate.Release();
  platform::WaitForChildrenCollected();
  EXPECT_TRUE(test::ProcessEnded(pid));
  Queue.ProcessMessages();
  EXPECT_EQ(Events, before);
}

// --- Starting the child.

TEST_F(RunnerTest, ProgramFolderEnvironmentAndCommandLineReachTheChild) {
  test::TTempDir folder;
  // Surrounding whitespace is trimmed from the application name and the folder before the child
  // starts.
  Runner->SetApplicationName(" \t" + kChild + " \r\n");
  Runner->SetCurrentDirectory("  " + folder.Path() + " ");
  Runner->SetEnvironment({"RATEMILL_A=1", "RATEMILL_B=zwei drei"});
  Runner->SetConsoleOptions({O::Redirect});
  Runner->SetKeepLines(true);
  // The leading space leaves the child's first argument empty, which it prints as []. "two words"
  // stays one argument, and a\\\"b arrives as a"b.
  Runner->SetCommandLine(" cwd env:RATEMILL_A env:RATEMILL_B env:PATH \"two words\" a\\\"b args");
  Runner->Run();
  PumpUntilReady();
  std::string cwd = folder.Path();
  // Drops the trailing path delimiter, because the child prints its working folder without one.
  cwd.pop_back();
  // The environment replaces the parent's: PATH is not passed on, so the child reports it unset.
  // The trailing empty line is the one opened by the last line feed.
  EXPECT_EQ(Runner->OutputLines(), (std::vector<std::string>{cwd, "RATEMILL_A=1", "RATEMILL_B=zwei drei", "PATH unset",
                                                             "[]", "[cwd]", "[env:RATEMILL_A]", "[env:RATEMILL_B]",
                                                             "[env:PATH]", "[two words]", "[a\"b]", "[args]", ""}));
}

TEST_F(RunnerTest, WithoutApplicationNameTheFirstArgumentNamesTheProgram) {
  Runner->SetApplicationName("   ");
  Runner->SetConsoleOptions({O::Redirect});
  Runner->SetCommandLine(Quote(kChild) + " args");
  Runner->Run();
  PumpUntilReady();
  // With a blank application name, the quoted first argument names the program; the child receives
  // that first argument without quotes.
  EXPECT_EQ(RawOut, "[" + kChild + "]\n[args]\n");
}

TEST_F(RunnerTest, AProgramThatCannotStartRaisesTheSystemErrorAndLeavesNothingBehind) {
  test::TTempDir folder;
  struct TCase {
    const char* Name;
    std::string Program, Folder, CommandLine;
    std::set<int> Codes;
  } cases[] = {
      {"missing program", folder / "missing.exe", "", "x", test::StartFailureCodes().MissingProgram},
      {"missing folder", kChild, folder / "nowhere", "x", test::StartFailureCodes().MissingFolder},
      {"empty first argument", "", "", " args", test::StartFailureCodes().MissingProgram},
      {"not executable", folder.Path(), "", "x", test::StartFailureCodes().NotAProgram},
  };
  // Counts the test process's open handles so each failed start can be shown to leave none open.
  const int descriptors = test::OpenHandles();
  for (const TCase& c : cases) {
    Runner->SetApplicationName(c.Program);
    Runner->SetCurrentDirectory(c.Folder);
    Runner->SetCommandLine(c.CommandLine);
    Runner->SetConsoleOptions({O::Redirect, O::SeparateError});
    try {
      Runner->Run();
      ADD_FAILURE() << c.Name << ": started";
    } catch (const platform::ESystemError& e) {
      EXPECT_TRUE(c.Codes.contains(e.Code())) << c.Name << ": " << e.Code();
    }
    // A start that fails leaves the runner Ready, with its pipes closed and no completion queued.
    EXPECT_EQ(Runner->State(), TRunnerState::Ready) << c.Name;
    EXPECT_EQ(test::OpenHandles(), descriptors) << c.Name;
  }
  platform::WaitForChildrenCollected();  // returns: no failed child left to collect
  EXPECT_EQ(Queue.ProcessMessages(), 0u);
  EXPECT_TRUE(Events.empty());
}

TEST_F(RunnerTest, AnEmptyEnvironmentEntryStartsNothing) {
  Runner->SetEnvironment({"A=1", ""});
  try {
    Run({"exit:0"}, {O::Redirect});
    ADD_FAILURE() << "started";
  } catch (const EEnvironmentError& e) {
    // The empty entry is refused while the environment block is built, before any child exists, so
    // ProcessId stays 0.
    EXPECT_STREQ(e.what(), "String list passed to StringsToMultiSz cannot contain empty strings.");
  }
  EXPECT_EQ(Runner->State(), TRunnerState::Ready);
  EXPECT_EQ(Runner->ProcessId(), 0u);
}

TEST_F(RunnerTest, IdlePriorityRunsTheChildAtTheLowestPriority) {
  struct TCase {
    TProcessPriority Priority;
    // A raise to High or RealTime may be refused by the system, so only the idle case has a fixed
    // answer.
    std::string Expected;  // empty: whatever the system grants
  } cases[] = {{TProcessPriority::Idle, "priority:" + test::IdlePriority() + "\n"},
               {TProcessPriority::High, ""},
               {TProcessPriority::RealTime, ""}};
  for (const TCase& c : cases) {
    RawOut.clear();
    Runner->SetPriority(c.Priority);
    Run({"priority"}, {O::Redirect});
    PumpUntilReady();
    if (!c.Expected.empty()) {
      EXPECT_EQ(RawOut, c.Expected);
    }
    EXPECT_EQ(RawOut.rfind("priority:", 0), 0u) << "a refused raise still starts the child";
  }
}

TEST_F(RunnerTest, TheChildInheritsOnlyItsThreeStandardHandles) {
  // A file of ours that could be inherited, and runners starting children
  // side by side, each of which could pass its pipes to the other's child.
  const test::TStrayFile stray(Temp / "stray", "stray file");
  // The child tries to read the stray file through its handle and lists its open handles. Any
  // other output counts as a leak.
  const std::string nothingInherited = "read:\nfds:" + test::NothingInheritedList() + "\n";
  std::atomic<int> leaks{0};
  // Each thread runs 15 runners one after another with its own queue. The two threads start
  // children at the same time, so each could hand its pipes to the other thread's child.
  auto starter = [&] {
    TPlainMainThreadQueue queue;
    for (int i = 0; i < 15; ++i) {
      TProcessRunner runner(queue);
      std::string out;
      runner.SetApplicationName(kChild);
      runner.SetCommandLine("child read:" + stray.Handle() + " fds");
      runner.SetConsoleOptions({O::Redirect, O::SeparateError});
      runner.SetOnRawRead([&](TProcessRunner&, const std::string& s) { out += s; });
      runner.Run();
      queue.ProcessUntil([&] { return runner.State() == TRunnerState::Ready; });
      if (out != nothingInherited) ++leaks;
    }
  };
  std::thread a(starter), b(starter);
  a.join();
  b.join();
  EXPECT_EQ(leaks.load(), 0);
}

}  // namespace
}  // namespace ratemill
