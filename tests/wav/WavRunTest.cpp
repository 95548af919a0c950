// Whole runs: sources of every kind planned, prepared, converted by the
// converter stand-in (which refuses what the real converter refuses) and
// their outputs checked and given the source's metadata.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "WavBuilder.h"
#include "arguments/WavHeaderReader.h"
#include "batch/BatchEngine.h"
#include "batch/BatchPlan.h"
#include "batch/WholeOutput.h"
#include "platform/PlainMainThreadQueue.h"
#include "wav/WavFile.h"
#include "wav/WavOutput.h"
#include "wav/WavSource.h"

namespace ratemill {
namespace {

using test::TExtraChunk;
using test::TWavContainer;
using test::TWavContent;

// Path of the converter program every job in these tests runs, set by the build.
const std::string kConverter = RATEMILL_TEST_CONVERTER;

// Keeps the last outcome of each job by its index in the batch; a job that failed to start keeps
// only its reason.
class TResults : public IBatchObserver {
 public:
  void JobStarting(std::size_t, const TBatchJob&) override {}
  void JobStartFailed(std::size_t index, const TBatchJob&, const std::string& message) override {
    Results[index].Reason = "start failed: " + message;
  }
  void JobOutput(std::size_t, const std::string&, bool) override {}
  void JobErrorOutput(std::size_t, const std::string&, bool) override {}
  void JobEnded(std::size_t index, const TBatchJob&, const TJobResult& result) override { Results[index] = result; }
  std::map<std::size_t, TJobResult> Results;
};

// A stereo sine at 44.1 kHz with `frames` frames in the given container, format tag, layout and
// bit depth.
TWavContent SourceWav(TWavContainer container, std::uint16_t tag, bool extensible, std::uint16_t bits,
                      std::uint64_t frames, double amplitude = 0.5) {
  TWavContent content;
  content.Container = container;
  content.Tag = tag;
  content.Extensible = extensible;
  content.Bits = bits;
  content.Data = test::SineData(tag, bits, 2, frames, 44100, amplitude);
  return content;
}

// The body of a chunk of the output, found by its id (and a list's type).
std::string OutputChunk(const std::string& path, const std::string& id, const std::string& listType = "") {
  // Chunk offsets and sizes from `ReadWavInfo` index straight into these bytes; the first chunk
  // matching id and list type wins.
  const std::string bytes = test::ReadFile(path);
  wav::TMemorySource source(bytes.data(), bytes.size());
  const wav::TWavInfo info = wav::ReadWavInfo(source);
  for (const wav::TChunk& chunk : info.Chunks) {
    const std::string body = bytes.substr(chunk.Offset, chunk.Size);
    if (chunk.Id == id && (listType.empty() || body.substr(0, 4) == listType)) return body;
  }
  // Tests compare against this text to show a chunk was left out.
  return "<missing>";
}

class WavRun : public ::testing::Test {
 protected:
  WavRun() {
    for (const char* name : {"RATEMILL_TC_WRITE_FRAMES", "RATEMILL_TC_SHORT_FRAMES", "RATEMILL_TC_RULES",
                             "RATEMILL_TC_MATCH", "RATEMILL_TC_SLEEP_MS", "RATEMILL_TC_EXIT_CODE"})
      Env.Unset(name);
    Env.Set("RATEMILL_TC_PROGRESS_STEPS", "1");
    // As the real converter does with sources shorter than about 5500 frames.
    Env.Set("RATEMILL_TC_SHORT_FRAMES", "5500");
    Env.Set("RATEMILL_TC_RECORD", Record);
  }

  std::string Source(const std::string& name, const TWavContent& content) {
    test::WriteFile(Dir / name, test::BuildWav(content));
    return Dir / name;
  }

