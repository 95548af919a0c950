/*
 * Helpers shared by the converter tests. They split captured console output at each CR or LF, read
 * the percentages from progress lines that match the converter's exact format, and fail the
 * calling test on any line that strays from it. They also measure the peak of an integer PCM file,
 * write the inputs that refusal cases need, and check what a failed run must leave behind.
 * ProgressPercents builds on SplitConsoleSegments and the private parsers, and PeakOf relies on
 * ReadWavFormat to locate the sample bytes.
 */
#include "ConverterChecks.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "TempDir.h"
#include "WavFixture.h"

namespace ratemill::test {

// Each CR and each LF ends its own segment, so "a\r\nb" gives "a" ended by '\r', an empty text
// ended by '\n', then "b" ended by '\0'.
std::vector<TConsoleSegment> SplitConsoleSegments(const std::string& output) {
  std::vector<TConsoleSegment> segments;
  std::string current;
  for (char c : output) {
    if (c == '\r' || c == '\n') {
      segments.push_back({current, c});
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // Only a non-empty tail is kept, so output that ends in a terminator adds no '\0' segment.
  if (!current.empty()) segments.push_back({current, '\0'});
  return segments;
}

namespace {

// A right-aligned decimal field: blanks, then at least one digit, nothing else.
bool ParseAlignedNumber(const std::string& field, int& value) {
  const auto first = field.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  // An all-blank field fails, and so does any non-digit after the first non-blank: "  7" gives 7,
  // but " 7 " and " -7" fail.
  if (field.find_first_not_of("0123456789", first) != std::string::npos) return false;
  value = std::stoi(field.substr(first));
  return true;
}

// " %3d%% processed" with an optional ", ETA =%4dsec".
bool ParseProgress(const std::string& text, int& percent) {
  static const std::string Processed = "% processed";
  static const std::string Eta = ", ETA =";
  // In " 50% processed" the number field is " 50" at offsets 1 to 3, and the literal starts at
  // offset 4.
  if (text.size() < 4 + Processed.size() || text[0] != ' ') return false;
  if (!ParseAlignedNumber(text.substr(1, 3), percent)) return false;
  if (text.compare(4, Processed.size(), Processed) != 0) return false;
  const std::string tail = text.substr(4 + Processed.size());
  if (tail.empty()) return true;
  if (!tail.starts_with(Eta) || !tail.ends_with("sec")) return false;
  // The seconds are whatever lies between ", ETA =" and "sec". Requiring four or more characters
  // keeps the %4d width, so ", ETA =  12sec" passes and ", ETA =12sec" fails.
  const std::string seconds = tail.substr(Eta.size(), tail.size() - Eta.size() - 3);
  int ignored;
  return seconds.size() >= 4 && ParseAlignedNumber(seconds, ignored);
}

}  // namespace

std::vector<int> ProgressPercents(const std::string& output) {
  std::vector<int> percents;
  for (const auto& segment : SplitConsoleSegments(output)) {
    // Only segments that mention "processed" count as updates, so lines such as "done" are skipped
    // instead of failing.
    if (segment.Text.find("processed") == std::string::npos) continue;
    int percent = 0;
    if (!ParseProgress(segment.Text, percent)) {
      ADD_FAILURE() << "malformed progress update: [" << segment.Text << "]";
      continue;
    }
    // The percentage is recorded even when the terminator is wrong, so the caller's checks on the
    // sequence still run.
    EXPECT_EQ(segment.End, '\r') << "progress update not ended by a bare CR: [" << segment.Text << "]";
    percents.push_back(percent);
  }
  return percents;
}

double PeakOf(const std::string& path) {
  const auto format = ReadWavFormat(path);
  // Only whole-byte integer PCM is measured; float, extensible or unreadable files give -1.
  if (!format || format->FormatTag != 1 || format->Bits == 0 || format->Bits % 8 != 0) return -1.0;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(format->DataOffset));
  std::string data(format->DataSize, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  // A data chunk that states more than the file holds is cut down to the bytes actually read.
  data.resize(static_cast<std::size_t>(in.gcount()));
  const int bytes = format->Bits / 8;
  // Full scale is 2^(bits-1), so for 16 bits a sample of -32768 gives exactly 1.0.
  const double full = std::ldexp(1.0, format->Bits - 1);
  double peak = 0.0;
  // Samples are assembled little-endian, and a trailing partial sample is ignored.
  for (std::size_t i = 0; i + bytes <= data.size(); i += bytes) {
    std::int64_t value = 0;
    for (int b = 0; b < bytes; ++b)
      value |= static_cast<std::int64_t>(static_cast<unsigned char>(data[i + b])) << (8 * b);
    if (bytes == 1) {
      value -= 128;  // 8-bit samples are unsigned
    } else if (value & (std::int64_t{1} << (format->Bits - 1))) {
      // This is sign extension: for 16 bits, 0xFFFF has bit 15 set and becomes 65535 - 65536 = -1.
      value -= std::int64_t{1} << format->Bits;
    }
    peak = std::max(peak, std::abs(static_cast<double>(value)) / full);
  }
  return peak;
}

void WriteConverterInput(TConverterInput input, const std::string& path) {
  switch (input) {
    case TConverterInput::Pcm: WriteWav(path, 44100, 16, 2, 441); break;
    case TConverterInput::Extensible: WriteWav(path, 44100, 24, 2, 441, {1, true, false}); break;
    case TConverterInput::Float: WriteWav(path, 44100, 32, 2, 441, {3, false, false}); break;
    case TConverterInput::NotWav: WriteFile(path, "ID3\x03 not a wave file at all, just bytes"); break;
    // Nothing is written, so the input path does not exist.
    case TConverterInput::Missing: break;
    case TConverterInput::OddChunkFirst: WriteWav(path, 44100, 16, 2, 441, {1, false, true}); break;
  }
}

void ExpectConverterFailure(const TChildResult& result, const std::string& wantStderr, const std::string& outputPath) {
  EXPECT_EQ(result.ExitCode, 255);
  EXPECT_EQ(result.Err, wantStderr);
  // The search covers all of stdout, so the message appearing there anywhere fails the check even
  // when stderr matches.
  EXPECT_EQ(result.Out.find(wantStderr), std::string::npos) << "errors belong on stderr only";
  EXPECT_FALSE(std::filesystem::exists(outputPath));
}

}  // namespace ratemill::test
