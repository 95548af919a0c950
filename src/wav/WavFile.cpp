/*
 * Reads the chunk layout of RIFF, RF64/BW64 and Wave64 files, and writes plain PCM headers.
 * ReadWavInfo tells the container from the first 40 bytes, then a TWalk steps chunk by chunk
 * through an IByteSource and hands each in-bounds chunk to Take, which records fmt, data and the
 * other chunks in one TWavInfo. The first fault ends the walk and stays in Fault. In RF64 a
 * leading ds64 chunk is read before the chunks whose 0xFFFFFFFF sizes it resolves.
 */
#include "wav/WavFile.h"

#include <algorithm>
#include <cstring>

namespace ratemill::wav {

namespace {

// More chunks than any real file has; a file made of nothing but tiny
// chunks must not keep the walk busy for long.
constexpr std::size_t kMaxChunks = 1 << 16;
// In an RF64 file, a 32-bit size field holding this value sends the lookup to the ds64 chunk;
// MakePcmHeader writes it for the same purpose.
constexpr std::uint32_t kUnknownSize32 = 0xFFFFFFFFu;

// These are the 16-byte identifiers that ReadWavInfo compares whole at offsets 0 and 24 to
// recognise Wave64.
const unsigned char kWave64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                       0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const unsigned char kWave64Wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                       0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Chunk ids are raw file bytes; any byte outside printable ASCII becomes '?' before the id goes
// into a fault text.
std::string Printable(const std::string& id) {
  std::string text;
  for (char c : id) text += (c >= 0x20 && c < 0x7F) ? c : '?';
  return text;
}

// The fields of a fmt chunk whose body is `body` (at least 16 bytes).
std::string ReadFmt(TWavInfo& info, const unsigned char* body, std::uint64_t size) {
  // Fields follow the fmt layout: tag at 0, channels at 2, rate at 4, block align at 12 and bits
  // at 14; the byte rate at 8 is not read. SubFormat and ValidBits start as the plain values, and
  // only an extensible chunk overrides them.
  info.FormatTag = Get16(body);
  info.SubFormat = info.FormatTag;
  info.Channels = Get16(body + 2);
  info.Rate = Get32(body + 4);
  info.BlockAlign = Get16(body + 12);
  info.Bits = Get16(body + 14);
  info.ValidBits = info.Bits;
  if (info.FormatTag == kFormatExtensible) {
    // The extensible fields lie at 18 (valid bits) and at 24 (the sub-format, whose first two
    // bytes are the format code), so a body shorter than 40 bytes cannot hold them. A valid-bits
    // count of 0 falls back to Bits.
    if (size < 40) return "the extensible fmt chunk is " + std::to_string(size) + " bytes long, not 40";
    info.ValidBits = Get16(body + 18);
    info.SubFormat = Get16(body + 24);
    if (info.ValidBits == 0) info.ValidBits = info.Bits;
  }
  if (info.Channels == 0) return "the fmt chunk states 0 channels";
  if (info.Rate == 0) return "the fmt chunk states a rate of 0 Hz";
  if (info.BlockAlign == 0) return "the fmt chunk states 0 bytes per frame";
  // Only PCM and float samples are checked for size. Bits must be whole bytes up to 64, and a
  // frame must be exactly one sample per channel: 2 channels of 24 bits need 6 bytes. Other codes
  // pass with whatever they state.
  if (info.SubFormat == kFormatPcm || info.SubFormat == kFormatFloat) {
    if (info.Bits == 0 || info.Bits % 8 != 0 || info.Bits > 64)
      return "the fmt chunk states " + std::to_string(info.Bits) + "-bit samples";
    if (info.BlockAlign != static_cast<std::uint32_t>(info.Channels) * (info.Bits / 8))
      return "the fmt chunk states " + std::to_string(info.BlockAlign) + " bytes per frame for " +
             std::to_string(info.Channels) + " channels of " + std::to_string(info.Bits) + " bits";
    if (info.ValidBits > info.Bits) return "the fmt chunk states more valid bits than a sample holds";
  }
  // An empty text means the chunk was accepted.
  return "";
}

// Walk state shared by the RIFF and Wave64 loops; Source and Info refer to objects owned by
// ReadWavInfo.
struct TWalk {
  IByteSource& Source;
  TWavInfo& Info;
  bool HaveFmt = false;
  bool HaveData = false;
  std::uint64_t FmtOffset = 0;
  std::uint64_t FmtSize = 0;
  // RF64: the true sizes of the data chunk and of the chunks in the table.
  bool HaveDs64 = false;
  std::uint64_t Ds64Data = 0;
  std::vector<std::pair<std::string, std::uint64_t>> Ds64Table;