  // The rate chosen (48 kHz) or kept, the bits kept, outputs into `Out`.
  std::vector<TPlannedEntry> Plan(const std::vector<std::string>& sources, bool keepRate = false) {
    TRunSettings controls;
    // A rate of 0 keeps each source's rate; 0 bits keeps each source's bits.
    controls.SampleRate = keepRate ? 0 : 48000;
    controls.Bits = 0;
    TPlanOptions options;
    options.Fragments = BuildArgumentFragments(controls);
    options.BitsText = ChosenBitsText(controls);
    options.OutputFolder = Out.Path();
    options.WholeOutputs = true;
    // The process id goes into the planned jobs along with the output folder.
    options.ProcessId = static_cast<std::uint32_t>(::getpid());
    // Both switches are fixture fields, so a test can flip them between two runs.
    options.CopyMetadata = CopyMetadata;
    options.RaiseFloatAttenuation = RaiseFloatAttenuation;
    TWavHeaderReader header;
    return PlanBatch(sources, options, TSystemBatchFiles(), header);
  }

  void Run(const std::vector<TPlannedEntry>& plan) {
    std::vector<TBatchJob> jobs;
    for (const TPlannedEntry& entry : plan) {
      // Every planned entry is expected to be runnable; a skip reason here means planning refused
      // a source this test expects to convert.
      EXPECT_EQ(entry.SkipReason, "") << entry.Job.Source;
      TBatchJob job = entry.Job;
      job.ApplicationName = kConverter;
      job.CommandLine = entry.Arguments;
      jobs.push_back(std::move(job));
    }
    TBatchEngine engine(Queue, Observer, TRunnerSetup{}, 2);
    engine.Start(std::move(jobs));
    while (engine.Pump()) Queue.WaitAndProcess();
  }

  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Out.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TTempDir Dir, Out, Scratch;
  // Declared after `Scratch`, so that folder already exists when this path is built from it.
  std::string Record = Scratch / "calls.txt";
  test::TScopedEnvironment Env;
  platform::TPlainMainThreadQueue Queue;
  TResults Observer;
  bool CopyMetadata = true;
  bool RaiseFloatAttenuation = false;
};

// Each kind converts; the converter reads the source itself only where it
// can, else a prepared file that is gone after the run.
TEST_F(WavRun, EveryKindOfSourceConverts) {
  struct TCase {
    std::string Name;
    TWavContent Wav;
    std::uint16_t OutputBits;
    bool Prepared;
    std::uint64_t Frames;  // of the source
  };
  // A 327-byte iXML chunk before the audio: its size is odd.
  TWavContent odd = SourceWav(TWavContainer::Riff, 1, false, 16, 10000);
  odd.Before = {{"iXML", std::string(327, ' ')}};
  // Each case gives its source, the bits expected in the output, whether a prepared copy should
  // reach the converter, and the source's frame count. 32-bit sources, PCM and float, are expected
  // as 24-bit outputs.
  const std::vector<TCase> cases{
      {"plain16", SourceWav(TWavContainer::Riff, 1, false, 16, 10000), 16, false, 10000},
      {"plain32", SourceWav(TWavContainer::Riff, 1, false, 32, 10000), 24, false, 10000},
      {"extensible24", SourceWav(TWavContainer::Riff, 1, true, 24, 10000), 24, true, 10000},
      {"float32", SourceWav(TWavContainer::Riff, 3, false, 32, 10000), 24, true, 10000},
      {"float64ext", SourceWav(TWavContainer::Riff, 3, true, 64, 10000), 24, true, 10000},
      {"rf64pcm", SourceWav(TWavContainer::Rf64, 1, false, 24, 10000), 24, true, 10000},
      {"rf64float", SourceWav(TWavContainer::Rf64, 3, false, 32, 10000), 24, true, 10000},
      {"w64pcm", SourceWav(TWavContainer::Wave64, 1, false, 16, 10000), 16, true, 10000},
      {"w64float", SourceWav(TWavContainer::Wave64, 3, true, 32, 10000), 24, true, 10000},
      {"oddchunk", odd, 16, true, 10000},
      {"short", SourceWav(TWavContainer::Riff, 1, false, 16, 300), 16, true, 300},
      {"shortfloat", SourceWav(TWavContainer::Riff, 3, false, 32, 300), 24, true, 300},
  };
  std::vector<std::string> sources;
  for (const TCase& c : cases) sources.push_back(Source(c.Name + ".wav", c.Wav));
  const auto plan = Plan(sources);
  Run(plan);

  const std::string calls = test::ReadFile(Record);
  std::vector<std::string> wantNames;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.Name);
    const TJobResult& result = Observer.Results[i];
    ASSERT_TRUE(result.Accepted) << result.Reason;
    // Outputs are named after the source, the new rate in kHz and the bits.
    const std::string output = Out / (c.Name + "_48-" + std::to_string(c.OutputBits) + ".wav");
    EXPECT_EQ(plan[i].Job.Output, output);
    wantNames.push_back(c.Name + "_48-" + std::to_string(c.OutputBits) + ".wav");
    const wav::TWavInfo info = wav::ReadWavInfo(output);
    ASSERT_EQ(info.Fault, "");
    EXPECT_EQ(info.Rate, 48000u);
    EXPECT_EQ(info.Bits, c.OutputBits);
    EXPECT_EQ(info.Channels, 2);
    // The output must hold the rescaled frame count, truncated, plus at most 2: 10000 frames give
    // 10884 to 10886, 300 give 326 to 328.
    const std::uint64_t least = c.Frames * 48000 / 44100;
    EXPECT_GE(info.Frames(), least);
    EXPECT_LE(info.Frames(), least + 2);
    EXPECT_EQ(result.Frames, info.Frames());
    // The stand-in writes a sine at half scale.
    ASSERT_TRUE(result.PeakDbfs.has_value());
    // Half scale is 20·log10(0.5) ≈ −6.02 dBFS.
    EXPECT_NEAR(*result.PeakDbfs, -6.02, 0.05);
    EXPECT_EQ(result.ClippedSamples, 0u);
    EXPECT_EQ(calls.find(sources[i] + "\n") != std::string::npos, !c.Prepared) << calls;
    EXPECT_EQ(plan[i].Job.Wav.PreparedSource.empty(), !c.Prepared);
    if (c.Prepared) {
      EXPECT_NE(calls.find(plan[i].Job.Wav.PreparedSource + "\n"), std::string::npos);
    }
  }
  std::sort(wantNames.begin(), wantNames.end());
  // Only the final outputs may remain in `Out`; any prepared source or temporary file left there
  // makes the list longer.
  EXPECT_EQ(OutputNames(), wantNames) << "a prepared source or temporary output was left";
}

