// Names beyond the system's ANSI code page reach a converter that opens its
// narrow argv (the converter stand-in: narrow `main`, narrow streams) through
// the plan and the engine: by the short name the system gives a file, or by
// a stand-in link beside the temporary output where there is none. The real
// names are what the user gets.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WavFixture.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPlan.h"
#include "batch/WholeOutput.h"
#include "platform/ConverterNames.h"
#include "platform/FileSystem.h"
#include "platform/PlainMainThreadQueue.h"

namespace ratemill {
namespace {

std::filesystem::path Native(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Japanese, Korean, Greek, an emoji (outside the basic plane), and a name a
// Western code page holds.
const std::vector<std::string> kNames = {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.wav",
                                         "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 take.wav",
                                         "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.wav",
                                         "\xF0\x9F\x8E\xB5.wav", "M\xC3\xBCller take.wav"};

// The system's facts, but no file has a short name: what a volume without
// 8.3 names gives.
class TNoShortNames : public TSystemBatchFiles {
 public:
  std::string ConverterShortName(const std::string&) const override { return {}; }
};

class TObserver : public IBatchObserver {
 public:
  void JobStarting(std::size_t, const TBatchJob&) override {}
  void JobStartFailed(std::size_t, const TBatchJob&, const std::string& message) override { Failed = message; }
  void JobOutput(std::size_t, const std::string& s, bool) override { Output += s + "\n"; }
  void JobErrorOutput(std::size_t, const std::string& s, bool) override { Errors += s + "\n"; }
  void JobEnded(std::size_t index, const TBatchJob&, const TJobResult& result) override {
    Results.resize(std::max(Results.size(), index + 1));
    Results[index] = result;
  }
  std::string Failed, Output, Errors;
  std::vector<TJobResult> Results;
};

TPlanOptions Options(const std::string& outputFolder) {
  TRunSettings controls;
  controls.SampleRate = 48000;
  controls.Bits = 24;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = ChosenBitsText(controls);
  options.OutputFolder = outputFolder;
  options.WholeOutputs = true;
  options.ProcessId = ::GetCurrentProcessId();
  return options;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Native(folder))) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every name, into an output folder that the code page holds and into one
// it does not (which the converter can only reach by its short name), with
// and without short names.
TEST(WinConverterNames, EveryNameReachesANarrowConverter) {
  const TSystemBatchFiles system;
  const TNoShortNames noShortNames;
  const std::string greekFolder = "\xCE\xAD\xCE\xBE\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82";  // "έξοδος"
  for (const IBatchFiles* files : std::vector<const IBatchFiles*>{&system, &noShortNames}) {
    std::vector<std::string> folders{"out"};
    if (files == &system) folders.push_back(greekFolder);
    for (const std::string& outputFolderName : folders) {
      test::TTempDir dir;
      const std::string in = dir / "in" + platform::PathDelim;
      const std::string out = dir / outputFolderName + platform::PathDelim;
      std::filesystem::create_directories(Native(in));
      std::filesystem::create_directories(Native(out));
      std::vector<std::string> sources;
      for (const std::string& name : kNames) {
        // Long enough to reach the converter as it is, not as a padded copy.
        test::WriteWav(dir / "fixture.wav", 44100, 16, 2, 10000);
        std::filesystem::rename(Native(dir / "fixture.wav"), Native(in + name));
        sources.push_back(in + name);
      }

      TWavHeaderReader header;
      const std::vector<TPlannedEntry> plan = PlanBatch(sources, Options(out), *files, header);
      std::vector<TBatchJob> jobs;
      for (const TPlannedEntry& entry : plan) {
        TBatchJob job = entry.Job;
        job.ApplicationName = RATEMILL_TEST_CONVERTER;
        job.CommandLine = entry.Arguments;
        jobs.push_back(job);
      }
      platform::TPlainMainThreadQueue queue;
      TObserver observer;
      TBatchEngine engine(queue, observer, TRunnerSetup{}, 2);
      engine.Start(jobs);
      while (engine.Pump()) queue.WaitAndProcess();

      ASSERT_EQ(observer.Failed, "");
      ASSERT_EQ(observer.Results.size(), kNames.size());
      std::vector<std::string> expected;
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        const TBatchJob& job = jobs[i];
        const TJobResult& result = observer.Results[i];
        SCOPED_TRACE(job.Source + " -> " + job.Output + (files == &system ? "" : ", no short names"));
        EXPECT_TRUE(result.Accepted) << result.Reason << "\n" << observer.Errors;
        ASSERT_TRUE(result.Format.has_value());
        EXPECT_EQ(result.Format->SampleRate, 48000);
        EXPECT_EQ(result.Format->BitsPerSample, 24);
        // The output is there under its real name, read through the wide calls.
        const auto written = ReadOutputFormat(job.Output);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->SampleRate, 48000);
        // Told when, and only when, another name was handed over.
        const bool held = platform::CodePageHolds(job.Source) && platform::CodePageHolds(job.Output);
        EXPECT_EQ(result.Note.empty(), held) << result.Note;
        EXPECT_EQ(job.StandIn.empty(), platform::CodePageHolds(job.Source) || files == &system) << job.StandIn;
        expected.push_back(platform::ExtractFileName(job.Output));
      }
      // Neither a stand-in nor a temporary file is left; the sources stay.
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(NamesIn(out), expected);
      EXPECT_EQ(NamesIn(in).size(), kNames.size());
    }
  }
}

// The stand-in is the same file where a link can be made, and the source is
// left as it was when it goes.
TEST(WinConverterNames, StandInIsTheSameFile) {
  test::TTempDir dir;
  const std::string source = dir / kNames[0];
  const std::string standIn = dir / ".ratemill-part-0-1-1-source";
  test::WriteWav(dir / "fixture.wav", 44100, 16, 2, 441);
  std::filesystem::rename(Native(dir / "fixture.wav"), Native(source));
  platform::MakeStandIn(source, standIn);
  EXPECT_EQ(platform::ReadWholeFile(standIn), platform::ReadWholeFile(source));
  EXPECT_TRUE(std::filesystem::equivalent(Native(standIn), Native(source)));
  EXPECT_TRUE(platform::RemoveFile(standIn));
  EXPECT_TRUE(std::filesystem::exists(Native(source)));
  // Nothing to stand for: an error, and nothing left behind.
  EXPECT_THROW(platform::MakeStandIn(dir / "missing.wav", standIn), std::exception);
  EXPECT_FALSE(std::filesystem::exists(Native(standIn)));
}

// Which names the code page holds is the system's ANSI code page's answer,
// not the one a program's manifest gives itself.
TEST(WinConverterNames, CodePageHoldsWhatTheConverterReceives) {
  BOOL usedDefault = FALSE;
  for (const std::string& name : kNames) {
    const std::wstring wide = Native(name).wstring();
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                          nullptr, &usedDefault);
    EXPECT_EQ(platform::CodePageHolds(name), ::GetACP() == CP_UTF8 || !usedDefault) << name;
  }
  EXPECT_TRUE(platform::CodePageHolds("C:\\plain\\a.wav"));
}

}  // namespace
}  // namespace ratemill
