// Whole runs of the Start button that need POSIX: the old batch mode's shell
// script and terminal, a FIFO among the sources, and real conversions through
// the sox wrapper, a bash script.
#include <QStandardPaths>
#include <QTest>
#include <filesystem>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <sstream>

#include "BatchRunBench.h"
#include "batch/OutputLayout.h"
#include "batch/RunJournal.h"
#include "batch/WholeOutput.h"
#include "platform/FileSystem.h"

using namespace ratemill;
using namespace ratemill::test;
using platform::TMessageAnswer;

extern char** environ;

class BatchRunPosixTest : public QObject {
  Q_OBJECT

 private slots:
  void oldBatchModeRunsTheScript_data();
  void oldBatchModeRunsTheScript();
  void oldBatchModeUsesATerminalWhenThereIsOne();
  void sourcesThatAreNoRegularFilesAreSkippedAndNamed();
  void realConversionThroughTheSoxWrapper_data();
  void realConversionThroughTheSoxWrapper();
  void mirroredTreeKeepsItsFoldersAndExactBytes_data();
  void mirroredTreeKeepsItsFoldersAndExactBytes();
  void killedRunIsOfferedAtTheNextStart();
  // The window whose run the test above kills; runs only as its child.
  void killedRunChild();
};

void BatchRunPosixTest::oldBatchModeRunsTheScript_data() {
  QTest::addColumn<bool>("hp");
  QTest::newRow("ssrc.exe") << false;
  // The hidden box restored as checked: the script asks for the missing
  // build, which fails inside the script, not in the run.
  QTest::newRow("ssrc_hp.exe absent") << true;
}

void BatchRunPosixTest::oldBatchModeRunsTheScript() {
  QFETCH(bool, hp);
  TBench bench;
  test::TTempDir noTerminal;
  bench.Env.Set("PATH", noTerminal.Path());
  bench.Form->UseOldBatchModeCheckbox->setChecked(true);
  bench.Form->HPCheckbox->setChecked(hp);
  bench.Console->AddInfoLine("kept info");
  bench.Console->AddErrorLine("kept error");
  const std::string a = bench.AddSource("a.wav");
  const std::string b = bench.AddSource("b.wav");
  bench.Start();

  const std::string outA = bench.Sources / "a_48-24.wav";
  const std::string outB = bench.Sources / "b_48-24.wav";
  const std::string appDir = bench.Fixture.AppDir();
  const std::string echoed =
      std::string(hp ? "ssrc_hp" : "ssrc") + "  --rate 48000 --bits 24 --dither 2 \"" + b + "\" \"" + outB + "\"";
  const std::string expectedScript = "#!/bin/sh\ncd '" + appDir + "' || exit 1\nprintf '%s\\n' '" + echoed + "'\n'./" +
                                     (hp ? "ssrc_hp.exe" : "ssrc.exe") +
                                     "' '--rate' '48000' '--bits' '24' '--dither' '2' '" + b + "' '" + outB + "'\n";
  QCOMPARE(test::ReadFile(appDir + "callssrc.bat"), expectedScript);
  if (hp) {
    QVERIFY(bench.Calls().empty());
  } else {
    QCOMPARE(bench.Calls(), (std::vector<Lines>{TBench::Argv(a, outA), TBench::Argv(b, outB)}));
    QVERIFY(test::ReadWavFormat(outB).has_value());
  }
  QCOMPARE(PaneLines(bench.Console->InfoMemo), Lines{"kept info"});
  QCOMPARE(PaneLines(bench.Console->ErrorMemo), Lines{"kept error"});
  QVERIFY(!bench.Console->isVisible());
  QVERIFY(bench.ListEntries().empty());
  QVERIFY(bench.Fixture.Boxes.Shown().empty());
  bench.CheckIdle();
}

void BatchRunPosixTest::oldBatchModeUsesATerminalWhenThereIsOne() {
  TBench bench;
  test::TTempDir terminalDir;
  // A terminal that notes its arguments and runs what follows -e, as a real
  // one does inside its window.
  const std::string terminal = terminalDir / "x-terminal-emulator";
  test::WriteFile(terminal,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/args\"\n"
                  "while [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n");
  std::filesystem::permissions(terminal, std::filesystem::perms(0755));
  bench.Env.Set("PATH", terminalDir.Path());
  bench.Form->UseOldBatchModeCheckbox->setChecked(true);
  const std::string a = bench.AddSource("a.wav");
  bench.Start();

  QCOMPARE(test::ReadFile(terminalDir / "args"),
           "-T\nssrc.exe  - a.wav\n-e\n/bin/sh\n" + bench.Fixture.AppDir() + "callssrc.bat\n");
  QCOMPARE(bench.Calls(), (std::vector<Lines>{TBench::Argv(a, bench.Sources / "a_48-24.wav")}));
  bench.CheckIdle();
}

