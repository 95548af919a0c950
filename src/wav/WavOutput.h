#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wav/WavFile.h"
#include "wav/WavJob.h"

namespace ratemill::wav {

// What the converter writes for `frames` source frames converted from rate
// `from` to `to`: floor(frames * to / from) and up to two frames more.
struct TFrameRange {
  std::uint64_t Least = 0;
  std::uint64_t Most = 0;
};
TFrameRange ExpectedFrames(std::uint64_t frames, std::uint32_t from, std::uint32_t to);

// The header of a file as the converter writes it: plain PCM with 32-bit
// sizes and nothing behind the data. Audio past 4 GiB wraps the data size,
// so the file's length gives the true size when the wrapped one matches it.
TWavInfo ReadConverterOutput(IByteSource& output);

// The loudest sample in dBFS (minus infinity for silence) and how many
// samples stand at full scale, of integer PCM.
struct TPeak {
  double Dbfs = 0.0;
  std::uint64_t Clipped = 0;
};
TPeak ScanPeak(IByteSource& file, const TWavInfo& info);

// What was found and done after a converter succeeded.
struct TOutputReport {
  std::string Fault;  // not empty: the output is not accepted, and why
  std::uint16_t Channels = 0;
  std::uint64_t Frames = 0;
  bool HasPeak = false;
  TPeak Peak;
  std::vector<std::string> Carried;
  std::vector<std::string> Dropped;
  std::vector<std::string> Unknown;
};

// Checks the converter's output at `output` against its source, cuts a
// padded conversion back to its length, measures its peak and puts the
// source's metadata behind its audio; an output whose audio and metadata
// pass 4 GiB becomes RF64. `chosenRate` is the rate asked for, 0 when kept.
TOutputReport FinishOutput(const std::string& source, const std::string& output, const TWavJob& job,
                           std::uint32_t chosenRate);

}  // namespace ratemill::wav