  // Handles one chunk whose body lies within the file; false ends the walk.
  bool Take(const std::string& id, std::uint64_t offset, std::uint64_t size) {
    if (id == "fmt ") {
      if (HaveFmt) return true;  // the first one counts
      if (size < 16) return Fail("the fmt chunk is " + std::to_string(size) + " bytes long");
      // The buffer is zeroed and at most 40 bytes are read, while ReadFmt still gets the full
      // stated size to judge the extensible case.
      unsigned char body[40] = {};
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof body));
      if (Source.ReadAt(offset, body, want) != want) return Fail("the fmt chunk cannot be read");
      if (std::string fault = ReadFmt(Info, body, size); !fault.empty()) return Fail(fault);
      HaveFmt = true;
      FmtOffset = offset;
      FmtSize = size;
      return true;
    }
    // Only the data chunk's place and size are noted, and its bytes are not read. A second data
    // chunk is ignored.
    if (id == "data") {
      if (HaveData) return true;
      HaveData = true;
      Info.DataOffset = offset;
      Info.DataSize = size;
      return true;
    }
    // When ds64 came first, RiffChunks has already read it, and it is kept out of Chunks.
    if (id == "ds64") return true;
    // RIFF pads an odd chunk to even length; this flags an odd chunk ahead of the data, but never
    // in Wave64, whose chunks align to 8.
    if (!HaveData && (size & 1u) != 0 && Info.Container != TContainer::Wave64) Info.OddChunkBeforeData = true;
    Info.Chunks.push_back(TChunk{id, offset, size});
    return true;
  }

  bool Fail(const std::string& fault) {
    Info.Fault = fault;
    return false;
  }

  // A chunk whose size runs past the end. Before the data it makes the
  // file unreadable; after it, what follows is left out and the audio stands.
  bool PastEnd(const std::string& id, std::uint64_t size) {
    // Both paths return false to end the walk; only a chunk before the data, or the data chunk
    // itself, sets Fault.
    if (HaveData && id != "data") return false;
    return Fail("the " + Printable(id) + " chunk states " + std::to_string(size) + " bytes, more than the file holds");
  }

  void ReadDs64(std::uint64_t offset, std::uint64_t size) {
    // The ds64 body holds the RIFF size, the data size and the frame count (8 bytes each), then a
    // 4-byte table length, 28 bytes in all. A shorter or unreadable body leaves HaveDs64 false.
    if (size < 28) return;
    unsigned char head[28];
    if (Source.ReadAt(offset, head, sizeof head) != sizeof head) return;
    HaveDs64 = true;
    Ds64Data = Get64(head + 8);
    const std::uint32_t entries = Get32(head + 24);
    // Each table entry is a 4-byte id and an 8-byte size. The loop stops at the stated count, at
    // the end of the body, or after 64 entries, whichever comes first.
    for (std::uint32_t i = 0; i < entries && 28 + 12 * (static_cast<std::uint64_t>(i) + 1) <= size && i < 64; ++i) {
      unsigned char entry[12];
      if (Source.ReadAt(offset + 28 + 12 * static_cast<std::uint64_t>(i), entry, sizeof entry) != sizeof entry) break;
      Ds64Table.emplace_back(std::string(reinterpret_cast<char*>(entry), 4), Get64(entry + 4));
    }
  }