void BatchRunPosixTest::sourcesThatAreNoRegularFilesAreSkippedAndNamed() {
  TBench bench;
  // The rate kept: a convertible source has its header read for its name.
  bench.Form->ComboSampleRate->setCurrentIndex(0);
  const std::string a = bench.AddSource("a.wav", 48000);
  const std::string fifo = bench.Sources / "fifo.wav";
  QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
  bench.Form->FileList->addItem(QString::fromStdString(fifo));
  const std::string folder = bench.Sources / "folder.wav";
  std::filesystem::create_directory(folder);
  bench.Form->FileList->addItem(QString::fromStdString(folder));
  const std::string b = bench.AddSource("b.wav", 48000);
  bench.Start();

  QCOMPARE(bench.Calls().size(), std::size_t{2});
  QCOMPARE(bench.Calls()[0].at(bench.Calls()[0].size() - 2), a);
  QCOMPARE(bench.Calls()[1].at(bench.Calls()[1].size() - 2), b);
  QCOMPARE(PaneLines(bench.Console->ErrorMemo),
           (Lines{"Error while processing file " + fifo, "Not converted: it is a FIFO, not a regular file",
                  "Error while processing file " + folder, "Not converted: it is a folder, not a file"}));
  QVERIFY(bench.ListEntries().empty());
  bench.CheckIdle();
}

void BatchRunPosixTest::realConversionThroughTheSoxWrapper_data() {
  QTest::addColumn<int>("sourceRate");
  QTest::addColumn<int>("sourceBits");
  QTest::addColumn<int>("rateIndex");
  QTest::addColumn<int>("bitsIndex");
  QTest::addColumn<QString>("outputName");
  QTest::addColumn<int>("rate");
  QTest::addColumn<int>("bits");
  QTest::newRow("rate and bits chosen") << 44100 << 16 << 3 << 3 << "a_48-24.wav" << 48000 << 24;
  QTest::newRow("rate kept, bits chosen") << 22050 << 24 << 0 << 2 << "a_22-16.wav" << 22050 << 16;
  QTest::newRow("rate chosen, bits kept") << 48000 << 16 << 2 << 0 << "a_44-16.wav" << 44100 << 16;
}

void BatchRunPosixTest::realConversionThroughTheSoxWrapper() {
  QFETCH(int, sourceRate);
  QFETCH(int, sourceBits);
  QFETCH(int, rateIndex);
  QFETCH(int, bitsIndex);
  QFETCH(QString, outputName);
  QFETCH(int, rate);
  QFETCH(int, bits);
  // The wrapper needs sox; without it this test fails rather than skips.
  QVERIFY2(!QStandardPaths::findExecutable("sox").isEmpty(), "sox is not installed");

  TBench bench(RATEMILL_SSRC_SOX);
  bench.Form->ComboSampleRate->setCurrentIndex(rateIndex);
  bench.Form->ComboBits->setCurrentIndex(bitsIndex);
  const std::string source = bench.Sources / "a.wav";
  test::WriteWav(source, static_cast<std::uint32_t>(sourceRate), static_cast<std::uint16_t>(sourceBits), 2,
                 static_cast<std::uint64_t>(sourceRate) / 5);
  bench.Form->FileList->addItem(QString::fromStdString(source));
  bench.Form->TargetDirectoryEdit->setText(QString::fromStdString(bench.Outputs.Path()));
  bench.Start();

  const std::string output = bench.Outputs / outputName.toStdString();
  const auto format = test::ReadWavFormat(output);
  QVERIFY2(format.has_value(), (output + "\n" + bench.Console->ErrorMemo->toPlainText().toStdString()).c_str());
  QCOMPARE(format->Rate, static_cast<std::uint32_t>(rate));
  QCOMPARE(format->Bits, static_cast<std::uint16_t>(bits));
  QCOMPARE(format->Channels, std::uint16_t{2});
  // A fifth of a second of sound, at the new rate: long enough that no
  // silence is added for the converter.
  QCOMPARE(format->DataSize, static_cast<std::uint32_t>(rate / 5 * 2 * (bits / 8)));
  QVERIFY(bench.ListEntries().empty());
  bench.CheckIdle();
}

