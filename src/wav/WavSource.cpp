/*
 * Decides at planning how each source reaches the converter, and later builds the prepared file
 * the converter reads in its place. PlanSource reads the header, refuses formats and widths the
 * converter cannot handle, picks the output rate and bits, pads short sources that are upsampled,
 * and chooses Direct, Rewrite or Decode. PrepareSource dispatches on that choice. Rewrite copies
 * integer samples under a plain header, or copies a plain extensible file and patches only its fmt
 * chunk. Decode reads floating point through libsndfile and writes 32-bit integers. Both check a
 * shared stop flag between blocks and report faults as text in the returned TPreparedSource.
 */
#include "wav/WavSource.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace ratemill::wav {

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// Four upper-case hex digits after "0x": 85 gives "0x0055".
std::string TagText(std::uint16_t tag) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(tag >> shift) & 0xF];
  return text;
}

// libsndfile reads through these, so that a path's bytes reach the file
// the same way on every system.
sf_count_t StreamLength(void* user) {
  // The state is cleared so that a stream left at end of file by a read can still seek. The
  // position is restored afterwards.
  auto& in = *static_cast<std::ifstream*>(user);
  in.clear();
  const auto here = in.tellg();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(here);
  return static_cast<sf_count_t>(end);
}

sf_count_t StreamSeek(sf_count_t offset, int whence, void* user) {
  auto& in = *static_cast<std::ifstream*>(user);
  in.clear();
  // Maps the C whence values to iostream directions. Any value other than SEEK_SET or SEEK_CUR is
  // treated as end.
  const auto dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end;
  in.seekg(static_cast<std::streamoff>(offset), dir);
  return static_cast<sf_count_t>(in.tellg());
}

sf_count_t StreamRead(void* ptr, sf_count_t count, void* user) {
  auto& in = *static_cast<std::ifstream*>(user);
  in.read(static_cast<char*>(ptr), static_cast<std::streamsize>(count));
  const auto got = in.gcount();
  // A short read at end of file sets failbit. It is cleared so later seeks work, and the bytes
  // actually read are returned.
  if (!in) in.clear();
  return static_cast<sf_count_t>(got);
}

// The file is opened only for reading, so a write reports 0 bytes.
sf_count_t StreamWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t StreamTell(void* user) {
  auto& in = *static_cast<std::ifstream*>(user);
  return static_cast<sf_count_t>(in.tellg());
}

class TSndFile {
 public:
  // If the stream cannot open, FFile stays null and Error() then gives libsndfile's last global
  // error text.
  explicit TSndFile(const std::string& path) : FIn(FsPath(path), std::ios::binary) {
    if (!FIn) return;
    SF_VIRTUAL_IO io{StreamLength, StreamSeek, StreamRead, StreamWrite, StreamTell};
    FFile = sf_open_virtual(&io, SFM_READ, &FInfo, &FIn);
  }
  ~TSndFile() {
    if (FFile != nullptr) sf_close(FFile);
  }
  // A copy would close the same handle twice.
  TSndFile(const TSndFile&) = delete;
  TSndFile& operator=(const TSndFile&) = delete;

  SNDFILE* File() const { return FFile; }
  const SF_INFO& Info() const { return FInfo; }
  std::string Error() const { return sf_strerror(FFile); }

 private:
  // Declared before FFile so that it is constructed before sf_open_virtual uses it. The destructor
  // closes FFile before the stream is destroyed.
  std::ifstream FIn;
  SF_INFO FInfo{};
  SNDFILE* FFile = nullptr;
};

TPreparedSource Failed(std::string fault) {
  TPreparedSource prepared;
  prepared.Fault = std::move(fault);
  return prepared;
}

bool WriteSilence(std::ofstream& out, std::uint64_t bytes, std::uint16_t bits) {
  // Silence is 0x80 for 8-bit, the unsigned midpoint, and zero bytes for every other width.
  const std::vector<char> zero(kCopyBlock, bits == 8 ? static_cast<char>(0x80) : '\0');
  while (bytes > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, zero.size()));
    out.write(zero.data(), static_cast<std::streamsize>(n));
    bytes -= n;
  }
  return static_cast<bool>(out);
}

