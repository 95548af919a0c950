#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ratemill::test {

// WAV files in the containers and layouts users have, built in memory, so
// a test states exactly the bytes it feeds the reader.
enum class TWavContainer { Riff, Rf64, Wave64 };

struct TExtraChunk {
  std::string Id;  // four characters
  std::string Body;
};

struct TWavContent {
  TWavContainer Container = TWavContainer::Riff;
  std::uint16_t Tag = 1;  // 1 PCM, 3 float; the sub-format when extensible
  bool Extensible = false;
  std::uint16_t Channels = 2;
  std::uint32_t Rate = 44100;
  std::uint16_t Bits = 16;
  std::vector<TExtraChunk> Before;  // between fmt and data
  std::vector<TExtraChunk> After;   // behind the data
  std::string Data;                 // the sample bytes
};

std::string BuildWav(const TWavContent& content);

// `frames` frames of a 440 Hz sine at `amplitude` (1.0 is full scale; a
// floating-point format may pass it), every channel alike.
std::string SineData(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels, std::uint64_t frames,
                     std::uint32_t rate, double amplitude = 0.5);

// Little-endian fields for chunk bodies.
void Add16(std::string& out, std::uint16_t value);
void Add32(std::string& out, std::uint32_t value);
void Add64(std::string& out, std::uint64_t value);
std::uint32_t At32(const std::string& bytes, std::size_t offset);
std::uint64_t At64(const std::string& bytes, std::size_t offset);

}  // namespace ratemill::test
