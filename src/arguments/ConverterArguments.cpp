#include "arguments/ConverterArguments.h"

#include "arguments/WavHeaderReader.h"
#include "platform/FileSystem.h"

namespace ratemill {

std::string QuoteForConverter(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  std::size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes before a quote give n backslashes and a literal quote.
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    quoted += c;
    backslashes = 0;
  }
  // Before the closing quote 2n backslashes give n and let the quote close.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

TArgumentFragments BuildArgumentFragments(const TRunSettings& settings) {
  TArgumentFragments f;
  f.ConverterName = settings.UseHP ? "ssrc_hp.exe " : "ssrc.exe ";
  if (!settings.OldBatchWay) f.ConverterName.pop_back();

  // A rate or bits of 0 (or any other number that is none) keeps the
  // source's value: an option without its value would make the converter
  // take the next argument, the input path, as the value.
  if (settings.SampleRate > 0) f.FArgRate = " --rate " + std::to_string(settings.SampleRate);
  if (settings.Bits > 0) f.FArgBits = " --bits " + std::to_string(settings.Bits);
  if (settings.Attenuation != "0") f.FArgAtt = " --att " + settings.Attenuation;
  if (settings.TwoPass) f.FArgTwoPass = " --twopass";
  if (settings.Normalize) f.FArgNormalize = " --normalize";
  // A dither that names no type (no button checked) gives no fragment.
  if (settings.Dither >= 0 && settings.Dither <= 4) f.FArgDither = " --dither " + std::to_string(settings.Dither);
  // A negative noise shape leaves the converter's own default.
  if (settings.NoiseShape >= 0) f.FArgPdf = " --pdf " + std::to_string(settings.NoiseShape);
  if (settings.Fast) f.FArgProfile = " --profile fast";

  f.KeepBits = settings.Bits <= 0;
  f.KeepRate = settings.SampleRate <= 0;
  if (!f.KeepRate) f.ChosenKHz = std::to_string(settings.SampleRate / 1000);

  if (settings.TempFile) f.FArgTmpFile = " --tmpfile " + QuoteForConverter(settings.TempFileName);
  return f;
}

std::string ChosenBitsText(const TRunSettings& settings) {
  return settings.Bits > 0 ? std::to_string(settings.Bits) : std::string();
}

std::string MakeOutputPath(const std::string& source, const std::string& outputFolder,
                           const TArgumentFragments& fragments, const std::string& bitsDisplayedText,
                           TWavHeaderReader& header) {
  TWavFormat format;
  if (fragments.KeepRate || fragments.KeepBits) format = header.ReadWavHeader(source);
  return MakeOutputPathFor(source, outputFolder, fragments, bitsDisplayedText, format);
}

std::string MakeOutputPathFor(const std::string& source, const std::string& outputFolder,
                              const TArgumentFragments& fragments, const std::string& bitsDisplayedText,
                              const TWavFormat& format) {
  std::string name = platform::ExtractFileName(source);
  if (name.size() >= 4) name.resize(name.size() - 4);

  // Integer division truncates towards zero, so odd header values (negative,
  // below 1000) still give a number and never fail.
  const std::string kHz = fragments.KeepRate ? std::to_string(format.SampleRate / 1000) : fragments.ChosenKHz;
  const std::string bits = fragments.KeepBits ? std::to_string(format.BitsPerSample) : bitsDisplayedText;

  const std::string folder = outputFolder.empty() ? platform::ExtractFilePath(source) : outputFolder;
  return folder + name + "_" + kHz + "-" + bits + ".wav";
}

std::string ComposeArguments(const TArgumentFragments& f, const std::string& source, const std::string& output) {
  return f.FArgRate + f.FArgBits + f.FArgAtt + f.FArgTwoPass + f.FArgNormalize + f.FArgDither + f.FArgPdf +
         f.FArgProfile + f.FArgTmpFile + " " + QuoteForConverter(source) + " " + QuoteForConverter(output);
}

std::string DebugText(const TArgumentFragments& fragments, const std::string& arguments) {
  return fragments.ConverterName + arguments;
}

}  // namespace ratemill
