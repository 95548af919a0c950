#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "wav/WavFile.h"
#include "wav/WavJob.h"

namespace ratemill::wav {

// A source with fewer frames than this, converted to a higher rate, makes
// the converter abort; padded with silence to this many frames it converts.
// The high-precision converter needs longer sources.
constexpr std::uint64_t kShortSourceFrames = 8192;
constexpr std::uint64_t kShortSourceFramesHighPrecision = 32768;

// What planning decides for one source.
struct TSourcePlan {
  TWavInfo Info;
  bool Known = false;  // the header was read (it may still be refused)
  TSourceWay Way = TSourceWay::Direct;
  std::uint64_t PadToFrames = 0;
  // Not empty: the source cannot be converted, and why.
  std::string SkipReason;
  // What the converter writes from it when the run keeps the source's rate
  // or bits: 8-bit sources come out as 16 bits, 32-bit ones as 24.
  std::uint32_t OutputRate = 0;
  std::uint16_t OutputBits = 0;
};

// `chosenRate` and `chosenBits` are 0 where the source's are kept.
TSourcePlan PlanSource(const std::string& path, std::uint32_t chosenRate, std::uint16_t chosenBits, bool highPrecision);

// What preparing a source did.
struct TPreparedSource {
  std::string Fault;  // not empty: nothing usable was written
  // A decoded floating-point source: its peak in dBFS (above 0 when past
  // full scale), how many samples had to be clipped, and the attenuation
  // applied to avoid that when asked.
  bool HasPeak = false;
  double PeakDbfs = 0.0;
  std::uint64_t Clipped = 0;
  double AttenuationDb = 0.0;
};

// Writes the file that the converter reads in place of `source`. `stop`
// ends the work early (the file is then incomplete and reported as such).
TPreparedSource PrepareSource(const std::string& source, const TWavJob& job, const std::atomic<bool>& stop);

}  // namespace ratemill::wav