// What the preparation is for: the same short, odd-chunked or extensible
// sources handed to the converter unchanged fail as with the real one.
TEST_F(WavRun, UnpreparedSourcesFailInTheConverter) {
  TWavContent odd = SourceWav(TWavContainer::Riff, 1, false, 16, 6000);
  odd.Before = {{"iXML", std::string(327, ' ')}};
  const std::vector<std::pair<std::string, std::string>> cases{
      {Source("short.wav", SourceWav(TWavContainer::Riff, 1, false, 16, 300)), "fwrite error(5)."},
      {Source("odd.wav", odd), "Couldn't find data chank"},
      {Source("ext.wav", SourceWav(TWavContainer::Riff, 1, true, 24, 6000)), "Only PCM is supported."},
      {Source("rf64.wav", SourceWav(TWavContainer::Rf64, 1, false, 24, 6000)), "unknown error 1"},
  };
  std::vector<std::string> sources;
  for (const auto& c : cases) sources.push_back(c.first);
  auto plan = Plan(sources);
  for (TPlannedEntry& entry : plan) {
    // Forces every job to hand the source to the converter directly, with a plain command line,
    // bypassing preparation.
    entry.Job.Wav.Way = wav::TSourceWay::Direct;
    entry.Arguments = " --rate 48000 \"" + entry.Job.Source + "\" \"" + entry.Job.TempOutput + "\"";
  }
  Run(plan);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    // Every one of these must fail, and no output may be kept.
    EXPECT_FALSE(Observer.Results[i].Accepted);
  }
  EXPECT_TRUE(OutputNames().empty());
}

