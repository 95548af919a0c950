// Writes the fuzz target's first inputs into the folder it is given: one
// file of each container and layout, with every metadata chunk the program
// rewrites.
#include <iostream>
#include <string>

#include "TempDir.h"
#include "WavBuilder.h"

int main(int argc, char** argv) {
  using namespace ratemill::test;
  if (argc != 2) {
    std::cerr << "usage: wav_fuzz_seeds <folder>\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  // Cue body: a count of 1, then one 24-byte point with id 1 at position 100 in the data chunk,
  // its sample offset also 100.
  std::string cue;
  Add32(cue, 1);
  for (std::uint32_t v : {1u, 100u}) Add32(cue, v);
  cue += "data";
  for (std::uint32_t v : {0u, 0u, 100u}) Add32(cue, v);
  std::string smpl;
  // Fifteen words for the sampler chunk: nine header words, the eighth being 1, then one six-word
  // loop record running from 10 to 90.
  for (std::uint32_t v : {0u, 0u, 22676u, 60u, 0u, 0u, 0u, 1u, 0u, 0u, 0u, 10u, 90u, 0u, 0u}) Add32(smpl, v);
  // An adtl list holding an ltxt entry (size 20, cue 1, length 50) and an rgn entry with 8 zero
  // bytes.
  std::string adtl = "adtlltxt";
  for (std::uint32_t v : {20u, 1u, 50u}) Add32(adtl, v);
  adtl += "rgn " + std::string(8, '\0');
  const std::vector<TExtraChunk> metadata{
      {"bext", std::string(602, '\0') + "A=PCM\r\n"},
      {"iXML", "<BWF_TIME_REFERENCE_LOW>5</BWF_TIME_REFERENCE_LOW><SYNC_POINT_LOW>7</SYNC_POINT_LOW>"},
      {"cue ", cue},
      {"smpl", smpl},
      {"LIST", adtl},
      {"LIST", std::string("INFOINAM\x02\0\0\0a\0", 14)},
      {"id3 ", "ID3"},
      {"fact", "abcd"}};
  // 3 containers × 2 format tags × 2 layouts give 12 seeds, numbered from 0.
  int number = 0;
  for (TWavContainer container : {TWavContainer::Riff, TWavContainer::Rf64, TWavContainer::Wave64}) {
    for (std::uint16_t tag : {1, 3}) {
      for (bool extensible : {false, true}) {
        TWavContent content;
        content.Container = container;
        content.Tag = tag;
        content.Extensible = extensible;
        // Floating-point seeds use 32 bits and PCM seeds 24.
        content.Bits = tag == 3 ? 32 : 24;
        content.Data = SineData(tag, content.Bits, 2, 16, 44100);
        content.After = metadata;
        // Even-numbered seeds also get a 3-byte chunk before the audio, so an odd-sized chunk sits
        // ahead of the data.
        if (number % 2 == 0) content.Before = {{"iXML", "odd"}};
        WriteFile(folder + "seed" + std::to_string(number++) + ".wav", BuildWav(content));
      }
    }
  }
  return 0;
}