  void RiffChunks(std::uint64_t start) {
    // The RIFF header's own size field is not consulted; the walk is bounded by the real file
    // size.
    const std::uint64_t end = Info.FileSize;
    std::uint64_t offset = start;
    for (std::size_t count = 0; offset + 8 <= end; ++count) {
      if (count == kMaxChunks) {
        // Behind the data this is what the audio of an output past 4 GiB
        // looks like once its size wrapped; the audio stands.
        if (!HaveData) Fail("the file holds more than " + std::to_string(kMaxChunks) + " chunks");
        return;
      }
      unsigned char head[8];
      if (Source.ReadAt(offset, head, 8) != 8) {
        Fail("the file cannot be read");
        return;
      }
      const std::string id(reinterpret_cast<char*>(head), 4);
      std::uint64_t size = Get32(head + 4);
      // A size of 0xFFFFFFFF is looked up only in RF64. The data chunk takes ds64's data size, any
      // other chunk takes the table entry with its id, and a chunk with no entry keeps the stated
      // value.
      if (Info.Container == TContainer::Rf64 && size == kUnknownSize32) {
        if (id == "data" && HaveDs64) {
          size = Ds64Data;
        } else {
          const auto it =
              std::find_if(Ds64Table.begin(), Ds64Table.end(), [&](const auto& e) { return e.first == id; });
          if (it != Ds64Table.end()) size = it->second;
        }
      }
      const std::uint64_t body = offset + 8;
      // The loop condition keeps body at or below end, so end - body cannot wrap, and this
      // comparison avoids overflowing body + size.
      if (size > end - body) {
        PastEnd(id, size);
        return;
      }
      // ds64 is used only as the first chunk after the 12-byte header, that is, ahead of every
      // chunk whose size it resolves.
      if (offset == start && Info.Container == TContainer::Rf64 && id == "ds64") ReadDs64(body, size);
      if (!Take(id, body, size)) return;
      // RIFF bodies are padded to even length: a 17-byte chunk at 12 puts the next head at 12 + 8
      // + 17 + 1 = 38.
      offset = body + size + (size & 1u);
    }
  }

  void Wave64Chunks() {
    const std::uint64_t end = Info.FileSize;
    // The Wave64 header is a 16-byte id, an 8-byte size and a second 16-byte id, so chunks start
    // at 40. Each chunk head is a 16-byte id and an 8-byte size that counts the head itself.
    std::uint64_t offset = 40;
    for (std::size_t count = 0; offset + 24 <= end; ++count) {
      if (count == kMaxChunks) {
        // Behind the data this is what the audio of an output past 4 GiB
        // looks like once its size wrapped; the audio stands.
        if (!HaveData) Fail("the file holds more than " + std::to_string(kMaxChunks) + " chunks");
        return;
      }
      unsigned char head[24];
      if (Source.ReadAt(offset, head, 24) != 24) {
        Fail("the file cannot be read");
        return;
      }
      const std::string id(reinterpret_cast<char*>(head), 4);
      const std::uint64_t whole = Get64(head + 16);
      // A size below 24 does not even cover the head, and subtracting 24 from it would wrap.
      if (whole < 24) {
        Fail("the " + Printable(id) + " chunk states a size of " + std::to_string(whole) + " bytes");
        return;
      }
      const std::uint64_t size = whole - 24;
      const std::uint64_t body = offset + 24;
      if (size > end - body) {
        PastEnd(id, size);
        return;
      }
      if (!Take(id, body, size)) return;
      const std::uint64_t next = body + size;
      // Wave64 aligns chunks to 8 bytes: a body ending at 45 moves the next head to 48, and one
      // ending at 48 stays there.
      offset = next + ((8 - next % 8) % 8);
    }
  }
};

}  // namespace

// Little-endian reads: the byte at p is the least significant.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Get64(const unsigned char* p) { return Get32(p) | static_cast<std::uint64_t>(Get32(p + 4)) << 32; }

void Put16(unsigned char* p, std::uint16_t value) {
  p[0] = static_cast<unsigned char>(value);
  p[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

void Put64(unsigned char* p, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each Append writes its value little-endian at the end of out, the order MakePcmHeader builds a
// header in.
void Append16(std::string& out, std::uint16_t value) {
  unsigned char b[2];
  Put16(b, value);
  out.append(reinterpret_cast<char*>(b), 2);
}

void Append32(std::string& out, std::uint32_t value) {
  unsigned char b[4];
  Put32(b, value);
  out.append(reinterpret_cast<char*>(b), 4);
}

void Append64(std::string& out, std::uint64_t value) {
  unsigned char b[8];
  Put64(b, value);
  out.append(reinterpret_cast<char*>(b), 8);
}

// The bytes are copied unchanged into a char8_t string, so the path is taken as UTF-8.
std::filesystem::path FsPath(const std::string& path) {
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::size_t TMemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  // An offset at or past the end reads nothing; otherwise the count is cut to what remains.
  if (offset >= FSize) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, FSize - offset));
  std::memcpy(buffer, FData + offset, n);
  return n;
}

// A file that cannot be opened keeps FSize 0, so every ReadAt returns 0; a tellg failure (-1) is
// also taken as an empty file.
TFileSource::TFileSource(const std::string& path) : FIn(FsPath(path), std::ios::binary) {
  if (!FIn) return;
  FIn.seekg(0, std::ios::end);
  const auto end = FIn.tellg();
  FSize = end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

std::size_t TFileSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset >= FSize) return 0;
  // A previous short read leaves eof and fail set, which would make this seek and every later read
  // fail. Clearing first lets reads at any offset work again.
  FIn.clear();
  FIn.seekg(static_cast<std::streamoff>(offset));
  FIn.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  return static_cast<std::size_t>(FIn.gcount());
}

