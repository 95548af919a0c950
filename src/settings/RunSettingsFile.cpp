#include "settings/RunSettingsFile.h"

#include <algorithm>
#include <cstddef>

#include "platform/IniFile.h"
#include "settings/ConcurrentJobs.h"

namespace ratemill {
namespace {

constexpr const char* kSection = "Einstellungen";

// A stored index that does not name an entry (a hand-edited file, or -1 saved
// from a list without selection) selects entry 0: the run needs either entry
// 0 or an entry with a number, and a list without selection has neither.
template <std::size_t N>
int StoredChoice(const platform::TIniFile& file, const char* key, const std::array<int, N>& choices) {
  const long index = file.ReadInteger(kSection, key, 0);
  return choices[index >= 0 && index < static_cast<long>(N) ? static_cast<std::size_t>(index) : 0];
}

// The index of `value` among `choices`, or -1 for a value the window's list
// does not hold (a rate given on the command line).
template <std::size_t N>
long ChoiceIndex(int value, const std::array<int, N>& choices) {
  const auto found = std::find(choices.begin(), choices.end(), value);
  return found == choices.end() ? -1 : static_cast<long>(found - choices.begin());
}

template <std::size_t N>
void WriteChoice(platform::TIniFile& file, const char* key, int value, const std::array<int, N>& choices) {
  // A value without an entry is not stored: index 0 would turn it into
  // "keep" silently, so the file keeps what the window chose last.
  if (const long index = ChoiceIndex(value, choices); index >= 0) file.WriteInteger(kSection, key, index);
}

constexpr int kDitherTypes = 5;

}  // namespace

TRunSettings LoadRunSettings(const std::string& path) {
  const platform::TIniFile file(path);
  TRunSettings settings;

  // "Samplerate" has no index of its own as default; a missing or unreadable
  // value, like any index outside the list, falls to entry 0.
  settings.SampleRate = StoredChoice(file, "Samplerate", kStoredRates);
  settings.Bits = StoredChoice(file, "Bits", kStoredBits);
  settings.NoiseShape = StoredChoice(file, "Rauschen", kStoredNoiseShapes);

  settings.Attenuation = file.ReadString(kSection, "Abschwaecher", "0");
  settings.TwoPass = file.ReadBool(kSection, "Clippingschutz", false);
  settings.Normalize = file.ReadBool(kSection, "Normalisieren", false);
  settings.Fast = file.ReadBool(kSection, "Schnell", false);

  // A missing key reads as dither type 0; a number that names no type leaves
  // the default type.
  if (const long dither = file.ReadInteger(kSection, "Dither", 0); dither >= 0 && dither < kDitherTypes)
    settings.Dither = static_cast<int>(dither);

  settings.OutputFolder = file.ReadString(kSection, "Zielpfad", "");

  settings.TempFile = file.ReadBool(kSection, "TmpFile", false);
  // The stored path counts only while the option is on; it stays in the file
  // meanwhile (`SaveRunSettings`), so switching the option on finds it again.
  if (settings.TempFile) settings.TempFileName = file.ReadString(kSection, "TmpFilePfad", "");

  settings.UseHP = file.ReadBool(kSection, "benutzeHP", false);

  // Files of older versions lack the key and get the default; a hand-edited
  // value outside the option's bounds is brought into them.
  settings.ConcurrentJobs =
      ClampConcurrentJobs(file.ReadInteger(kSection, "GleichzeitigeKonvertierungen", DefaultConcurrentJobs()));
  // Stored as the entry's index; an index that names no layout keeps the
  // output folder, as files of older versions do.
  settings.Layout = OutputLayoutOfIndex(file.ReadInteger(kSection, "Ausgabeablage", 0));
  settings.SkipExisting = file.ReadBool(kSection, "VorhandeneUeberspringen", false);
  // Files of older versions lack the key: the metadata goes with the outputs.
  settings.CopyMetadata = file.ReadBool(kSection, "Metadaten", true);
  return settings;
}

void SaveRunSettings(const std::string& path, const TRunSettings& settings) {
  // The keys are collected in the file object and reach the disk in one
  // write at `UpdateFile`, so a failure or a kill leaves the old file whole.
  platform::TIniFile file(path);

  WriteChoice(file, "Samplerate", settings.SampleRate, kStoredRates);
  WriteChoice(file, "Bits", settings.Bits, kStoredBits);
  WriteChoice(file, "Rauschen", settings.NoiseShape, kStoredNoiseShapes);
  file.WriteString(kSection, "Abschwaecher", settings.Attenuation);
  file.WriteBool(kSection, "Clippingschutz", settings.TwoPass);
  file.WriteBool(kSection, "Normalisieren", settings.Normalize);
  file.WriteBool(kSection, "Schnell", settings.Fast);
  if (settings.Dither >= 0 && settings.Dither < kDitherTypes) file.WriteInteger(kSection, "Dither", settings.Dither);
  file.WriteString(kSection, "Zielpfad", settings.OutputFolder);
  file.WriteBool(kSection, "TmpFile", settings.TempFile);
  // With the option off the stored path is left alone, so switching the
  // option back on later finds it again.
  if (settings.TempFile) file.WriteString(kSection, "TmpFilePfad", settings.TempFileName);
  file.WriteBool(kSection, "benutzeHP", settings.UseHP);
  file.WriteInteger(kSection, "GleichzeitigeKonvertierungen", settings.ConcurrentJobs);
  file.WriteInteger(kSection, "Ausgabeablage", OutputLayoutIndex(settings.Layout));
  file.WriteBool(kSection, "VorhandeneUeberspringen", settings.SkipExisting);
  file.WriteBool(kSection, "Metadaten", settings.CopyMetadata);
  file.UpdateFile();
}

}  // namespace ratemill
