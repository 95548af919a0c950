#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ratemill::wav {

// Format codes of the fmt chunk (and of an extensible file's sub-format).
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

enum class TContainer { Riff, Rf64, Wave64 };

// One chunk as found in the file: `Offset` is where its body starts.
struct TChunk {
  std::string Id;  // four characters; a Wave64 chunk's GUID is given by its first four bytes
  std::uint64_t Offset = 0;
  std::uint64_t Size = 0;
};

// What a walk over a WAV file's chunks found. The sample data is never read.
struct TWavInfo {
  TContainer Container = TContainer::Riff;
  std::uint16_t FormatTag = 0;  // the fmt chunk's own tag (0xFFFE for extensible)
  std::uint16_t SubFormat = 0;  // the tag the samples are in: the sub-format of an extensible file
  std::uint16_t Channels = 0;
  std::uint32_t Rate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t Bits = 0;       // the container size of a sample
  std::uint16_t ValidBits = 0;  // extensible files may hold fewer; else `Bits`
  std::uint64_t FmtOffset = 0;  // where the fmt chunk's body starts
  std::uint64_t FmtSize = 0;
  std::uint64_t DataOffset = 0;
  std::uint64_t DataSize = 0;
  std::uint64_t FileSize = 0;
  // Every chunk but fmt, data and ds64, in file order.
  std::vector<TChunk> Chunks;
  // A chunk of odd size stands before the data chunk.
  bool OddChunkBeforeData = false;
  // The header as plain RIFF writes it: nothing but fmt (16 bytes) and data,
  // which ends the file.
  bool Canonical = false;
  // Empty: the file was read. Else why it cannot be used, in words.
  std::string Fault;

  std::uint64_t Frames() const { return BlockAlign == 0 ? 0 : DataSize / BlockAlign; }
};

// Random access to the bytes of a file or of a buffer.
class IByteSource {
 public:
  virtual ~IByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to `count` bytes at `offset`; returns how many were read.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

class TMemorySource : public IByteSource {
 public:
  TMemorySource(const void* data, std::size_t size) : FData(static_cast<const unsigned char*>(data)), FSize(size) {}
  std::uint64_t Size() const override { return FSize; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  const unsigned char* FData;
  std::size_t FSize;
};

// A file opened for reading by its exact path bytes (UTF-8 on Windows).
class TFileSource : public IByteSource {
 public:
  explicit TFileSource(const std::string& path);
  bool IsOpen() const { return FIn.is_open(); }
  std::uint64_t Size() const override { return FSize; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  std::ifstream FIn;
  std::uint64_t FSize = 0;
};

// Walks the chunks of a RIFF, RF64 or Wave64 file. Never throws on a broken
// file: a size past the end, a chunk of odd size where a count is expected,
// a fmt chunk of 0 channels and the like end the walk with `Fault` set.
TWavInfo ReadWavInfo(IByteSource& source);
// The same for a file; `Fault` says when it cannot be opened.
TWavInfo ReadWavInfo(const std::string& path);

// The 44-byte header of a plain PCM file, or, when the audio and the chunks
// behind it pass what 32-bit sizes can state, an RF64 header with its ds64
// chunk (80 bytes). `trailing` is the size of the chunks after the data.
std::string MakePcmHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint64_t dataSize,
                          std::uint64_t trailing = 0);

// Little-endian fields.
std::uint16_t Get16(const unsigned char* p);
std::uint32_t Get32(const unsigned char* p);
std::uint64_t Get64(const unsigned char* p);
void Put16(unsigned char* p, std::uint16_t value);
void Put32(unsigned char* p, std::uint32_t value);
void Put64(unsigned char* p, std::uint64_t value);
void Append16(std::string& out, std::uint16_t value);
void Append32(std::string& out, std::uint32_t value);
void Append64(std::string& out, std::uint64_t value);

// A path as the standard library's file streams take it: UTF-8 becomes the
// system's wide name on Windows; on POSIX the bytes pass as they are.
std::filesystem::path FsPath(const std::string& path);

}  // namespace ratemill::wav