// An extensible PCM file whose fmt chunk is the usual 40 bytes differs from
// a plain one only there: the file is copied by the system (which may share
// its blocks) and that chunk becomes a plain fmt chunk of 16 bytes followed
// by a JUNK chunk of 16, even-sized, which the converter skips.
bool CopyWithPlainFmt(const std::string& source, const TWavInfo& info, const std::string& target) {
  std::error_code error;
  std::filesystem::copy_file(FsPath(source), FsPath(target), std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::string chunks = "fmt ";
  Append32(chunks, 16);
  Append16(chunks, kFormatPcm);
  Append16(chunks, info.Channels);
  Append32(chunks, info.Rate);
  // Byte rate: 48000 × a BlockAlign of 6 gives 288000.
  Append32(chunks, info.Rate * info.BlockAlign);
  Append16(chunks, info.BlockAlign);
  Append16(chunks, info.Bits);
  chunks += "JUNK";
  Append32(chunks, 16);
  chunks.append(16, '\0');
  std::fstream file(FsPath(target), std::ios::binary | std::ios::in | std::ios::out);
  // FmtOffset is where the chunk's body starts, and -8 reaches its header. The old 8+40 bytes are
  // overwritten by 24+24, so nothing after them moves.
  file.seekp(static_cast<std::streamoff>(info.FmtOffset - 8));
  file.write(chunks.data(), static_cast<std::streamsize>(chunks.size()));
  file.close();
  return static_cast<bool>(file);
}

TPreparedSource Rewrite(const std::string& source, const TWavJob& job, const std::atomic<bool>& stop) {
  TPreparedSource prepared;
  TFileSource in(source);
  const TWavInfo info = in.IsOpen() ? ReadWavInfo(in) : TWavInfo{};
  if (!in.IsOpen() || !info.Fault.empty()) {
    prepared.Fault = "the source cannot be read: " + (in.IsOpen() ? info.Fault : "the file cannot be opened");
    return prepared;
  }
  if (info.Container == TContainer::Riff && info.FormatTag == kFormatExtensible && info.FmtSize == 40 &&
      !info.OddChunkBeforeData && job.PadToFrames == 0 && CopyWithPlainFmt(source, info, job.PreparedSource))
    return prepared;
  // Written frames are the larger of the real count and the padded count.
  const std::uint64_t frames = std::max(info.Frames(), job.PadToFrames);
  const std::uint64_t dataSize = frames * info.BlockAlign;
  std::ofstream out(FsPath(job.PreparedSource), std::ios::binary | std::ios::trunc);
  const std::string header = MakePcmHeader(info.Channels, info.Rate, info.Bits, dataSize);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::vector<char> block(kCopyBlock);
  // Only the real audio is copied; WriteSilence supplies the padding.
  std::uint64_t left = info.Frames() * info.BlockAlign;
  std::uint64_t at = info.DataOffset;
  while (left > 0 && out) {
    if (stop) {
      prepared.Fault = "stopped";
      return prepared;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    if (in.ReadAt(at, block.data(), want) != want) {
      prepared.Fault = "the source's audio cannot be read";
      return prepared;
    }
    out.write(block.data(), static_cast<std::streamsize>(want));
    at += want;
    left -= want;
  }
  // The padding's bytes: (PadToFrames − frames) × BlockAlign, or 0 when there is no padding.
  WriteSilence(out, dataSize - info.Frames() * info.BlockAlign, info.Bits);
  // Pad byte for odd-sized data.
  if (dataSize & 1u) out.put('\0');
  out.close();
  if (!out) prepared.Fault = "the prepared source cannot be written";
  return prepared;
}

TPreparedSource Decode(const std::string& source, const TWavJob& job, const std::atomic<bool>& stop) {
  TPreparedSource prepared;
  TSndFile file(source);
  if (file.File() == nullptr) {
    prepared.Fault = "the source cannot be decoded: " + file.Error();
    return prepared;
  }
  const int channels = file.Info().channels;
  const std::uint64_t frames = static_cast<std::uint64_t>(file.Info().frames);
  constexpr std::size_t kFrames = 16384;
  // Room for 16384 interleaved frames of every channel.
  std::vector<double> samples(kFrames * static_cast<std::size_t>(channels));

  // A floating-point source may pass full scale; the peak is known before
  // anything is written only when it is to be brought down to full scale.
  double gain = 1.0;
  if (job.RaiseAttenuation) {
    double peak = 0.0;
    // The first pass only finds the largest absolute sample.
    for (sf_count_t got; (got = sf_readf_double(file.File(), samples.data(), kFrames)) > 0;) {
      if (stop) return Failed("stopped");
      for (std::size_t i = 0; i < static_cast<std::size_t>(got) * channels; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    }
    if (peak > 1.0) {
      // Example: a peak of 2.0 gives a gain of 0.5 and an attenuation of about 6.02 dB.
      gain = 1.0 / peak;
      prepared.AttenuationDb = 20.0 * std::log10(peak);
    }
    // Rewinds for the pass that writes.
    sf_seek(file.File(), 0, SEEK_SET);
  }

  const std::uint64_t total = std::max(frames, job.PadToFrames);
  const std::uint64_t blockAlign = 4u * static_cast<std::uint64_t>(channels);
  // The data size must fit the 32-bit header, with 64 bytes left for it.
  if (total * blockAlign > kMax32 - 64)
    return Failed("the decoded audio would pass 4 GiB, more than the converter reads");
  std::ofstream out(FsPath(job.PreparedSource), std::ios::binary | std::ios::trunc);
  const std::string header = MakePcmHeader(static_cast<std::uint16_t>(channels),
                                           static_cast<std::uint32_t>(file.Info().samplerate), 32, total * blockAlign);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::vector<unsigned char> bytes(samples.size() * 4);
  double peak = 0.0;
  for (sf_count_t got; (got = sf_readf_double(file.File(), samples.data(), kFrames)) > 0;) {
    if (stop) return Failed("stopped");
    const std::size_t count = static_cast<std::size_t>(got) * channels;
    for (std::size_t i = 0; i < count; ++i) {
      const double value = samples[i];
      peak = std::max(peak, std::fabs(value));
      // Scaled by 2^31: -1.0 fits exactly, while 1.0 lands one step past the top and is clamped
      // without being counted, since the test is strictly greater.
      double scaled = value * gain * 2147483648.0;
      if (scaled > 2147483648.0 || scaled < -2147483648.0) ++prepared.Clipped;
      // nearbyint rounds in the current mode, which by default is to nearest, ties to even.
      scaled = std::clamp(std::nearbyint(scaled), -2147483648.0, 2147483647.0);
      // The peak is measured before the gain, so PeakDbfs describes the source itself.
      Put32(&bytes[4 * i], static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled)));
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count * 4));
  }
  WriteSilence(out, (total - frames) * blockAlign, 32);
  out.close();
  if (!out) return Failed("the prepared source cannot be written");
  prepared.HasPeak = true;
  prepared.PeakDbfs = peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
  return prepared;
}

}  // namespace