// A folder tree added through its button, mirrored under the output folder:
// nested folders and names that are no UTF-8 reach the converter byte for
// byte, and the missing subfolders are made without a question.
void BatchRunPosixTest::mirroredTreeKeepsItsFoldersAndExactBytes_data() {
  QTest::addColumn<int>("layout");
  QTest::newRow("mirror") << int(TOutputLayout::Mirror);
  QTest::newRow("folder") << int(TOutputLayout::Folder);
  QTest::newRow("beside") << int(TOutputLayout::Beside);
}

void BatchRunPosixTest::mirroredTreeKeepsItsFoldersAndExactBytes() {
  QFETCH(int, layout);
  TBench bench;
  // A folder name that is no UTF-8.
  const std::string odd = "b\xe4nd";
  const std::string tree = bench.Sources / "tree";
  const std::vector<std::string> relative{"one.wav", "live/" + odd + "/two.wav", "live/" + odd + "/deep/three.wav"};
  for (const std::string& r : relative) {
    std::filesystem::create_directories(std::filesystem::path(tree + "/" + r).parent_path());
    test::WriteWav(tree + "/" + r, 44100, 16, 2, 10000);
  }
  bench.Form->SetOutputLayout(static_cast<TOutputLayout>(layout));
  bench.Form->SetTargetDirectory(bench.Outputs.Path());
  bench.Fixture.Dialogs.NextBrowseFolder(tree);
  bench.Form->BatchAddFilesButton->click();
  QCOMPARE(bench.Form->FileList->count(), 3);
  bench.Start();

  std::vector<Lines> expected;
  for (const std::string& r : relative) {
    const std::string name = r.substr(r.rfind('/') + 1, r.size() - r.rfind('/') - 5) + "_48-24.wav";
    const std::string below = r.substr(0, r.rfind('/') + 1);
    std::string output;
    switch (static_cast<TOutputLayout>(layout)) {
      case TOutputLayout::Mirror: output = bench.Outputs.Path() + below + name; break;
      case TOutputLayout::Folder: output = bench.Outputs.Path() + name; break;
      case TOutputLayout::Beside: output = tree + "/" + below + name; break;
    }
    expected.push_back(TBench::Argv(tree + "/" + r, output));
    QVERIFY2(test::ReadWavFormat(output).has_value(), output.c_str());
  }
  QCOMPARE(bench.Calls(), expected);
  QVERIFY(bench.Fixture.Boxes.Shown().empty());
  QCOMPARE(bench.Summary(), std::string("3 Dateien: 3 konvertiert"));
  bench.CheckIdle();
}

