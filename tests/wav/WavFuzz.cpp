// The chunk reader and writer under libFuzzer: any bytes as a source and as
// a converter's output, their metadata carried to another rate. A crash, a
// sanitizer report or a hang is a fault; a reason in `Fault` is not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wav/WavFile.h"
#include "wav/WavMetadata.h"
#include "wav/WavOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ratemill::wav;
  TMemorySource source(data, size);
  const TWavInfo info = ReadWavInfo(source);
  if (info.Fault.empty()) {
    const TCarriedMetadata carried = CarryMetadata(source, info, {info.Rate, 48000, 24, info.Channels});
    // What was carried must itself read as chunks behind a header.
    std::string rebuilt = MakePcmHeader(2, 48000, 24, 0, carried.Chunks.size()) + carried.Chunks;
    TMemorySource again(rebuilt.data(), rebuilt.size());
    const TWavInfo reread = ReadWavInfo(again);
    if (!reread.Fault.empty() || reread.Chunks.size() != carried.Carried.size() + carried.Unknown.size())
      __builtin_trap();
    ScanPeak(source, info);
    ExpectedFrames(info.Frames(), info.Rate, 192000);
  }
  const TWavInfo output = ReadConverterOutput(source);
  if (output.Fault.empty()) ScanPeak(source, output);
  // Every rewrite on the raw bytes as a chunk body, at a rate that may be 0.
  const std::string body(reinterpret_cast<const char*>(data), size);
  const TRateChange change{size > 0 ? data[0] * 1000u : 0u, 96000, 24, 2};
  RewriteBext(body, change);
  RewriteIxml(body, change);
  RewriteCue(body, change);
  RewriteAdtl(body, change);
  RewriteSmpl(body, change);
  return 0;
}
