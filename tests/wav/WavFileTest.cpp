// The chunk reader and writer on WAV files as users have them, and on
// broken ones: every fault ends in a reason, never a crash or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "WavBuilder.h"
#include "wav/WavFile.h"
#include "wav/WavMetadata.h"
#include "wav/WavOutput.h"

namespace ratemill {
namespace {

using test::TExtraChunk;
using test::TWavContainer;
using test::TWavContent;

// Reads the info of an in-memory file; callers check the returned Fault text for problems.
wav::TWavInfo Read(const std::string& bytes) {
  wav::TMemorySource source(bytes.data(), bytes.size());
  return wav::ReadWavInfo(source);
}

// A file that states a size it does not hold: the header's bytes, then
// zeros up to `size`. Shows the logic of large files without writing one.
class TStatedSource : public wav::IByteSource {
 public:
  TStatedSource(std::string head, std::uint64_t size) : FHead(std::move(head)), FSize(size) {}
  std::uint64_t Size() const override { return FSize; }
  // Serves the header's bytes, then zeros, up to the stated size. A read at or past the end
  // returns 0, and a read that crosses the end is clipped.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset >= FSize) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, FSize - offset));
    auto* out = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < n; ++i) out[i] = offset + i < FHead.size() ? FHead[offset + i] : '\0';
    return n;
  }

 private:
  std::string FHead;
  std::uint64_t FSize;
};

