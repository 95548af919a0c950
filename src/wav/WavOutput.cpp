/*
 * Checks and completes a converter's output once the converter has written it. FinishOutput reads
 * the header through ReadConverterOutput and compares the channels and frame count with what the
 * job settled at planning. It then cuts a padded conversion back, gathers the source's metadata
 * through CarryMetadata, measures the peak with ScanPeak, and writes the final header. Usually the
 * 44-byte header is patched in place and the metadata is appended after the audio; when a
 * different header or layout is needed, RewriteWhole copies the audio into a ".new" file beside
 * the output and renames it over the output. Failures are returned as text in the report's Fault.
 */
#include "wav/WavOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <system_error>

#include "wav/WavMetadata.h"

namespace ratemill::wav {

namespace {

constexpr std::size_t kScanBlock = 1 << 20;

std::string FramesText(const TFrameRange& range) {
  return std::to_string(range.Least) + " to " + std::to_string(range.Most);
}

// The audio of `output` rewritten behind a new header (RF64 when it needs
// one), `chunks` behind it.
std::string RewriteWhole(const std::string& output, const TWavInfo& info, const std::string& chunks) {
  // The new file is renamed over the output only once it has been written, so a failed write
  // leaves the converter's file as it was.
  const std::string bigPath = output + ".new";
  {
    TFileSource in(output);
    std::ofstream out(FsPath(bigPath), std::ios::binary | std::ios::trunc);
    // The chunks' size is passed in so that the header's sizes also cover the metadata written
    // behind the audio.
    const std::string header = MakePcmHeader(info.Channels, info.Rate, info.Bits, info.DataSize, chunks.size());
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> block(kScanBlock);
    for (std::uint64_t at = 0; at < info.DataSize && out;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), info.DataSize - at));
      if (in.ReadAt(info.DataOffset + at, block.data(), want) != want) return "the output cannot be read back";
      out.write(block.data(), static_cast<std::streamsize>(want));
      at += want;
    }
    // The pad byte after odd-sized data keeps the carried chunks on an even offset.
    if (info.DataSize & 1u) out.put('\0');
    out.write(chunks.data(), static_cast<std::streamsize>(chunks.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(FsPath(bigPath), ignored);
      return "the output cannot be rewritten";
    }
  }
  std::error_code error;
  // On failure the same error_code is reused for the cleanup, since only the first failure is
  // reported.
  std::filesystem::rename(FsPath(bigPath), FsPath(output), error);
  if (error) {
    std::filesystem::remove(FsPath(bigPath), error);
    return "the rewritten output cannot be put in place";
  }
  return "";
}

// 8-bit PCM is unsigned and centred on 128, so subtracting 128 gives -128 to 127.
std::int32_t Sample8(const unsigned char* p) { return static_cast<std::int32_t>(*p) - 128; }
// Two little-endian bytes, sign-extended through int16_t.
std::int32_t Sample16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
// The three bytes go into the top of a 32-bit word, and the shift right by 8 sign-extends them.
// For example, bytes 00 00 80 give 0x80000000 >> 8 = -8388608.
std::int32_t Sample24(const unsigned char* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                   static_cast<std::uint32_t>(p[2]) << 24) >>
         8;
}
// Reads four bytes, so one byte past the sample must still lie inside the buffer; the caller never
// uses this decoder on a block's last sample.
std::int32_t Sample24Wide(const unsigned char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, sizeof word);
  // Little-endian in memory on every system the program runs on; the
  // sample's three bytes are the word's low ones.
  return static_cast<std::int32_t>(word << 8) >> 8;
}
std::int32_t Sample32(const unsigned char* p) { return static_cast<std::int32_t>(Get32(p)); }

// The loudest samples of a block of one width. Samples at full scale are
// counted in a second look only when the block reaches it, so that the
// usual block costs one tight loop of minimum and maximum.
template <typename TDecode>
void ScanBlock(const unsigned char* begin, const unsigned char* end, std::size_t width, TDecode decode,
               std::int64_t top, std::int64_t bottom, std::int32_t& high, std::int32_t& low, std::uint64_t& clipped) {
  std::int32_t blockHigh = 0;
  std::int32_t blockLow = 0;
  for (const unsigned char* p = begin; p < end; p += width) {
    const std::int32_t v = decode(p);
    blockHigh = v > blockHigh ? v : blockHigh;
    blockLow = v < blockLow ? v : blockLow;
  }
  high = std::max(high, blockHigh);
  low = std::min(low, blockLow);
  // The second pass runs only when this block reaches top or bottom. For 16-bit it counts each
  // sample that is exactly 32767 or -32768.
  if (blockHigh < top && blockLow > bottom) return;
  for (const unsigned char* p = begin; p < end; p += width) {
    const std::int32_t v = decode(p);
    clipped += static_cast<std::uint64_t>(v == top) + static_cast<std::uint64_t>(v == bottom);
  }
}

