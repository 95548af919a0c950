/*
 * Writes test WAV files to disk and reads back the format facts the test converter checks.
 * WriteWav assembles a RIFF header, optionally with a LIST chunk ahead of fmt, then streams a
 * half-scale 440 Hz sine as the data; it throws std::runtime_error when the data is too large or
 * the write fails. ReadWavFormat walks a RIFF/WAVE file's chunks up to the first data chunk. It
 * reports the fmt fields, where the data starts, its declared size, and whether an odd-sized chunk
 * came first.
 */
#include "WavFixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace ratemill::test {

namespace {

constexpr std::uint16_t FormatExtensible = 0xFFFE;

void PutU16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint16_t GetU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One sample of the fixture's sine, encoded as the format asks.
void PutSample(std::string& out, double value, std::uint16_t bits, std::uint16_t formatTag) {
  // Tag 3 writes a 4-byte float whatever bits says. Integer samples take bits rounded up to whole
  // bytes, so 24 bits at 0.5 give lround(4194303.5) = 4194304, written as 00 00 40. Negative
  // values are written as their low two's-complement bytes.
  if (formatTag == 3) {
    float f = static_cast<float>(value);
    std::uint32_t raw;
    std::memcpy(&raw, &f, sizeof raw);
    PutU32(out, raw);
    return;
  }
  const int bytes = (bits + 7) / 8;
  const double full = std::ldexp(1.0, bits - 1) - 1.0;
  auto scaled = static_cast<std::int64_t>(std::lround(value * full));
  if (bits <= 8) scaled += 128;  // 8-bit WAV samples are unsigned
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((scaled >> (8 * i)) & 0xFF));
}

}  // namespace

void WriteWav(const std::string& path, std::uint32_t rate, std::uint16_t bits, std::uint16_t channels,
              std::uint64_t frames, const TWavLayout& layout) {
  // Block align rounds bits up to whole bytes, so 24-bit stereo gives 6 bytes a frame.
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
  const std::uint64_t dataSize64 = frames * blockAlign;
  // The cap keeps the data, headers and pad within the 32-bit RIFF size, so requests beyond it
  // throw instead of wrapping.
  if (dataSize64 > 0xFFFFFFF0u - 200) throw std::runtime_error("WAV fixture too large: " + path);
  const auto dataSize = static_cast<std::uint32_t>(dataSize64);

  std::string fmt;
  PutU16(fmt, layout.Extensible ? FormatExtensible : layout.FormatTag);
  PutU16(fmt, channels);
  PutU32(fmt, rate);
  PutU32(fmt, rate * blockAlign);
  PutU16(fmt, blockAlign);
  PutU16(fmt, bits);
  if (layout.Extensible) {
    PutU16(fmt, 22);    // size of the extension
    PutU16(fmt, bits);  // valid bits per sample
    PutU32(fmt, channels == 2 ? 0x3 : 0x4);
    static const unsigned char GuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    PutU16(fmt, layout.FormatTag);
    fmt.append(reinterpret_cast<const char*>(GuidTail), sizeof GuidTail);
  }

  std::string header = "RIFF";
  std::string body = "WAVE";
  // ReadWavFormat flags this odd-sized LIST chunk as OddChunkBeforeData, so the test converter
  // rejects such a file.
  if (layout.ListChunkFirst) {
    const std::string info("INFOISFT\x05\x00\x00\x00test\x00", 17);  // odd length: needs a pad byte
    body += "LIST";
    PutU32(body, static_cast<std::uint32_t>(info.size()));
    body += info;
    if (info.size() % 2 != 0) body.push_back('\0');
  }
  body += "fmt ";
  PutU32(body, static_cast<std::uint32_t>(fmt.size()));
  body += fmt;
  body += "data";
  PutU32(body, dataSize);
  // The RIFF size counts WAVE, the headers, the data and its pad byte. With a 16-byte fmt and no
  // LIST it is 36 plus the data size, so zero frames leave a 44-byte file.
  PutU32(header, static_cast<std::uint32_t>(body.size() + dataSize + (dataSize % 2)));

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << header << body;

  // Streamed in blocks: the test converter writes minute-long outputs too.
  const double step = 2.0 * std::numbers::pi * 440.0 / rate;
  std::string block;
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    const double value = 0.5 * std::sin(step * static_cast<double>(frame));
    // For an extensible layout FormatTag is the sub-format, so tag 3 writes floats in both
    // layouts.
    for (std::uint16_t c = 0; c < channels; ++c) PutSample(block, value, bits, layout.FormatTag);
    // Once the block reaches 65536 bytes it is written out and cleared; the rest goes out after
    // the loop.
    if (block.size() >= 1 << 16) {
      out << block;
      block.clear();
    }
  }
  out << block;
  // This pad byte is the one already counted in the RIFF size.
  if (dataSize % 2 != 0) out.put('\0');
  out.flush();
  // Write failures surface only here, through the stream state after the flush.
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Returns nullopt when the file cannot be opened or is not RIFF/WAVE, including RF64 and Wave64,
// or when fmt is shorter than 16 bytes. It does the same when no fmt was seen before the walk
// stops, so a data chunk ahead of fmt also yields nullopt.
std::optional<TWavFormat> ReadWavFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  unsigned char riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), sizeof riff)) return std::nullopt;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;

  TWavFormat format;
  format.RiffSize = GetU32(riff + 4);
  bool haveFmt = false;
  std::uint64_t offset = 12;
  unsigned char chunk[8];
  // Each header is read at its computed offset, and the walk ends when a header cannot be read, as
  // at the end of the file.
  while (in.seekg(static_cast<std::streamoff>(offset)) && in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) {
    const std::uint32_t size = GetU32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return std::nullopt;
      std::vector<unsigned char> body(size);
      if (!in.read(reinterpret_cast<char*>(body.data()), size)) return std::nullopt;
      format.FormatTag = GetU16(&body[0]);
      format.Channels = GetU16(&body[2]);
      format.Rate = GetU32(&body[4]);
      format.BlockAlign = GetU16(&body[12]);
      format.Bits = GetU16(&body[14]);
      format.SubFormatTag = format.FormatTag;
      // With the extensible tag and at least 26 bytes, offset 24 holds the tag that leads the
      // sub-format, as WriteWav lays it out. Otherwise SubFormatTag copies FormatTag.
      if (format.FormatTag == FormatExtensible && size >= 26) format.SubFormatTag = GetU16(&body[24]);
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      format.HasData = true;
      format.DataSize = size;
      // DataSize is what the header declares; the test converter itself limits it to the bytes
      // present after DataOffset.
      format.DataOffset = offset + 8;
      break;
    }
    // Chunks are word-aligned: an odd-sized chunk is followed by a pad byte.
    if (size % 2 != 0) format.OddChunkBeforeData = true;
    // The skip includes the pad byte, so a 17-byte LIST at offset 12 moves the walk to 12 + 8 + 17
    // + 1 = 38.
    offset += 8 + static_cast<std::uint64_t>(size) + (size % 2);
  }
  if (!haveFmt) return std::nullopt;
  return format;
}

}  // namespace ratemill::test
