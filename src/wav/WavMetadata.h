#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wav/WavFile.h"

namespace ratemill::wav {

// What a conversion changes about the audio that the metadata describes.
struct TRateChange {
  std::uint32_t From = 0;
  std::uint32_t To = 0;
  std::uint16_t Bits = 0;  // of the output
  std::uint16_t Channels = 0;
};

// A position in frames at rate `from`, at rate `to`: round(position * to / from).
std::uint64_t RescalePosition(std::uint64_t position, std::uint32_t from, std::uint32_t to);

// The chunks of a source that go with its output, ready to stand behind the
// output's data, and what became of each.
struct TCarriedMetadata {
  std::string Chunks;
  // Chunk names (`LIST/INFO` for a list) that were carried, with their
  // positions rescaled where they have any.
  std::vector<std::string> Carried;
  // Chunks that describe the old audio or are padding, left out.
  std::vector<std::string> Dropped;
  // Chunks this program does not know, copied unchanged.
  std::vector<std::string> Unknown;
};

TCarriedMetadata CarryMetadata(IByteSource& source, const TWavInfo& info, const TRateChange& change);

// The rewrites of single chunk bodies, each keeping every byte it does not
// rescale. A body too short for a field leaves that field alone.
std::string RewriteBext(std::string body, const TRateChange& change);
std::string RewriteIxml(std::string body, const TRateChange& change);
std::string RewriteCue(std::string body, const TRateChange& change);
// The body of a LIST chunk of type `adtl`, the type included.
std::string RewriteAdtl(std::string body, const TRateChange& change);
std::string RewriteSmpl(std::string body, const TRateChange& change);

}  // namespace ratemill::wav