TEST_F(WavRun, WhatCannotBeConvertedIsFoundAtPlanning) {
  TWavContent adpcm = SourceWav(TWavContainer::Riff, 2, false, 16, 100);
  adpcm.Tag = 2;
  TWavContent noChannels = SourceWav(TWavContainer::Riff, 1, false, 16, 100);
  std::string zero = test::BuildWav(noChannels);
  // Bytes 22 and 23 of this plain header are the channel count, so zeroing them gives a source
  // with 0 channels.
  zero[22] = zero[23] = '\0';
  test::WriteFile(Dir / "zero.wav", zero);
  std::string noData = test::BuildWav(SourceWav(TWavContainer::Riff, 1, false, 16, 0));
  // With no frames and nothing after the audio, the last 8 bytes are the data chunk's header;
  // cutting them leaves no data chunk.
  noData.resize(noData.size() - 8);
  test::WriteFile(Dir / "nodata.wav", noData);
  test::WriteFile(Dir / "text.wav", "just text");
  const std::vector<std::pair<std::string, std::string>> cases{
      {Source("adpcm.wav", adpcm), "compressed (format 0x0002)"},
      {Dir / "zero.wav", "0 channels"},
      {Dir / "nodata.wav", "no data chunk"},
      {Dir / "text.wav", "not a WAV file"},
  };
  std::vector<std::string> sources;
  for (const auto& c : cases) sources.push_back(c.first);
  const auto plan = Plan(sources);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].second);
    // Each source is refused while planning, with a reason naming its problem, and gets no
    // converter arguments.
    EXPECT_NE(plan[i].SkipReason.find(cases[i].second), std::string::npos) << plan[i].SkipReason;
    EXPECT_TRUE(plan[i].Arguments.empty());
  }

  // Bits the converter cannot write, for every source of the run.
  TRunSettings controls;
  // A request for 32-bit output is refused while planning, even for a plain 16-bit source.
  controls.Bits = 32;
  TPlanOptions options;
  options.Fragments = BuildArgumentFragments(controls);
  options.BitsText = ChosenBitsText(controls);
  TWavHeaderReader header;
  const auto bits32 = PlanBatch({Source("ok.wav", SourceWav(TWavContainer::Riff, 1, false, 16, 100))}, options,
                                TSystemBatchFiles(), header);
  EXPECT_NE(bits32[0].SkipReason.find("cannot write 32-bit"), std::string::npos) << bits32[0].SkipReason;
}

// A converter that exits with 0 but leaves a short or empty output has failed.
TEST_F(WavRun, AShortOutputAfterExitZeroFails) {
  for (const char* frames : {"10", "0"}) {
    SCOPED_TRACE(frames);
    Env.Set("RATEMILL_TC_WRITE_FRAMES", frames);
    Run(Plan({Source("a.wav", SourceWav(TWavContainer::Riff, 1, false, 16, 44100))}));
    const TJobResult& result = Observer.Results[0];
    EXPECT_EQ(result.ExitCode, 0u);
    EXPECT_FALSE(result.Accepted);
    EXPECT_NE(result.Reason.find(std::string("holds ") + frames + " frames"), std::string::npos) << result.Reason;
    // 44100 source frames at 48 kHz must give 48000 to 48002 frames, so the reason quotes both the
    // count found and the range allowed.
    EXPECT_NE(result.Reason.find("48000 to 48002"), std::string::npos) << result.Reason;
    EXPECT_TRUE(OutputNames().empty());
  }
}

TEST_F(WavRun, AFloatSourcePastFullScaleIsNeverClippedInSilence) {
  // A float sine at amplitude 2.0, twice full scale: its peak is about +6.02 dBFS.
  const std::string source = Source("loud.wav", SourceWav(TWavContainer::Riff, 3, false, 32, 6000, 2.0));
  Run(Plan({source}));
  const TJobResult& clipped = Observer.Results[0];
  ASSERT_TRUE(clipped.Accepted) << clipped.Reason;
  ASSERT_TRUE(clipped.SourcePeakDbfs.has_value());
  EXPECT_NEAR(*clipped.SourcePeakDbfs, 6.02, 0.01);
  // By default the source is clipped, with no added attenuation, and the warning reports both the
  // peak and the clipping.
  EXPECT_GT(clipped.SourceClippedSamples, 1000u);
  EXPECT_EQ(clipped.AddedAttenuationDb, 0.0);
  EXPECT_NE(clipped.Warning.find("peaks at +6.0 dBFS"), std::string::npos) << clipped.Warning;
  EXPECT_NE(clipped.Warning.find("samples clipped"), std::string::npos) << clipped.Warning;

  // With raised attenuation the same source is lowered by its peak, about 6.02 dB, and nothing
  // clips.
  RaiseFloatAttenuation = true;
  Run(Plan({source}));
  const TJobResult& lowered = Observer.Results[0];
  ASSERT_TRUE(lowered.Accepted) << lowered.Reason;
  EXPECT_NEAR(lowered.AddedAttenuationDb, 6.02, 0.01);
  EXPECT_EQ(lowered.SourceClippedSamples, 0u);
  EXPECT_NE(lowered.Warning.find("attenuated by 6.0 dB"), std::string::npos) << lowered.Warning;
}

