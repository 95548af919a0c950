// The front end's own CPU while a converter that prints nothing runs for
// five seconds: waiting for it must cost next to nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <filesystem>

#include "GuiFixture.h"
#include "TempDir.h"
#include "WavFixture.h"
#include "frontend/MainForm.h"

namespace {

// Sums user and system time from getrusage, with microseconds scaled to seconds, so a difference
// of two calls is the CPU spent in between.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);  // every thread of ours, no child
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_WaitForSilentConverter(benchmark::State& state) {
  ratemill::test::TGuiFixture fixture;
  const std::string converter = fixture.AppDir() + "ssrc.exe";
  // With exec, sleep replaces the shell, so the converter prints nothing and simply lasts five
  // seconds.
  ratemill::test::WriteFile(converter, "#!/bin/sh\nexec sleep 5\n");
  // The script must be executable, or the front end cannot start it as its converter.
  std::filesystem::permissions(converter, std::filesystem::perms(0755));
  ratemill::test::TTempDir sources;
  ratemill::test::WriteWav(sources / "a.wav", 48000, 16, 2, 0);
  const auto form = fixture.CreateMainForm();
  form->ComboSampleRate->setCurrentIndex(3);
  form->ComboBits->setCurrentIndex(3);

  double cpu = 0, wall = 0;
  for (auto _ : state) {
    // The file is added again on each pass, so every click has one source to convert.
    form->FileList->addItem(QString::fromStdString(sources / "a.wav"));
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    form->StartButton->click();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += CpuSeconds() - cpuStart;
    wall += elapsed;
    // Only the click's span is reported, so the five-second wait has to fall within the click.
    state.SetIterationTime(elapsed);
  }
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["wall_ms"] = wall * 1e3;
  // For example, 50 ms of CPU over 5,000 ms of wall time gives 1 % of a core.
  state.counters["cpu_percent_of_a_core"] = cpu / wall * 100;
}

BENCHMARK(BM_WaitForSilentConverter)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