// Only Fault is set; channels, frames and peak keep their defaults.
TOutputReport Failed(std::string fault) {
  TOutputReport report;
  report.Fault = std::move(fault);
  return report;
}

}  // namespace

// Example: 1000 frames at 48000 to 44100 gives 1000*44100/48000 = 918 after truncation, so the
// range is 918 to 920.
TFrameRange ExpectedFrames(std::uint64_t frames, std::uint32_t from, std::uint32_t to) {
  // A source rate of 0 expects no frames at all.
  if (from == 0) return {0, 0};
  // Exact where the product fits, as it does for any real length.
  const std::uint64_t least = frames <= std::numeric_limits<std::uint64_t>::max() / (to + 1ull)
                                  ? frames * to / from
                                  : static_cast<std::uint64_t>(static_cast<long double>(frames) * to / from);
  return {least, least + 2};
}

TWavInfo ReadConverterOutput(IByteSource& output) {
  TWavInfo info = ReadWavInfo(output);
  // Only a plain RIFF file with its data at 44 bytes has the converter's layout. Anything else is
  // returned as it was read.
  if (!info.Fault.empty() || info.Container != TContainer::Riff || info.DataOffset != 44) return info;
  // Only the data's size can have wrapped; its low 32 bits still match.
  const std::uint64_t held = info.FileSize - info.DataOffset;
  // Example: 5 GiB of audio gives held = 5,368,709,120, whose low 32 bits are 1,073,741,824, the
  // wrapped size. Because the audio then runs to the file's end, no chunk can follow it, and the
  // listed chunks are cleared.
  if (held > 0xFFFFFFFFu && (held & 0xFFFFFFFFu) == info.DataSize) {
    info.DataSize = held;
    info.Chunks.clear();
  }
  return info;
}

TPeak ScanPeak(IByteSource& file, const TWavInfo& info) {
  TPeak peak;
  const unsigned bytes = info.Bits / 8;
  // Returns a default peak (0 dBFS, nothing clipped) for widths outside 1 to 4 bytes and for
  // anything that is not integer PCM.
  if (bytes == 0 || bytes > 4 || info.SubFormat != kFormatPcm) return peak;
  // For 16-bit, full is 32768, top is 32767 and bottom is -32768.
  const std::int64_t full = std::int64_t{1} << (info.Bits - 1);
  const std::int64_t top = full - 1;
  const std::int64_t bottom = -full;
  std::int64_t loudest = 0;
  // A trailing partial sample is not scanned.
  const std::uint64_t size = info.DataSize - info.DataSize % bytes;
  std::vector<unsigned char> block(
      static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock - kScanBlock % (bytes * 3 * 4), size)));
  for (std::uint64_t at = 0; at < size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
    const std::size_t got = file.ReadAt(info.DataOffset + at, block.data(), want);
    // A read that yields less than one sample ends the scan.
    if (got < bytes) break;
    const unsigned char* p = block.data();
    const unsigned char* end = p + (got - got % bytes);
    std::int32_t high = 0;
    std::int32_t low = 0;
    std::uint64_t clipped = 0;
    switch (bytes) {
      case 1:
        ScanBlock(
            p, end, 1, [](const unsigned char* q) { return Sample8(q); }, top, bottom, high, low, clipped);
        break;
      case 2:
        ScanBlock(
            p, end, 2, [](const unsigned char* q) { return Sample16(q); }, top, bottom, high, low, clipped);
        break;
      case 3:
        // Four bytes are read at once, all but the last sample: the byte
        // after a sample belongs to the next one.
        ScanBlock(
            p, end - 3, 3, [](const unsigned char* q) { return Sample24Wide(q); }, top, bottom, high, low, clipped);
        ScanBlock(
            end - 3, end, 3, [](const unsigned char* q) { return Sample24(q); }, top, bottom, high, low, clipped);
        break;
      default:
        ScanBlock(
            p, end, 4, [](const unsigned char* q) { return Sample32(q); }, top, bottom, high, low, clipped);
        break;
    }
    // The low is negated in 64 bits, so a most-negative 32-bit sample does not overflow.
    loudest = std::max({loudest, static_cast<std::int64_t>(high), -static_cast<std::int64_t>(low)});
    peak.Clipped += clipped;
    at += got;
  }
  // Example: a 16-bit peak of 16384 gives 20·log10(0.5), about -6.02 dBFS. A sample at -32768
  // gives 0 dBFS.
  peak.Dbfs = loudest == 0 ? -std::numeric_limits<double>::infinity()
                           : 20.0 * std::log10(static_cast<double>(loudest) / static_cast<double>(full));
  return peak;
}