// What the converter reads from a loud floating-point source: clipped at
// full scale, or, when asked, brought down so its peak is full scale.
TEST(WavSource, DecodedFloatIsClippedOrAttenuatedToFullScale) {
  test::TTempDir dir;
  const std::string source = dir / "loud.wav";
  test::WriteFile(source, test::BuildWav(SourceWav(TWavContainer::Riff, 3, false, 32, 1000, 2.0)));
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise);
    wav::TWavJob job;
    // Decoding writes a 32-bit PCM copy of the float source, whose samples are then read back
    // here.
    job.Way = wav::TSourceWay::Decode;
    job.PreparedSource = dir / "prepared.wav";
    job.RaiseAttenuation = raise;
    const std::atomic<bool> stop{false};
    const wav::TPreparedSource prepared = wav::PrepareSource(source, job, stop);
    ASSERT_EQ(prepared.Fault, "");
    const wav::TWavInfo info = wav::ReadWavInfo(job.PreparedSource);
    ASSERT_EQ(info.Fault, "");
    EXPECT_EQ(info.FormatTag, 1);
    EXPECT_EQ(info.Bits, 32);
    EXPECT_EQ(info.Frames(), 1000u);
    const std::string bytes = test::ReadFile(job.PreparedSource);
    std::int64_t top = 0;
    std::uint64_t atFullScale = 0;
    // Walks the interleaved 32-bit samples of the copy, counting those at either end of the
    // integer range.
    for (std::uint64_t at = info.DataOffset; at < info.DataOffset + info.DataSize; at += 4) {
      const auto v = static_cast<std::int32_t>(test::At32(bytes, at));
      top = std::max<std::int64_t>(top, v);
      atFullScale += v == 2147483647 || v == -2147483647 - 1;
    }
    EXPECT_NEAR(prepared.PeakDbfs, 6.02, 0.01);
    if (raise) {
      // Brought down by the peak: the loudest sample just reaches full scale.
      EXPECT_GE(top, 2147400000);
      EXPECT_LE(atFullScale, 4u);
      EXPECT_EQ(prepared.Clipped, 0u);
      EXPECT_NEAR(prepared.AttenuationDb, 6.02, 0.01);
    } else {
      // A sine at twice full scale: every sample past half its peak clips.
      EXPECT_EQ(top, 2147483647);
      // Over whole periods, about two thirds of the 2000 samples lie past full scale, far more
      // than 500, and each counts as clipped.
      EXPECT_GT(atFullScale, 500u);
      EXPECT_EQ(prepared.Clipped, atFullScale);
    }
  }
}