namespace {

// Set for the child that `killedRunIsOfferedAtTheNextStart` starts: where it
// says which folders it made, and where its outputs go.
constexpr const char* kKilledRunInfo = "RATEMILL_TEST_KILLED_RUN_INFO";
constexpr const char* kKilledRunOutputs = "RATEMILL_TEST_KILLED_RUN_OUTPUTS";

std::size_t LineCount(const std::string& path) {
  if (!std::filesystem::exists(path)) return 0;
  const std::string text = test::ReadFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Whether a process runs the program at `path` (Linux's process folder).
bool ProgramRuns(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", error);
    if (!error && exe == path) return true;
  }
  return false;
}

// The one journal of a log folder, or "".
std::string OnlyJournal(const std::string& logFolder) {
  const std::vector<std::string> journals = JournalFiles(logFolder);
  return journals.size() == 1 ? journals[0] : "";
}

}  // namespace

// A window run of four files of a tree, mirrored, whose program is killed
// while the third file converts: the next start offers the two files that
// were not converted, with the folder they were added under, and the run's
// settings; a Start then finishes the run.
void BatchRunPosixTest::killedRunIsOfferedAtTheNextStart() {
  test::TTempDir scratch;
  test::TTempDir outputs;
  const std::string info = scratch / "child.txt";
  const std::string times = scratch / "times.txt";
  TEnvironment env;
  env.Set(kKilledRunInfo, info);
  env.Set(kKilledRunOutputs, outputs.Path());
  env.Set("RATEMILL_TC_TIMES", times);
  // The third file in list order is slow, so the kill finds it converting.
  env.Set("RATEMILL_TC_RULES", "four.wav:SLEEP_MS=1500");
  char self[] = "/proc/self/exe";
  char function[] = "killedRunChild";
  char* argv[] = {self, function, nullptr};
  pid_t pid = 0;
  QCOMPARE(::posix_spawn(&pid, self, nullptr, nullptr, argv, environ), 0);

  // Two files have their records when the third is under way.
  std::string appDir;
  std::string sources;
  QTRY_VERIFY_WITH_TIMEOUT(LineCount(info) == 2, 20000);
  {
    std::istringstream lines(test::ReadFile(info));
    std::getline(lines, appDir);
    std::getline(lines, sources);
  }
  const std::string logFolder = appDir + "log/";
  QTRY_VERIFY_WITH_TIMEOUT(!OnlyJournal(logFolder).empty() && LineCount(OnlyJournal(logFolder)) == 3, 20000);
  QCOMPARE(::kill(pid, SIGKILL), 0);
  int status = 0;
  QCOMPARE(::waitpid(pid, &status, 0), pid);
  QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // The killed program's converter goes on alone until it finds its pipes
  // broken; it is let end before anything of its folders is looked at or
  // removed.
  QTRY_VERIFY_WITH_TIMEOUT(!ProgramRuns(appDir + "ssrc.exe"), 20000);
  QCOMPARE(LineCount(times), std::size_t{2});
  const std::string journal = OnlyJournal(logFolder);
  QVERIFY(!journal.empty());
  QVERIFY(std::filesystem::exists(JournalSettingsPath(journal)));

  TBench bench;
  const std::string ourLog = bench.Fixture.AppDir() + "log/";
  std::filesystem::create_directories(ourLog);
  for (const std::string& path : {journal, JournalSettingsPath(journal)})
    std::filesystem::copy_file(path, ourLog + platform::ExtractFileName(path));
  std::filesystem::remove_all(appDir);
  QCOMPARE(bench.Form->OutputLayout(), TOutputLayout::Folder);
  bench.Fixture.Boxes.Answer(TMessageAnswer::Yes);
  bench.Form->OfferUnfinishedRuns();

  const std::string tree = sources + "tree/";
  QCOMPARE(bench.Fixture.Boxes.Shown().size(), std::size_t{1});
  QCOMPARE(bench.Fixture.Boxes.Shown()[0].Text,
           "Ratemill wurde während eines Laufs beendet: 2 von 4 Dateien wurden nicht konvertiert. Sollen sie mit "
           "den Einstellungen dieses Laufs wieder in die Liste aufgenommen werden?");
  QCOMPARE(bench.ListEntries(), (std::vector<std::string>{tree + "b/four.wav", tree + "b/three.wav"}));
  for (const TSourceEntry& source : bench.Form->FileListSources()) QCOMPARE(source.Root, tree);
  QCOMPARE(bench.Form->OutputLayout(), TOutputLayout::Mirror);
  QCOMPARE(bench.Form->TargetDirectory(), outputs.Path());
  QVERIFY(JournalFiles(ourLog).empty());

  // What the killed run converted stays; Start converts the rest into the
  // same mirrored tree and leaves no journal behind.
  QVERIFY(IsCompleteOutput(outputs / "a/one_48-24.wav"));
  QVERIFY(IsCompleteOutput(outputs / "a/two_48-24.wav"));
  env.Unset("RATEMILL_TC_RULES");
  bench.Start();
  QCOMPARE(bench.Summary(), std::string("2 Dateien: 2 konvertiert"));
  QVERIFY(IsCompleteOutput(outputs / "b/four_48-24.wav"));
  QVERIFY(IsCompleteOutput(outputs / "b/three_48-24.wav"));
  QVERIFY(JournalFiles(ourLog).empty());
  std::filesystem::remove_all(sources);
  bench.CheckIdle();
}

void BatchRunPosixTest::killedRunChild() {
  const char* info = std::getenv(kKilledRunInfo);
  const char* outputs = std::getenv(kKilledRunOutputs);
  if (info == nullptr || outputs == nullptr) QSKIP("runs only as the child of killedRunIsOfferedAtTheNextStart");
  TBench bench;
  const std::string tree = bench.Sources / "tree/";
  for (const char* name : {"a/one.wav", "a/two.wav", "b/three.wav", "b/four.wav"}) {
    std::filesystem::create_directories(std::filesystem::path(tree + name).parent_path());
    test::WriteWav(tree + name, 44100, 16, 2, 10000);
  }
  bench.Form->SetOutputLayout(TOutputLayout::Mirror);
  bench.Form->SetTargetDirectory(outputs);
  bench.Fixture.Dialogs.NextBrowseFolder(tree);
  bench.Form->BatchAddFilesButton->click();
  test::WriteFile(info, bench.Fixture.AppDir() + "\n" + bench.Sources.Path() + "\n");
  bench.Start();
  QFAIL("the test kills this run before it ends");
}

QTEST_MAIN(BatchRunPosixTest)
#include "BatchRunPosixTest.moc"