// Builds each container and layout, reads it back, and compares the container kind, tags, layout
// flags and frame count.
TEST(WavFile, ReadsEveryContainerAndLayout) {
  struct TCase {
    const char* Name;
    TWavContent Wav;
    wav::TContainer Container;
    std::uint16_t FormatTag, SubFormat;
    bool OddBeforeData;
    bool Canonical;
  };
  const auto content = [](TWavContainer container, std::uint16_t tag, bool extensible, std::uint16_t bits,
                          std::vector<TExtraChunk> before = {}) {
    TWavContent s;
    s.Container = container;
    s.Tag = tag;
    s.Extensible = extensible;
    s.Bits = bits;
    s.Before = std::move(before);
    s.Data = test::SineData(tag, bits, 2, 100, 44100);
    return s;
  };
  // Only plain RIFF PCM and float are canonical; extensible, RF64, Wave64 and an odd chunk first
  // all give false. The 327-byte iXML body is odd, so a pad byte follows it.
  const std::vector<TCase> cases{
      {"plain PCM", content(TWavContainer::Riff, 1, false, 16), wav::TContainer::Riff, 1, 1, false, true},
      {"extensible PCM", content(TWavContainer::Riff, 1, true, 24), wav::TContainer::Riff, 0xFFFE, 1, false, false},
      {"float", content(TWavContainer::Riff, 3, false, 32), wav::TContainer::Riff, 3, 3, false, true},
      {"RF64", content(TWavContainer::Rf64, 1, false, 24), wav::TContainer::Rf64, 1, 1, false, false},
      {"Wave64 float", content(TWavContainer::Wave64, 3, true, 64), wav::TContainer::Wave64, 0xFFFE, 3, false, false},
      {"odd chunk first", content(TWavContainer::Riff, 1, false, 16, {{"iXML", std::string(327, 'x')}}),
       wav::TContainer::Riff, 1, 1, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const wav::TWavInfo info = Read(test::BuildWav(c.Wav));
    ASSERT_EQ(info.Fault, "");
    EXPECT_EQ(info.Container, c.Container);
    EXPECT_EQ(info.FormatTag, c.FormatTag);
    EXPECT_EQ(info.SubFormat, c.SubFormat);
    EXPECT_EQ(info.Channels, 2);
    EXPECT_EQ(info.Rate, 44100u);
    EXPECT_EQ(info.Bits, c.Wav.Bits);
    EXPECT_EQ(info.DataSize, c.Wav.Data.size());
    // 100 frames were written, so for every width Frames() must equal the data size divided by the
    // frame size.
    EXPECT_EQ(info.Frames(), 100u);
    EXPECT_EQ(info.OddChunkBeforeData, c.OddBeforeData);
    EXPECT_EQ(info.Canonical, c.Canonical);
  }
}

// Headers that lie about their sizes or state nonsense.
TEST(WavFile, BrokenHeadersGiveTheirReason) {
  const auto pcm = [] {
    TWavContent s;
    s.Data = test::SineData(1, 16, 2, 10, 44100);
    return test::BuildWav(s);
  };
  // Rebuilds the plain file and overwrites the 4 bytes at `offset` with `value`, written by Add32.
  const auto patched = [&](std::size_t offset, std::uint32_t value) {
    std::string bytes = pcm();
    std::string field;
    test::Add32(field, value);
    bytes.replace(offset, 4, field);
    return bytes;
  };
  // The fmt chunk's body starts at 20, the data chunk's size field at 40.
  std::string zeroChannels = pcm();
  // The channel count is the fmt body's second field, at bytes 22 and 23.
  zeroChannels[22] = zeroChannels[23] = '\0';
  std::string badAlign = pcm();
  // Byte 32 is the block align, and 3 disagrees with 2 channels × 2 bytes.
  badAlign[32] = 3;
  TWavContent hugeList;
  hugeList.Before = {{"LIST", "INFO"}};
  hugeList.Data = "abcd";
  std::string hugeListBytes = test::BuildWav(hugeList);
  // The LIST chunk's size field: 12 + 24 (fmt) + 4.
  hugeListBytes.replace(40, 4, std::string("\xF0\xFF\xFF\xFF", 4));
  TWavContent noData;
  noData.Data = "";
  std::string noDataBytes = test::BuildWav(noData);
  // Dropping the last 8 bytes removes the empty data chunk's header and leaves only fmt.
  noDataBytes.resize(noDataBytes.size() - 8);
  const std::string noFmt(
      "RIFF\x10\x00\x00\x00WAVEdata\x04\x00\x00\x00"
      "abcd",
      24);
  std::string manyChunks = "RIFF\xFF\xFF\xFF\xFFWAVE";
  // 70000 empty JUNK chunks exceed the chunk limit that the reason names, so the reader must stop
  // with a fault instead of walking them all.
  for (int i = 0; i < 70000; ++i) manyChunks += std::string("JUNK\0\0\0\0", 8);
  TWavContent w64;
  w64.Container = TWavContainer::Wave64;
  w64.Data = "abcd";
  std::string w64Small = test::BuildWav(w64);
  // The fmt chunk's size field (at 40 + 16) says less than its own header.
  w64Small.replace(56, 8, std::string("\x08\0\0\0\0\0\0\0", 8));
  TWavContent rf64;
  rf64.Container = TWavContainer::Rf64;
  rf64.Data = "abcd";
  std::string rf64NoDs64 = test::BuildWav(rf64);
  // Without ds64, the data chunk's 0xFFFFFFFF placeholder is taken as its size, which the file
  // cannot hold.
  rf64NoDs64.replace(12, 4, "JUNK");

  const std::vector<std::pair<std::string, std::string>> cases{
      {"hello, world", "not a WAV file"},
      {"RIFF", "not a WAV file"},
      {zeroChannels, "0 channels"},
      {badAlign, "bytes per frame"},
      {patched(16, 10), "fmt chunk is 10 bytes"},
      {patched(40, 1000000), "data chunk states 1000000 bytes"},
      {hugeListBytes, "LIST chunk states 4294967280 bytes"},
      {noDataBytes, "no data chunk"},
      {noFmt, "no fmt chunk"},
      {manyChunks, "more than 65536 chunks"},
      {w64Small, "size of 8 bytes"},
      {rf64NoDs64, "data chunk states 4294967295 bytes"},
  };
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    const auto started = std::chrono::steady_clock::now();
    const wav::TWavInfo info = Read(bytes);
    EXPECT_NE(info.Fault.find(reason), std::string::npos) << info.Fault;
    // Each case must end within two seconds, so a walk that loops or crawls fails even if it ends
    // with the right fault.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
}

// A chunk behind the data that runs past the end is left out; the audio
// before it stands.
TEST(WavFile, ABrokenChunkBehindTheDataLeavesTheAudio) {
  TWavContent content;
  content.Data = test::SineData(1, 16, 2, 10, 44100);
  content.After = {{"LIST", std::string("INFOINAM\x02\0\0\0a\0", 14)}, {"abcd", "xy"}};
  std::string bytes = test::BuildWav(content);
  // The second trailing chunk starts after the 44-byte header, the data, and the LIST chunk's
  // 8-byte header and 14-byte body.
  const std::size_t second = 44 + content.Data.size() + 8 + 14;
  // That chunk's size field is set to run far past the end of the file.
  bytes.replace(second + 4, 4, std::string("\x00\x00\x00\x10", 4));
  const wav::TWavInfo info = Read(bytes);
  EXPECT_EQ(info.Fault, "");
  EXPECT_EQ(info.Frames(), 10u);
  // Only the intact LIST chunk is listed.
  ASSERT_EQ(info.Chunks.size(), 1u);
  EXPECT_EQ(info.Chunks[0].Id, "LIST");
}

TEST(WavFile, HeadersPastFourGigabytesAreRf64) {
  struct TCase {
    const char* Name;
    std::uint64_t DataSize, Trailing;
    bool Rf64;
  };
  const std::uint64_t gib = 1ull << 30;
  // With 0xFFFFFFFF - 37 data bytes, the RIFF size is 36 + data = 0xFFFFFFFE, which still fits in
  // 32 bits; two trailing bytes push it to 2^32 and force RF64.
  const std::vector<TCase> cases{
      {"small", 4000, 0, false},
      {"just below 4 GiB with its header", 0xFFFFFFFFull - 37, 0, false},
      {"metadata pushes it over", 0xFFFFFFFFull - 37, 2, true},
      {"5 GiB of audio", 5 * gib, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string header = wav::MakePcmHeader(2, 96000, 24, c.DataSize, c.Trailing);
    // An RF64 header is 36 bytes longer than the canonical 44 because it adds the ds64 chunk.
    ASSERT_EQ(header.size(), c.Rf64 ? 80u : 44u);
    EXPECT_EQ(header.substr(0, 4), c.Rf64 ? "RF64" : "RIFF");
    const std::uint64_t fileSize = header.size() + c.DataSize + c.Trailing;
    if (c.Rf64) {
      EXPECT_EQ(test::At32(header, 4), 0xFFFFFFFFu);
      EXPECT_EQ(header.substr(12, 4), "ds64");
      EXPECT_EQ(test::At64(header, 20), fileSize - 8);
      EXPECT_EQ(test::At64(header, 28), c.DataSize);
      // The ds64 sample count is in frames: 2 channels × 3 bytes = 6 bytes per frame.
      EXPECT_EQ(test::At64(header, 36), c.DataSize / 6);
      EXPECT_EQ(test::At32(header, 76), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(test::At32(header, 4), fileSize - 8);
      EXPECT_EQ(test::At32(header, 40), c.DataSize);
    }
    // The reader finds the true size again, also behind a stated size.
    TStatedSource file(header, fileSize);
    const wav::TWavInfo info = wav::ReadWavInfo(file);
    EXPECT_EQ(info.Fault, "");
    EXPECT_EQ(info.DataSize, c.DataSize);
    EXPECT_EQ(info.DataOffset, header.size());
  }
}

// The converter writes 32-bit sizes: past 4 GiB the data size wraps, and
// the file's length tells the true one.
TEST(WavFile, ConverterOutputPastFourGigabytesIsReadByItsLength) {
  // The header keeps only the low 32 bits of 5 GiB + 6, which is 1 GiB + 6, so the reader must
  // recover the true size from the file length minus 44.
  const std::uint64_t data = (5ull << 30) + 6;
  std::string header = wav::MakePcmHeader(2, 96000, 24, 4000);
  header.replace(40, 4, std::string(4, '\0'));
  std::string wrapped;
  test::Add32(wrapped, static_cast<std::uint32_t>(data & 0xFFFFFFFFu));
  header.replace(40, 4, wrapped);
  TStatedSource file(header, 44 + data);
  const wav::TWavInfo info = wav::ReadConverterOutput(file);
  EXPECT_EQ(info.Fault, "");
  EXPECT_EQ(info.DataSize, data);
  EXPECT_EQ(info.Frames(), data / 6);
}

TEST(WavFile, ExpectedFramesFollowTheConvertersRule) {
  const struct {
    std::uint64_t Frames;
    std::uint32_t From, To;
    std::uint64_t Least;
  } cases[] = {{44100, 44100, 48000, 48000}, {300, 44100, 48000, 326}, {1000, 48000, 44100, 918}, {7, 8000, 8000, 7}};
  for (const auto& c : cases) {
    const wav::TFrameRange range = wav::ExpectedFrames(c.Frames, c.From, c.To);
    EXPECT_EQ(range.Least, c.Least) << c.Frames << " " << c.From << " " << c.To;
    EXPECT_EQ(range.Most, c.Least + 2);
  }
}

TEST(WavFile, PeakAndClippedSamplesOfEachWidth) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    TWavContent content;
    content.Bits = bits;
    content.Channels = 1;
    // Half scale, then two samples at the top and one at the bottom.
    content.Data = test::SineData(1, bits, 1, 400, 44100, 0.5) + test::SineData(1, bits, 1, 1, 44100, 0.0);
    // The extremes are little-endian: 0xFF…0x7F at the top and 0x00…0x80 at the bottom, while
    // 8-bit is unsigned, so 0xFF and 0x00.
    const std::string top = bits == 8 ? std::string("\xFF") : std::string(bits / 8 - 1, '\xFF') + '\x7F';
    const std::string bottom = bits == 8 ? std::string("\x00", 1) : std::string(bits / 8 - 1, '\0') + '\x80';
    content.Data += top + top + bottom;
    const std::string bytes = test::BuildWav(content);
    wav::TMemorySource source(bytes.data(), bytes.size());
    const wav::TWavInfo info = wav::ReadWavInfo(source);
    const wav::TPeak peak = wav::ScanPeak(source, info);
    EXPECT_EQ(peak.Clipped, 3u);
    EXPECT_NEAR(peak.Dbfs, 0.0, 0.01);
  }
  TWavContent silent;
  silent.Data = std::string(400, '\0');
  const std::string bytes = test::BuildWav(silent);
  wav::TMemorySource source(bytes.data(), bytes.size());
  const wav::TPeak peak = wav::ScanPeak(source, wav::ReadWavInfo(source));
  // All-zero samples give a peak of negative infinity dBFS and no clipped samples.
  EXPECT_TRUE(std::isinf(peak.Dbfs) && peak.Dbfs < 0);
  EXPECT_EQ(peak.Clipped, 0u);
}

// Markers whose lists nest without end, or claim more than they hold, are
// carried as they are, in a bounded walk.
TEST(WavMetadata, NestedAndOversizedListsAreCarriedUnchanged) {
  std::string nested = "adtl";
  std::string inner = "INFO";
  // 5000 levels of LIST/adtl nesting; each size counts the wrapped content plus its own 4-byte
  // "adtl".
  for (int depth = 0; depth < 5000; ++depth) {
    std::string wrapped = "LIST";
    test::Add32(wrapped, static_cast<std::uint32_t>(inner.size() + 4));
    inner = wrapped + "adtl" + inner;
  }
  nested += inner;
  std::string oversized = "adtl";
  oversized += "ltxt";
  // An ltxt subchunk that claims about 2 GiB but holds only 8 bytes.
  test::Add32(oversized, 0x7FFFFFFF);
  oversized += "12345678";
  for (const std::string& body : {nested, oversized}) {
    TWavContent content;
    content.Data = test::SineData(1, 16, 2, 10, 44100);
    content.After = {{"LIST", body}};
    const std::string bytes = test::BuildWav(content);
    wav::TMemorySource source(bytes.data(), bytes.size());
    const wav::TWavInfo info = wav::ReadWavInfo(source);
    ASSERT_EQ(info.Fault, "");
    const wav::TCarriedMetadata carried = wav::CarryMetadata(source, info, {44100, 48000, 16, 2});
    // Both bodies are carried as a single LIST/adtl chunk, whose bytes after its 8-byte header
    // equal the body unchanged.
    EXPECT_EQ(carried.Carried, std::vector<std::string>{"LIST/adtl"});
    EXPECT_EQ(carried.Chunks.substr(8), body);
  }
}

}  // namespace
}  // namespace ratemill