// Metadata chunks of a broadcast recording with markers and loops, each
// checked at the new rate to the frame: 44.1 kHz to 48 kHz.
TEST_F(WavRun, MetadataGoesWithTheOutputRescaled) {
  std::string bext(602, '\0');
  // Bytes 338 to 345 of the 602-byte fixed part hold a 64-bit frame count; coding-history text
  // follows the fixed part.
  bext.replace(0, 11, "Description");
  bext.replace(338, 8, [] {
    std::string v;
    test::Add64(v, 44100ull * 3600 * 30);  // 30 hours: past 32 bits
    return v;
  }());
  bext += "A=PCM,F=44100,W=16,M=stereo,T=recorder\r\n";
  // Frame counts and rates in the SPEED block, time reference and sync point must be rescaled; the
  // NOTE must pass through untouched.
  const std::string ixml =
      "<BWFXML><SPEED><FILE_SAMPLE_RATE>44100</FILE_SAMPLE_RATE><AUDIO_BIT_DEPTH>16</AUDIO_BIT_DEPTH>"
      "<TIMESTAMP_SAMPLE_RATE>44100</TIMESTAMP_SAMPLE_RATE>"
      "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
      "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>441</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"
      "<BWF_TIME_REFERENCE_LOW>12345</BWF_TIME_REFERENCE_LOW><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>"
      "<SYNC_POINT_LIST><SYNC_POINT><SYNC_POINT_LOW>44100</SYNC_POINT_LOW><SYNC_POINT_HIGH>0</SYNC_POINT_HIGH>"
      "</SYNC_POINT></SYNC_POINT_LIST><NOTE>kept as it is</NOTE></BWFXML>";
  // Two cue points, id 1 at frame 0 and id 2 at frame 12345, each 24 bytes after the 4-byte count.
  std::string cue;
  test::Add32(cue, 2);
  for (const std::uint32_t position : {0u, 12345u}) {
    test::Add32(cue, position == 0 ? 1 : 2);
    test::Add32(cue, position);
    cue += "data";
    test::Add32(cue, 0);
    test::Add32(cue, 0);
    test::Add32(cue, position);
  }
  // A label "a" for cue 1, a 20-byte ltxt for cue 2 with length 4410, and an rgn entry of 8 zero
  // bytes.
  std::string adtl = "adtl";
  adtl += std::string("labl\x06\0\0\0\x01\0\0\0a\0", 14);
  adtl += "ltxt";
  test::Add32(adtl, 20);
  test::Add32(adtl, 2);
  test::Add32(adtl, 4410);
  adtl += "rgn ";
  adtl += std::string(8, '\0');
  std::string smpl;
  // Nine header words, the third 22676 and the fourth 60, then one loop record from 1000 to 30000.
  for (std::uint32_t v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u}) test::Add32(smpl, v);
  for (std::uint32_t v : {0u, 0u, 1000u, 30000u, 0u, 0u}) test::Add32(smpl, v);
  const std::string info = std::string("INFOINAM\x06\0\0\0Title\0IART\x03\0\0\0Me\0\0", 30);
  const std::string id3 = "ID3\x04\0\0\0\0\0\x05" + std::string("hello", 5);

  TWavContent content = SourceWav(TWavContainer::Riff, 1, false, 16, 44100);
  // fact, JUNK and PEAK are expected to be dropped; everything else is carried or copied.
  content.Before = {{"bext", bext}, {"iXML", ixml}, {"fact", std::string(4, '\0')}, {"JUNK", std::string(28, '\0')}};
  content.After = {{"cue ", cue},      {"LIST", adtl}, {"smpl", smpl},
                   {"LIST", info},     {"id3 ", id3},  {"PEAK", std::string(24, '\1')},
                   {"abcd", "unknown"}};
  Run(Plan({Source("rec.wav", content)}));
  const TJobResult& result = Observer.Results[0];
  ASSERT_TRUE(result.Accepted) << result.Reason;
  // Bits are kept, so the output name ends in 16.
  const std::string output = Out / "rec_48-16.wav";

  const std::string outBext = OutputChunk(output, "bext");
  // 44100·3600·30 = 4762800000 exceeds 2^32; the rescaled count 5184000000 must survive in all 64
  // bits.
  EXPECT_EQ(test::At64(outBext, 338), 48000ull * 3600 * 30);
  EXPECT_EQ(outBext.substr(0, 11), "Description");
  // The source's coding history is kept, and one line for the new rate is appended to it.
  EXPECT_EQ(outBext.substr(602),
            "A=PCM,F=44100,W=16,M=stereo,T=recorder\r\nA=PCM,F=48000,W=16,M=stereo,T=Ratemill\r\n");

  // 2^32 + 441 frames at 44.1 kHz are 2^32 + 379827520 at 48 kHz; 12345 are 13437.
  EXPECT_EQ(OutputChunk(output, "iXML"),
            "<BWFXML><SPEED><FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE><AUDIO_BIT_DEPTH>16</AUDIO_BIT_DEPTH>"
            "<TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>"
            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>1</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
            "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>379827520</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED>"
            "<BWF_TIME_REFERENCE_LOW>13437</BWF_TIME_REFERENCE_LOW><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>"
            "<SYNC_POINT_LIST><SYNC_POINT><SYNC_POINT_LOW>48000</SYNC_POINT_LOW><SYNC_POINT_HIGH>0</SYNC_POINT_HIGH>"
            "</SYNC_POINT></SYNC_POINT_LIST><NOTE>kept as it is</NOTE></BWFXML>");

  const std::string outCue = OutputChunk(output, "cue ");
  // Rescaling keeps the cue body's size; the second point starts at byte 28, and its position (+4)
  // and sample offset (+20) both move.
  ASSERT_EQ(outCue.size(), cue.size());
  EXPECT_EQ(test::At32(outCue, 4 + 4), 0u);
  // 12345·48000/44100 = 13436.7, expected as 13437: rounded to the nearest frame.
  EXPECT_EQ(test::At32(outCue, 28 + 4), 13437u);
  EXPECT_EQ(test::At32(outCue, 28 + 20), 13437u);
  EXPECT_EQ(outCue.substr(28 + 8, 4), "data");

  const std::string outAdtl = OutputChunk(output, "LIST", "adtl");
  // The first 18 bytes, the list type and the label, are unchanged; 18 + 8 + 4 is the ltxt length,
  // and 4410 becomes exactly 4800.
  EXPECT_EQ(outAdtl.substr(0, 18), adtl.substr(0, 18));
  EXPECT_EQ(test::At32(outAdtl, 18 + 8 + 4), 4800u);

  const std::string outSmpl = OutputChunk(output, "smpl");
  // The header value at byte 8 scales the other way: 22676·44100/48000 = 20833.1 → 20833, while 60
  // stays.
  EXPECT_EQ(test::At32(outSmpl, 8), 20833u);
  EXPECT_EQ(test::At32(outSmpl, 12), 60u);
  // Loop bounds scale like frames: 1000 → 1088.4 → 1088 and 30000 → 32653.06 → 32653.
  EXPECT_EQ(test::At32(outSmpl, 36 + 8), 1088u);
  EXPECT_EQ(test::At32(outSmpl, 36 + 12), 32653u);

  // INFO, id3 and unknown chunks come out byte for byte as in the source.
  EXPECT_EQ(OutputChunk(output, "LIST", "INFO"), info);
  EXPECT_EQ(OutputChunk(output, "id3 "), id3);
  EXPECT_EQ(OutputChunk(output, "abcd"), "unknown");
  for (const char* stale : {"fact", "JUNK", "PEAK"}) EXPECT_EQ(OutputChunk(output, stale), "<missing>") << stale;

  // Carried chunks are listed in source order, those before the audio first, with LIST chunks
  // named by their type.
  EXPECT_EQ(result.CarriedChunks,
            (std::vector<std::string>{"bext", "iXML", "cue ", "LIST/adtl", "smpl", "LIST/INFO", "id3 "}));
  EXPECT_EQ(result.DroppedChunks, (std::vector<std::string>{"fact", "JUNK", "PEAK"}));
  EXPECT_EQ(result.UnknownChunks, std::vector<std::string>{"abcd"});
  EXPECT_NE(result.Warning.find("unknown chunks copied unchanged: abcd"), std::string::npos) << result.Warning;

  // The whole file still reads as one: sizes agree with its length.
  const wav::TWavInfo whole = wav::ReadWavInfo(output);
  EXPECT_EQ(whole.Fault, "");
  // The RIFF size field at byte 4 plus the 8-byte chunk header must equal the file's length.
  EXPECT_EQ(test::At32(test::ReadFile(output), 4) + 8ull, std::filesystem::file_size(output));

  // Without the option nothing but the audio comes out.
  CopyMetadata = false;
  // Removing the first output lets the second run write the same name.
  std::filesystem::remove(output);
  Run(Plan({Dir / "rec.wav"}));
  ASSERT_TRUE(Observer.Results[0].Accepted) << Observer.Results[0].Reason;
  // Without metadata copying the output keeps the plain layout and carries nothing.
  EXPECT_TRUE(wav::ReadWavInfo(output).Canonical);
  EXPECT_TRUE(Observer.Results[0].CarriedChunks.empty());
}

