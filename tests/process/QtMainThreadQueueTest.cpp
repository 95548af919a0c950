/*
 * Exercises TQtMainThreadQueue on a real Qt event loop. Message windows created on it receive
 * posts and synchronized work on the main thread, in the order they were issued, from any thread.
 * A global error handler installed for each test records every handler failure and its sender, and
 * is removed afterwards. WaitUntil sleeps until an event arrives, so a post that failed to wake
 * the loop would hang the test rather than let it pass. Later tests drive a TProcessRunner's
 * redirected output through the queue and check that closing a window drops what it still has
 * pending.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildControl.h"
#include "TempDir.h"
#include "platform/ErrorHandling.h"
#include "platform/qt/QtMainThreadQueue.h"
#include "process/ProcessRunner.h"

using namespace ratemill::platform;

class TQtMainThreadQueueTest : public QObject {
  Q_OBJECT

 private:
  // Message and sender of each error reported to the global handler during one test; init clears
  // both.
  std::vector<std::string> FErrors;
  std::vector<const void*> FSenders;

  // Sleeps in the event loop, woken only by events, until `done`.
  template <typename F>
  void WaitUntil(F done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

 private slots:
  void init() {
    FErrors.clear();
    FSenders.clear();
    // Installed before each test function and replaced by nullptr after it, so errors from one
    // test never land in another test's vectors.
    SetGlobalErrorHandler([this](std::exception_ptr e, const void* sender) {
      FErrors.push_back(ErrorMessage(e));
      FSenders.push_back(sender);
    });
  }
  void cleanup() { SetGlobalErrorHandler(nullptr); }

  void postsFromAThreadWakeTheLoopAndKeepTheirOrder() {
    TQtMainThreadQueue queue;
    std::vector<std::string> log;
    auto a = queue.CreateMessageWindow(
        [&](unsigned m, std::uintptr_t w) { log.push_back("a" + std::to_string(m) + ":" + std::to_string(w)); });
    auto b = queue.CreateMessageWindow([&](unsigned m, std::uintptr_t) { log.push_back("b" + std::to_string(m)); });
    // Synchronize's work must run on this thread, and the check inside it compares against this
    // id.
    const auto mainThread = std::this_thread::get_id();
    std::thread worker([&] {
      a->Post(1025, 11);
      b->Post(1026, 0);
      a->Synchronize([&] {
        QCOMPARE(std::this_thread::get_id(), mainThread);
        log.push_back("sync");
      });
      a->Post(1025, 12);
    });
    // Four entries: three posts and one synchronized step, which must arrive in the order the
    // worker issued them across both windows.
    WaitUntil([&] { return log.size() == 4; });
    worker.join();
    QCOMPARE(log, (std::vector<std::string>{"a1025:11", "b1026", "sync", "a1025:12"}));
    a->Close();
    b->Close();
  }

  void aHandOverBlocksUntilTheLoopHasRunIt() {
    TQtMainThreadQueue queue;
    auto w = queue.CreateMessageWindow([](unsigned, std::uintptr_t) {});
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
      w->Synchronize([&] {
        // If Synchronize returned before its work ran, returned could already be true here.
        QVERIFY(!returned.load());
        ran = true;
      });
      returned = true;
    });
    WaitUntil([&] { return ran.load(); });
    worker.join();
    QVERIFY(returned.load());
    w->Close();
  }

  void handlerErrorsGoToTheErrorHandlingAndDeliveryGoesOn() {
    TQtMainThreadQueue queue;
    std::vector<unsigned> seen;
    auto w = queue.CreateMessageWindow([&](unsigned m, std::uintptr_t) {
      // Message 1 throws. Its error goes to the global handler with the window itself as sender,
      // and message 2 is still delivered after it.
      if (m == 1) throw std::runtime_error("notice failed");
      seen.push_back(m);
    });
    w->Post(1, 0);
    w->Post(2, 0);
    WaitUntil([&] { return seen.size() == 1; });
    QCOMPARE(seen, std::vector<unsigned>{2});
    QCOMPARE(FErrors, std::vector<std::string>{"notice failed"});
    QCOMPARE(FSenders, std::vector<const void*>{w.get()});
    w->Close();
  }

  void aRunnerOnTheLoopGetsManySmallWritesInOrderExactlyOnce() {
    // Bursts of one-token writes, each followed by the child waiting on a
    // gate: only notices can bring a burst's bytes, so one left unannounced
    // would keep the loop waiting here. The handler yields so that the read
    // thread appends while a drain is under way.
    ratemill::test::TTempDir temp;
    TQtMainThreadQueue queue;
    ratemill::TProcessRunner runner(queue);
    std::string commandLine = "child", expected;
    std::vector<std::size_t> after;
    std::vector<std::unique_ptr<ratemill::test::TChildGate>> gates;
    char token[16];
    // Three bursts of 200 tokens. Each token, such as "0.000|", is six bytes, so the expected
    // output reaches 1200, 2400 and 3600 bytes at the three gates.
    for (int b = 0; b < 3; ++b) {
      for (int t = 0; t < 200; ++t) {
        std::snprintf(token, sizeof token, "%d.%03d|", b, t);
        commandLine += std::string(" out:") + token;
        expected += token;
      }
      after.push_back(expected.size());
      gates.push_back(std::make_unique<ratemill::test::TChildGate>(temp / ("burst" + std::to_string(b))));
      commandLine += " wait:" + gates.back()->Path();
    }
    std::string raw;
    bool ended = false;
    runner.SetApplicationName(RATEMILL_TEST_CHILD);
    runner.SetCommandLine(commandLine);
    runner.SetConsoleOptions({ratemill::TConsoleOption::Redirect});
    runner.SetOnRawRead([&](ratemill::TProcessRunner&, const std::string& s) {
      raw += s;
      for (int i = 0; i < 20; ++i) std::this_thread::yield();
    });
    runner.SetOnTerminate([&](ratemill::TProcessRunner&, std::uint32_t) { ended = true; });
    runner.Run();
    for (std::size_t b = 0; b < gates.size(); ++b) {
      // The child stops at gate b, so the output here must be exactly the first after[b] bytes, no
      // more and no fewer, before the gate is released.
      WaitUntil([&] { return raw.size() >= after[b]; });
      QCOMPARE(raw, expected.substr(0, after[b]));
      gates[b]->Release();
    }
    WaitUntil([&] { return ended; });
    // After the last gate, the whole output must match, with no byte lost or repeated.
    QCOMPARE(raw, expected);
    QVERIFY(FErrors.empty());
  }

  void closingDropsPendingNoticesAndReleasesHandOvers() {
    TQtMainThreadQueue queue;
    std::vector<unsigned> seen;
    auto w = queue.CreateMessageWindow([&](unsigned m, std::uintptr_t) { seen.push_back(m); });
    auto other = queue.CreateMessageWindow([&](unsigned m, std::uintptr_t) { seen.push_back(100 + m); });
    std::atomic<bool> ran{false};
    w->Post(1, 0);
    std::promise<void> started;
    std::thread worker([&] {
      started.set_value();
      w->Synchronize([&] { ran = true; });
    });
    // Closed before the loop runs: whether the hand-over was queued already
    // or comes after, its thread returns and the work never runs.
    started.get_future().wait();
    // Close may come before or after the worker queues its hand-over. The join returning shows
    // that Synchronize came back either way.
    w->Close();
    worker.join();
    // After Close, Post reports failure by returning false.
    QVERIFY(!w->Post(2, 0));
    other->Post(3, 0);
    WaitUntil([&] { return !seen.empty(); });
    // Flushes any posts still queued, so a stray delivery of message 1 or 2 to the closed window
    // would show up in seen before the comparison.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(seen, std::vector<unsigned>{103});
    QVERIFY(!ran.load());
    other->Close();
  }
};

// Runs the slots under a QCoreApplication with no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TQtMainThreadQueueTest)
#include "QtMainThreadQueueTest.moc"