TOutputReport FinishOutput(const std::string& source, const std::string& output, const TWavJob& job,
                           std::uint32_t chosenRate) {
  TOutputReport report;
  TWavInfo info;
  {
    // The file is closed at the end of this scope, before the output is resized or rewritten.
    TFileSource file(output);
    if (!file.IsOpen()) return Failed("the output cannot be opened");
    info = ReadConverterOutput(file);
  }
  if (!info.Fault.empty()) return Failed("the output is broken: " + info.Fault);
  if (info.SubFormat != kFormatPcm) return Failed("the output is not PCM");
  report.Channels = info.Channels;
  report.Frames = info.Frames();
  if (job.Known) {
    if (info.Channels != job.Channels)
      return Failed("the output has " + std::to_string(info.Channels) + " channels where the source has " +
                    std::to_string(job.Channels));
    // The rate the converter was asked for; 0 means the source rate was kept.
    const std::uint32_t rate = chosenRate != 0 ? chosenRate : job.SourceRate;
    // A padded source was converted at its padded length, so that length sets the expected range.
    const std::uint64_t converted = job.PadToFrames != 0 ? job.PadToFrames : job.SourceFrames;
    const TFrameRange range = ExpectedFrames(converted, job.SourceRate, rate);
    if (report.Frames < range.Least || report.Frames > range.Most)
      return Failed("the output holds " + std::to_string(report.Frames) + " frames where the converter writes " +
                    FramesText(range));
    if (job.PadToFrames != 0) {
      // The silence added behind a short source comes out behind its
      // conversion; cut there, the rest is what the source alone gives.
      const std::uint64_t keep = std::min(report.Frames, ExpectedFrames(job.SourceFrames, job.SourceRate, rate).Most);
      info.DataSize = keep * info.BlockAlign;
      report.Frames = keep;
      std::error_code error;
      std::filesystem::resize_file(FsPath(output), info.DataOffset + info.DataSize, error);
      if (error) return Failed("the output cannot be cut to its length: " + error.message());
      info.FileSize = info.DataOffset + info.DataSize;
    }
  }
  std::string chunks;
  if (job.Known && job.CopyMetadata) {
    TFileSource in(source);
    // The source is opened again here. If it can no longer be opened or parsed, the output simply
    // gets no metadata and is not failed.
    const TWavInfo sourceInfo = in.IsOpen() ? ReadWavInfo(in) : TWavInfo{};
    if (in.IsOpen() && sourceInfo.Fault.empty()) {
      TCarriedMetadata carried =
          CarryMetadata(in, sourceInfo, TRateChange{job.SourceRate, info.Rate, info.Bits, info.Channels});
      chunks = std::move(carried.Chunks);
      report.Carried = std::move(carried.Carried);
      report.Dropped = std::move(carried.Dropped);
      report.Unknown = std::move(carried.Unknown);
    }
  }
  {
    TFileSource file(output);
    report.Peak = ScanPeak(file, info);
    // HasPeak is set even when ScanPeak returned its default for a width it does not scan.
    report.HasPeak = true;
  }
  const std::string header = MakePcmHeader(info.Channels, info.Rate, info.Bits, info.DataSize, chunks.size());
  // With no metadata, a header already marked Canonical and nothing cut, the file stays as the
  // converter wrote it.
  if (chunks.empty() && info.Canonical && job.PadToFrames == 0) return report;
  // The converter's own 44-byte header is rewritten in place and the
  // metadata appended, so the audio is not copied; only an output that
  // needs the larger RF64 header, or has another layout, is written anew.
  if (header.size() != 44 || info.DataOffset != 44) {
    if (std::string fault = RewriteWhole(output, info, chunks); !fault.empty()) report.Fault = fault;
    return report;
  }
  std::error_code error;
  // Truncating to the audio's end before appending places the chunks directly behind the data.
  std::filesystem::resize_file(FsPath(output), info.DataOffset + info.DataSize, error);
  if (error) return Failed("the output cannot be completed: " + error.message());
  std::fstream file(FsPath(output), std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(info.DataOffset + info.DataSize));
  // A pad byte after odd-sized data, as RewriteWhole also writes.
  if (info.DataSize & 1u) file.put('\0');
  file.write(chunks.data(), static_cast<std::streamsize>(chunks.size()));
  file.seekp(0);
  file.write(header.data(), static_cast<std::streamsize>(header.size()));
  file.close();
  // A failing seek or write sets the stream's fail state, so this one check covers every step.
  if (!file) report.Fault = "the metadata cannot be written to the output";
  return report;
}

}  // namespace ratemill::wav