// Closing while a source is being prepared ends its job without starting
// the converter, and leaves neither the prepared source nor an output.
TEST_F(WavRun, ClosingDuringPreparationLeavesNothing) {
  // Two million float frames need decoding, which keeps the job in preparation when closing
  // starts.
  const std::string source = Source("long.wav", SourceWav(TWavContainer::Riff, 3, false, 32, 2000000));
  std::vector<TBatchJob> jobs;
  for (const TPlannedEntry& entry : Plan({source})) {
    TBatchJob job = entry.Job;
    job.ApplicationName = kConverter;
    job.CommandLine = entry.Arguments;
    jobs.push_back(std::move(job));
  }
  ASSERT_EQ(jobs[0].Wav.Way, wav::TSourceWay::Decode);
  TBatchEngine engine(Queue, Observer, TRunnerSetup{}, 1);
  engine.Start(std::move(jobs));
  // The first pump starts the job; closing follows at once, while the source is still being
  // prepared.
  ASSERT_TRUE(engine.Pump());
  engine.Close();
  while (engine.Pump()) Queue.WaitAndProcess();
  const TJobResult& result = Observer.Results[0];
  EXPECT_FALSE(result.Accepted);
  EXPECT_NE(result.Reason.find("closing"), std::string::npos) << result.Reason;
  EXPECT_FALSE(std::filesystem::exists(Record)) << "the converter started";
  EXPECT_TRUE(OutputNames().empty());
}

