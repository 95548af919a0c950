#pragma once

#include <cstdint>
#include <string>

namespace ratemill::wav {

// How a source reaches the converter.
enum class TSourceWay {
  Direct,   // handed over as it is
  Rewrite,  // its samples copied under a plain header (extensible, RF64 or
            // Wave64 PCM, an odd chunk before the data, a short source padded)
  Decode,   // floating point decoded to 32-bit integer PCM
};

// What a job knows of its source's audio, settled at planning, so that the
// source can be prepared and the output checked and given the metadata
// without deciding anything again.
struct TWavJob {
  // The source's header was read at planning. Without it (a source that
  // could not be opened then) only the output's header is checked.
  bool Known = false;
  TSourceWay Way = TSourceWay::Direct;
  // What the converter reads when the way is not `Direct`: a hidden file
  // beside the temporary output, removed with it.
  std::string PreparedSource;
  std::uint32_t SourceRate = 0;
  std::uint16_t Channels = 0;
  std::uint64_t SourceFrames = 0;
  // Not 0: the prepared source is padded with silence to this many frames,
  // and the output is cut back to what the source's own frames give.
  std::uint64_t PadToFrames = 0;
  bool CopyMetadata = true;
  // A floating-point source past full scale is brought down to it instead
  // of being clipped.
  bool RaiseAttenuation = false;
};

}  // namespace ratemill::wav