TWavInfo ReadWavInfo(IByteSource& source) {
  TWavInfo info;
  info.FileSize = source.Size();
  // The buffer is zeroed so that a file shorter than 40 bytes compares against zeros; got also
  // guards each test.
  unsigned char head[40] = {};
  const std::size_t got = source.ReadAt(0, head, sizeof head);
  TWalk walk{source, info, false, false, 0, 0, false, 0, {}};
  if (got >= 40 && std::memcmp(head, kWave64Riff, 16) == 0 && std::memcmp(head + 24, kWave64Wave, 16) == 0) {
    info.Container = TContainer::Wave64;
    walk.Wave64Chunks();
  } else if (got >= 12 && std::memcmp(head + 8, "WAVE", 4) == 0 &&
             (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0 ||
              std::memcmp(head, "BW64", 4) == 0)) {
    // BW64 is handled exactly as RF64. The walk starts at 12, past the 4-byte id, the 4-byte size
    // and WAVE.
    info.Container = std::memcmp(head, "RIFF", 4) == 0 ? TContainer::Riff : TContainer::Rf64;
    walk.RiffChunks(12);
  } else {
    info.Fault = "it is not a WAV file";
    return info;
  }
  // A fault from the walk takes precedence over the missing-chunk messages below.
  if (!info.Fault.empty()) return info;
  if (!walk.HaveFmt) {
    info.Fault = "it has no fmt chunk";
  } else if (!walk.HaveData) {
    info.Fault = "it has no data chunk";
  } else {
    info.FmtOffset = walk.FmtOffset;
    info.FmtSize = walk.FmtSize;
    const std::uint64_t dataEnd = info.DataOffset + info.DataSize;
    // This is the layout MakePcmHeader writes without RF64. The fmt body is at 20, after the
    // 12-byte header and its own 8-byte head, and is 16 bytes long. The data body is at 44 and
    // ends the file, with or without a pad byte. Any other chunk rules it out.
    info.Canonical = info.Container == TContainer::Riff && info.Chunks.empty() && walk.FmtOffset == 20 &&
                     walk.FmtSize == 16 && info.DataOffset == 44 &&
                     (dataEnd == info.FileSize || dataEnd + (info.DataSize & 1u) == info.FileSize);
  }
  return info;
}

TWavInfo ReadWavInfo(const std::string& path) {
  TFileSource file(path);
  if (!file.IsOpen()) {
    TWavInfo info;
    info.Fault = "the file cannot be opened";
    return info;
  }
  return ReadWavInfo(file);
}

std::string MakePcmHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint64_t dataSize,
                          std::uint64_t trailing) {
  // For 2 channels of 16 bits, blockAlign is 4, and the byte rate at 44100 Hz is 176400.
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
  // Counts everything after the RIFF size field: WAVE (4), the fmt chunk (8 + 16), the data head
  // (8), the data, its pad byte and trailing. 1000 data bytes give 1036 and a 44-byte header.
  const std::uint64_t riffSize = 4 + 24 + 8 + dataSize + (dataSize & 1u) + trailing;
  const bool big = riffSize > 0xFFFFFFFFu;
  std::string header;
  header += big ? "RF64" : "RIFF";
  Append32(header, big ? kUnknownSize32 : static_cast<std::uint32_t>(riffSize));
  header += "WAVE";
  // The ds64 body carries the true RIFF size, which grows by the 36 bytes of the ds64 chunk
  // itself. It is followed by the data size, the frame count and a table length of 0, while the
  // 32-bit fields hold 0xFFFFFFFF.
  if (big) {
    header += "ds64";
    Append32(header, 28);
    Append64(header, riffSize + 36);
    Append64(header, dataSize);
    Append64(header, blockAlign == 0 ? 0 : dataSize / blockAlign);
    Append32(header, 0);
  }
  header += "fmt ";
  Append32(header, 16);
  Append16(header, kFormatPcm);
  Append16(header, channels);
  Append32(header, rate);
  Append32(header, rate * blockAlign);
  Append16(header, blockAlign);
  Append16(header, bits);
  header += "data";
  Append32(header, big ? kUnknownSize32 : static_cast<std::uint32_t>(dataSize));
  return header;
}

}  // namespace ratemill::wav
