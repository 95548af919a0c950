// What the run's journal costs: runs of 1,000 files through the Start button
// with a converter that exits at once, with the journal and without it (its
// log folder replaced by a plain file, so that no journal can be made), one
// after the other in every round so that both see the same machine. The
// goal is a journal within 1 % of the run.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "GuiFixture.h"
#include "TempDir.h"
#include "batch/RunJournal.h"
#include "frontend/MainForm.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kRounds = 5;
using Clock = std::chrono::steady_clock;

double RunOnce(ratemill::TMainForm& form, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) form.FileList->addItem(QString::fromStdString(path));
  const Clock::time_point start = Clock::now();
  form.StartButton->click();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  form.FileList->clear();
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_JournalShareOfARun(benchmark::State& state) {
  ratemill::test::TGuiFixture fixture;
  std::filesystem::create_symlink("/bin/true", fixture.AppDir() + "ssrc.exe");
  ratemill::test::TTempDir sources;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(sources / ("f" + std::to_string(i) + ".wav"));
    ratemill::test::WriteFile(paths.back(), "");
  }
  const auto form = fixture.CreateMainForm();
  form->ComboSampleRate->setCurrentIndex(3);
  form->ComboBits->setCurrentIndex(3);
  const std::string log = fixture.AppDir() + "log";
  const std::string aside = fixture.AppDir() + "log-aside";

  std::vector<double> with, without;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      with.push_back(RunOnce(*form, paths));
      std::filesystem::rename(log, aside);
      ratemill::test::WriteFile(log, "no folder: no journal");
      without.push_back(RunOnce(*form, paths));
      std::filesystem::remove(log);
      std::filesystem::rename(aside, log);
    }
  }
  // Every file of `true` fails (it writes nothing), so each run ends as
  // runs end and removes its journal.
  if (!ratemill::JournalFiles(log + "/").empty()) state.SkipWithError("a finished run left its journal");
  state.counters["ms_per_run_with_journal"] = Median(with) * 1e3;
  state.counters["ms_per_run_without_journal"] = Median(without) * 1e3;
  state.counters["journal_share_percent"] = (Median(with) / Median(without) - 1.0) * 100.0;
}

BENCHMARK(BM_JournalShareOfARun)->Iterations(1)->Unit(benchmark::kMillisecond);

// The journal alone: its first line for 1,000 sources and a record per file.
void BM_JournalAlone(benchmark::State& state) {
  ratemill::test::TTempDir log;
  std::vector<ratemill::TSourceEntry> sources;
  for (int i = 0; i < kFiles; ++i) sources.push_back({log / ("f" + std::to_string(i) + ".wav"), log.Path()});
  long long stamp = 1;
  for (auto _ : state) {
    ratemill::TRunJournal journal(log.Path(), sources, stamp++, 1);
    for (const ratemill::TSourceEntry& source : sources) {
      ratemill::TReportRecord record;
      record.Source = source.Path;
      record.Output = source.Path + ".out.wav";
      record.State = ratemill::TFileState::Failed;
      record.Reason = "no output";
      journal.Write(record);
    }
    journal.Remove();
  }
}

BENCHMARK(BM_JournalAlone)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