// Known is set once the header has been read, even for a source that is then skipped. Way stays
// Direct unless a branch below changes it.
TSourcePlan PlanSource(const std::string& path, std::uint32_t chosenRate, std::uint16_t chosenBits,
                       bool highPrecision) {
  TSourcePlan plan;
  TFileSource file(path);
  // A source that cannot be opened goes to the converter, which says so in
  // its own words, as it always has.
  if (!file.IsOpen()) return plan;
  plan.Info = ReadWavInfo(file);
  const TWavInfo& info = plan.Info;
  plan.Known = true;
  if (!info.Fault.empty()) {
    plan.SkipReason = info.Fault;
    return plan;
  }
  // The subformat decides, so an extensible file is judged by the format it actually holds.
  const std::uint16_t tag = info.SubFormat;
  if (tag != kFormatPcm && tag != kFormatFloat) {
    plan.SkipReason = "its audio is compressed (format " + TagText(tag) + "), which the converter cannot read";
    return plan;
  }
  if (tag == kFormatPcm && (info.Bits > 32 || info.Bits < 8)) {
    plan.SkipReason = "it holds " + std::to_string(info.Bits) + "-bit samples, which the converter cannot read";
    return plan;
  }
  if (tag == kFormatFloat && info.Bits != 32 && info.Bits != 64) {
    plan.SkipReason = "it holds " + std::to_string(info.Bits) + "-bit floating-point samples";
    return plan;
  }
  if (chosenBits != 0 && chosenBits != 8 && chosenBits != 16 && chosenBits != 24) {
    plan.SkipReason = "the converter cannot write " + std::to_string(chosenBits) + "-bit samples";
    return plan;
  }
  plan.OutputRate = chosenRate != 0 ? chosenRate : info.Rate;
  const std::uint16_t readBits = tag == kFormatFloat ? 32 : info.Bits;
  // Defaults: 8-bit becomes 16, 32-bit integer or any float becomes 24, and 16 or 24 stays as it
  // is.
  plan.OutputBits = chosenBits != 0 ? chosenBits : readBits == 8 ? 16 : readBits == 32 ? 24 : readBits;

  const std::uint64_t limit = highPrecision ? kShortSourceFramesHighPrecision : kShortSourceFrames;
  // Only a source that is upsampled and shorter than the limit is padded.
  if (plan.OutputRate > info.Rate && info.Frames() < limit) plan.PadToFrames = limit;

  if (tag == kFormatFloat) {
    plan.Way = TSourceWay::Decode;
  } else if (info.FormatTag != kFormatPcm || info.Container != TContainer::Riff || info.OddChunkBeforeData ||
             plan.PadToFrames != 0) {
    plan.Way = TSourceWay::Rewrite;
    // The 64 bytes leave room for the plain header beside the 32-bit data size.
    if (info.DataSize + 64 > kMax32 || plan.PadToFrames * info.BlockAlign + 64 > kMax32)
      plan.SkipReason = "its audio passes 4 GiB, more than the converter reads";
  }
  return plan;
}

TPreparedSource PrepareSource(const std::string& source, const TWavJob& job, const std::atomic<bool>& stop) {
  switch (job.Way) {
    // Nothing is written; the converter reads the source itself.
    case TSourceWay::Direct: return {};
    case TSourceWay::Rewrite: return Rewrite(source, job, stop);
    case TSourceWay::Decode: return Decode(source, job, stop);
  }
  // Reached only with a value outside the three ways, which gives an empty result.
  return {};
}

}  // namespace ratemill::wav
