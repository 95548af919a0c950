/*
 * Builds whole WAV files in memory from a TWavContent description, as plain RIFF, RF64 or Wave64,
 * along with sine sample data. BuildWav renders the fmt body, wraps it, the Before chunks, the
 * data and the After chunks as chunks of the chosen container, then prefixes a header whose size
 * covers everything after it. The Add helpers write fields low byte first, and At32 and At64 read
 * them back the same way.
 */
#include "WavBuilder.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace ratemill::test {

namespace {

const unsigned char kGuidTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const unsigned char kRiffTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// Block align is channels times whole bytes per sample, so 24-bit stereo gives 6. When Extensible
// is set, the tag field holds 0xFFFE and Tag moves into a 24-byte extension after the valid bits
// and a mask. Tag is followed by the 14-byte tail, which makes the body 40 bytes instead of 16.
std::string FmtBody(const TWavContent& content) {
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(content.Channels * (content.Bits / 8));
  std::string fmt;
  Add16(fmt, content.Extensible ? 0xFFFE : content.Tag);
  Add16(fmt, content.Channels);
  Add32(fmt, content.Rate);
  Add32(fmt, content.Rate * blockAlign);
  Add16(fmt, blockAlign);
  Add16(fmt, content.Bits);
  if (content.Extensible) {
    Add16(fmt, 22);
    Add16(fmt, content.Bits);
    Add32(fmt, content.Channels == 2 ? 3 : 4);
    Add16(fmt, content.Tag);
    static const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    fmt.append(reinterpret_cast<const char*>(tail), sizeof tail);
  }
  return fmt;
}

// The size field records the unpadded body length, but an odd body gets a zero pad byte so the
// next chunk starts on an even offset. unknownSize writes 0xFFFFFFFF instead, and ds64 then
// carries the real data size.
std::string RiffChunk(const std::string& id, const std::string& body, bool unknownSize = false) {
  std::string chunk = id;
  Add32(chunk, unknownSize ? 0xFFFFFFFFu : static_cast<std::uint32_t>(body.size()));
  chunk += body;
  if (body.size() % 2 != 0) chunk.push_back('\0');
  return chunk;
}

// The id is four characters plus kGuidTail, 16 bytes in all. The 64-bit size counts that id, its
// own 8 bytes and the body, hence plus 24. Zeros then pad the chunk to a multiple of 8.
std::string Wave64Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id;
  chunk.append(reinterpret_cast<const char*>(kGuidTail), sizeof kGuidTail);
  Add64(chunk, body.size() + 24);
  chunk += body;
  while (chunk.size() % 8 != 0) chunk.push_back('\0');
  return chunk;
}

}  // namespace

void Add16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void Add32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void Add64(std::string& out, std::uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t At32(const std::string& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Walks from the highest byte down so the first byte ends lowest; at() throws std::out_of_range
  // past the end.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
  return value;
}

std::uint64_t At64(const std::string& bytes, std::size_t offset) {
  return At32(bytes, offset) | static_cast<std::uint64_t>(At32(bytes, offset + 4)) << 32;
}

std::string BuildWav(const TWavContent& content) {
  const std::string fmt = FmtBody(content);
  if (content.Container == TWavContainer::Wave64) {
    std::string body = "wave";
    body.append(reinterpret_cast<const char*>(kGuidTail), sizeof kGuidTail);
    body += Wave64Chunk("fmt ", fmt);
    for (const TExtraChunk& chunk : content.Before) body += Wave64Chunk(chunk.Id, chunk.Body);
    body += Wave64Chunk("data", content.Data);
    for (const TExtraChunk& chunk : content.After) body += Wave64Chunk(chunk.Id, chunk.Body);
    std::string file = "riff";
    file.append(reinterpret_cast<const char*>(kRiffTail), sizeof kRiffTail);
    Add64(file, body.size() + 24);
    return file + body;
  }
  std::string body;
  body += RiffChunk("fmt ", fmt);
  for (const TExtraChunk& chunk : content.Before) body += RiffChunk(chunk.Id, chunk.Body);
  const bool rf64 = content.Container == TWavContainer::Rf64;
  body += RiffChunk("data", content.Data, rf64);
  for (const TExtraChunk& chunk : content.After) body += RiffChunk(chunk.Id, chunk.Body);
  if (!rf64) {
    std::string file = "RIFF";
    // For example, a 16-byte fmt plus 4 data bytes give a 36-byte body, a size of 40 and a 48-byte
    // file.
    Add32(file, static_cast<std::uint32_t>(body.size() + 4));
    return file + "WAVE" + body;
  }
  // The RIFF size adds WAVE (4 bytes) and the 36-byte ds64 chunk to the body. It is followed by
  // the data size, the frame count and a zero count.
  std::string ds64;
  Add64(ds64, body.size() + 4 + 36);
  Add64(ds64, content.Data.size());
  Add64(ds64, content.Data.size() / (content.Channels * (content.Bits / 8)));
  Add32(ds64, 0);
  std::string file = "RF64";
  Add32(file, 0xFFFFFFFFu);
  return file + "WAVE" + RiffChunk("ds64", ds64) + body;
}

// Tag 3 gives 32-bit floats when bits is 32 and 64-bit doubles otherwise. Other tags scale to
// 2^(bits-1)-1, so 16 bits at 0.5 give 16384 (bytes 00 40). 8-bit samples are raised by 128, so
// 0.5 gives 192.
std::string SineData(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels, std::uint64_t frames,
                     std::uint32_t rate, double amplitude) {
  std::string data;
  const double step = 2.0 * std::numbers::pi * 440.0 / rate;
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    const double value = amplitude * std::sin(step * static_cast<double>(frame));
    for (std::uint16_t c = 0; c < channels; ++c) {
      if (tag == 3 && bits == 32) {
        const float f = static_cast<float>(value);
        std::uint32_t raw;
        std::memcpy(&raw, &f, sizeof raw);
        Add32(data, raw);
      } else if (tag == 3) {
        std::uint64_t raw;
        std::memcpy(&raw, &value, sizeof raw);
        Add64(data, raw);
      } else {
        const double full = std::ldexp(1.0, bits - 1) - 1.0;
        auto scaled = static_cast<std::int64_t>(std::lround(value * full));
        if (bits == 8) scaled += 128;
        for (int i = 0; i < bits / 8; ++i) data.push_back(static_cast<char>((scaled >> (8 * i)) & 0xFF));
      }
    }
  }
  return data;
}

}  // namespace ratemill::test