// An output whose header is not the converter's plain 44 bytes is written
// anew behind a plain header, its audio unchanged, the metadata behind it.
TEST(WavOutput, AnOutputOfAnotherLayoutIsRewrittenWhole) {
  test::TTempDir dir;
  TWavContent source = SourceWav(TWavContainer::Riff, 1, false, 16, 1000);
  source.Before = {{"bext", std::string(602, 'b')}};
  test::WriteFile(dir / "source.wav", test::BuildWav(source));
  TWavContent output = SourceWav(TWavContainer::Riff, 1, false, 16, 1000);
  // A LIST chunk ahead of the audio means this output's header is not the plain 44 bytes.
  output.Before = {{"LIST", std::string("INFOISFT\x02\0\0\0x\0", 14)}};
  test::WriteFile(dir / "output.wav", test::BuildWav(output));
  wav::TWavJob job;
  job.Known = true;
  job.SourceRate = 44100;
  job.Channels = 2;
  job.SourceFrames = 1000;
  const wav::TOutputReport report = wav::FinishOutput(dir / "source.wav", dir / "output.wav", job, 0);
  ASSERT_EQ(report.Fault, "");
  // Only the source's bext is carried; the output's own LIST is not kept, so one chunk follows the
  // audio.
  EXPECT_EQ(report.Carried, std::vector<std::string>{"bext"});
  const std::string bytes = test::ReadFile(dir / "output.wav");
  const wav::TWavInfo info = wav::ReadWavInfo(dir / "output.wav");
  ASSERT_EQ(info.Fault, "");
  EXPECT_EQ(info.DataOffset, 44u);
  // The audio now starts at byte 44 and its bytes are unchanged.
  EXPECT_EQ(bytes.substr(44, output.Data.size()), output.Data);
  ASSERT_EQ(info.Chunks.size(), 1u);
  EXPECT_EQ(info.Chunks[0].Id, "bext");
  EXPECT_EQ(test::At32(bytes, 4) + 8ull, bytes.size());
}

// A prepared source left by a crashed run is cleared like a temporary output.
TEST_F(WavRun, LeftPreparedSourcesAreClearedNextTime) {
  const std::string source = Source("a.wav", SourceWav(TWavContainer::Riff, 1, true, 24, 6000));
  // Builds the name a crashed run would have left, from a temporary output name with another
  // process id.
  const std::string left = StandInSourceName(TempOutputName(Out / "a_48-24.wav", 99999, 3));
  test::WriteFile(left, "from a crashed run");
  const auto plan = Plan({source});
  // Planning lists the stale file as a leftover of the job; after the run only the output remains.
  EXPECT_EQ(plan[0].Job.Leftovers, std::vector<std::string>{left});
  Run(plan);
  EXPECT_EQ(OutputNames(), std::vector<std::string>{"a_48-24.wav"});
}

}  // namespace
}  // namespace ratemill
