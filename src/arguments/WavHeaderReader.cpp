/*
 * Reads a file's first 44 bytes and decodes the sample rate and bit depth from fixed offsets of a
 * canonical WAV header. ReadWavHeader counts each call, then either records a fault or copies the
 * bytes into the kept buffer, and returns LastFormat, which decodes whatever that buffer holds.
 * Because a failed read keeps the earlier header, callers use TakeFault to tell a new format from
 * a stale one.
 */
#include "arguments/WavHeaderReader.h"

#include "platform/FileSystem.h"

namespace ratemill {

namespace {

constexpr std::size_t SampleRateOffset = 24;
constexpr std::size_t BitsPerSampleOffset = 34;

}  // namespace

std::string WavHeaderFaultText(TWavHeaderFault fault) {
  switch (fault) {
    case TWavHeaderFault::None: return {};
    case TWavHeaderFault::CannotOpen: return "Datei kann nicht gelesen werden";
    case TWavHeaderFault::NotRegularFile: return "keine gewöhnliche Datei";
    case TWavHeaderFault::TooShort: return "Datei kürzer als ein WAV-Kopf";
  }
  return {};
}

TWavFormat TWavHeaderReader::ReadWavHeader(const std::string& path) {
  ++FReadCount;
  // Reading into scratch first means a failed or short read never touches FBuffer.
  std::array<std::uint8_t, HeaderSize> scratch{};
  platform::THeadReadFault fault = platform::THeadReadFault::None;
  const std::size_t read = platform::ReadFileHead(path, scratch.data(), scratch.size(), &fault);
  if (fault == platform::THeadReadFault::NotRegularFile) {
    FFault = TWavHeaderFault::NotRegularFile;
  } else if (fault != platform::THeadReadFault::None) {
    FFault = TWavHeaderFault::CannotOpen;
  } else if (read < scratch.size()) {
    // A 30-byte file lands here: TooShort, buffer unchanged.
    FFault = TWavHeaderFault::TooShort;
  } else {
    FFault = TWavHeaderFault::None;
    FBuffer = scratch;
  }
  return LastFormat();
}

TWavFormat TWavHeaderReader::LastFormat() const {
  const std::uint8_t* rate = FBuffer.data() + SampleRateOffset;
  const std::uint8_t* bits = FBuffer.data() + BitsPerSampleOffset;
  TWavFormat format;
  // The field is little-endian: bytes 44 AC 00 00 give 0xAC44 = 44100.
  format.SampleRate =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(rate[0]) | static_cast<std::uint32_t>(rate[1]) << 8 |
                                static_cast<std::uint32_t>(rate[2]) << 16 | static_cast<std::uint32_t>(rate[3]) << 24);
  format.BitsPerSample = static_cast<std::uint16_t>(bits[0] | bits[1] << 8);
  return format;
}

}  // namespace ratemill
