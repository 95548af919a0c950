// Ratemill.ini as the run's settings: files as earlier versions of the
// program wrote them, odd values in hand-edited files, and what a save keeps.
#include "settings/RunSettingsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "TempDir.h"
#include "settings/ConcurrentJobs.h"

namespace ratemill {
namespace {

// The stored settings in one line, so that a case compares all at once.
std::string Describe(const TRunSettings& s) {
  // Bracketed fields hold free text that may contain blanks, so With can find where such a value
  // ends. The bools print as 0 or 1 through the int overload of std::to_string, and the layout
  // prints as its index.
  return "rate=" + std::to_string(s.SampleRate) + " bits=" + std::to_string(s.Bits) +
         " noise=" + std::to_string(s.NoiseShape) + " att=[" + s.Attenuation +
         "] twopass=" + std::to_string(s.TwoPass) + " normalize=" + std::to_string(s.Normalize) +
         " fast=" + std::to_string(s.Fast) + " dither=" + std::to_string(s.Dither) + " target=[" + s.OutputFolder +
         "] tmp=" + std::to_string(s.TempFile) + " tmppath=[" + s.TempFileName + "] hp=" + std::to_string(s.UseHP) +
         " jobs=" + std::to_string(s.ConcurrentJobs) + " layout=" + std::to_string(OutputLayoutIndex(s.Layout)) +
         " skip=" + std::to_string(s.SkipExisting) + " meta=" + std::to_string(s.CopyMetadata);
}

// hardware_concurrency may report 0, which the clamp raises to 1, and a machine reporting 128 gets
// 64. These are the same bounds the loader applies to a stored job count.
const int kDefaultJobs = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 64);

// A fresh installation: rate and bits kept, the converter's noise shape,
// dither type 0 (the key is missing), one converter per processor.
std::string Defaults() {
  // Written in Describe's exact format and field order, so a case can state its expectation as
  // these defaults with single fields replaced by With.
  return "rate=0 bits=0 noise=-1 att=[0] twopass=0 normalize=0 fast=0 dither=0 target=[] tmp=0 tmppath=[] hp=0 jobs=" +
         std::to_string(kDefaultJobs) + " layout=0 skip=0 meta=1";
}

// Replaces the value of one field in a Describe string. For "att" in "att=[0] twopass=0" the value
// starts with a bracket, so the end moves from the blank to one past "]", and "att=[0]" becomes
// "att=[abc]".
std::string With(std::string described, const std::string& key, const std::string& value) {
  const std::size_t start = described.find(key + "=");
  std::size_t end = described.find(' ', start);
  // The character right after "key=" is the value's first. Only bracketed values can hold blanks,
  // so only for them is the end searched at "] ".
  if (described[start + key.size() + 1] == '[') end = described.find("] ", start) + 1;
  // The last field, meta, has no blank after it, so it runs to the end of the string.
  if (end == std::string::npos) end = described.size();
  return described.replace(start, end - start, key + "=" + value);
}

// An empty text writes no file at all, so the "no file" case loads from a path that does not
// exist. Each call uses its own fresh directory, so no case sees another's file.
TRunSettings LoadText(const std::string& text) {
  test::TTempDir dir;
  if (!text.empty()) test::WriteFile(dir / "Ratemill.ini", text);
  return LoadRunSettings(dir / "Ratemill.ini");
}

// Written by the window of the version before this one, byte for byte (its
// save writes every key, in this order, with CR LF).
TEST(RunSettingsFile, FilesOfThePreviousVersionReadAsTheWindowShowedThem) {
  // Stored indices map to values: Samplerate 2, 3 and 5 read as 44100, 48000 and 192000, and 0 as
  // keep; Bits 1, 2 and 3 read as 8, 16 and 24. Rauschen is one above the noise shape, so 0 reads
  // as -1 and 3 as 2. Clippingschutz becomes twopass, and missing layout, skip and metadata keys
  // give 0, 0 and on.
  const struct {
    const char* Name;
    std::string File;
    std::string Expected;
  } cases[] = {
      {"everything chosen",
       "[Einstellungen]\r\nSamplerate=3\r\nBits=3\r\nRauschen=2\r\nAbschwaecher=00\r\nClippingschutz=0\r\n"
       "Normalisieren=1\r\nSchnell=0\r\nDither=3\r\nZielpfad=/out dir/\r\nTmpFile=1\r\nTmpFilePfad=/tmp/t.raw\r\n"
       "benutzeHP=1\r\nGleichzeitigeKonvertierungen=12\r\nAusgabeablage=1\r\nVorhandeneUeberspringen=1\r\n",
       "rate=48000 bits=24 noise=1 att=[00] twopass=0 normalize=1 fast=0 dither=3 target=[/out dir/] tmp=1 "
       "tmppath=[/tmp/t.raw] hp=1 jobs=12 layout=1 skip=1 meta=1"},
      {"last entries of every list",
       "[Einstellungen]\r\nSamplerate=5\r\nBits=1\r\nRauschen=3\r\nAbschwaecher=1.5\r\nClippingschutz=1\r\n"
       "Normalisieren=0\r\nSchnell=1\r\nDither=4\r\nZielpfad=\r\nTmpFile=0\r\nbenutzeHP=0\r\n"
       "GleichzeitigeKonvertierungen=1\r\n",
       "rate=192000 bits=8 noise=2 att=[1.5] twopass=1 normalize=0 fast=1 dither=4 target=[] tmp=0 tmppath=[] hp=0 "
       "jobs=1 layout=0 skip=0 meta=1"},
      {"the window's defaults saved",
       "[Einstellungen]\r\nSamplerate=0\r\nBits=0\r\nRauschen=0\r\nAbschwaecher=0\r\nClippingschutz=0\r\n"
       "Normalisieren=0\r\nSchnell=0\r\nDither=2\r\nZielpfad=\r\nTmpFile=0\r\nbenutzeHP=0\r\n"
       "GleichzeitigeKonvertierungen=2\r\n",
       "rate=0 bits=0 noise=-1 att=[0] twopass=0 normalize=0 fast=0 dither=2 target=[] tmp=0 tmppath=[] hp=0 jobs=2 "
       "layout=0 skip=0 meta=1"},
      // Versions before concurrent conversions lack that key.
      {"an older version's file",
       "[Einstellungen]\r\nSamplerate=2\r\nBits=2\r\nRauschen=1\r\nAbschwaecher=3\r\nClippingschutz=1\r\n"
       "Normalisieren=1\r\nSchnell=0\r\nDither=1\r\nZielpfad=/x/\r\nTmpFile=0\r\nTmpFilePfad=/kept.tmp\r\n"
       "benutzeHP=0\r\n",
       "rate=44100 bits=16 noise=0 att=[3] twopass=1 normalize=1 fast=0 dither=1 target=[/x/] tmp=0 tmppath=[] hp=0 "
       "jobs=" +
           std::to_string(kDefaultJobs) + " layout=0 skip=0 meta=1"},
  };
  // Comparing whole Describe strings makes one wrong field fail the case, reported under its name.
  for (const auto& c : cases) EXPECT_EQ(Describe(LoadText(c.File)), c.Expected) << c.Name;
}

// Keys and the section name match in any letter case, and numbers take 0x, 0X or $ as hexadecimal.
// A value that names no entry falls back rather than failing the load. Dither splits two ways:
// text that is no number reads as 0, while a number beyond the five types, such as 7 or -1, gives
// type 2.
TEST(RunSettingsFile, OddValuesReadAsTheWindowReadThem) {
  // Every expectation starts from the fresh-installation line and changes only the fields a case
  // touches.
  const std::string d = Defaults();
  const struct {
    const char* Name;
    std::string File;
    std::string Expected;
  } cases[] = {
      {"no file", "", d},
      {"empty section", "[Einstellungen]\r\n", d},
      {"names in other letter cases", "[EINSTELLUNGEN]\nBITS=3\nschnell=1\n", With(With(d, "bits", "24"), "fast", "1")},
      {"hexadecimal 0x", "[Einstellungen]\nBits=0x2\nSamplerate=0X5\n", With(With(d, "bits", "16"), "rate", "192000")},
      {"hexadecimal $", "[Einstellungen]\nBits=$3\n", With(d, "bits", "24")},
      {"dither 7 leaves the default type", "[Einstellungen]\nDither=7\n", With(d, "dither", "2")},
      // Files of older versions lack the key: the metadata goes with the outputs.
      {"metadata off", "[Einstellungen]\nMetadaten=0\n", With(d, "meta", "0")},
      {"dither -1 leaves the default type", "[Einstellungen]\nDither=-1\n", With(d, "dither", "2")},
      {"dither no number reads as 0", "[Einstellungen]\nDither=abc\n", d},
      {"attenuation letters kept as text", "[Einstellungen]\nAbschwaecher=abc\n", With(d, "att", "[abc]")},
      {"attenuation empty", "[Einstellungen]\nAbschwaecher=\n", With(d, "att", "[]")},
      {"flag any number is on", "[Einstellungen]\nNormalisieren=2\nClippingschutz=-1\n",
       With(With(d, "normalize", "1"), "twopass", "1")},
      {"flag no number is off", "[Einstellungen]\nSchnell=ja\n", d},
      {"temp path ignored while the option is off", "[Einstellungen]\nTmpFile=0\nTmpFilePfad=/tmp/x.tmp\n", d},
      {"temp option on without a path", "[Einstellungen]\nTmpFile=1\n", With(d, "tmp", "1")},
      {"jobs 0 is one", "[Einstellungen]\nGleichzeitigeKonvertierungen=0\n", With(d, "jobs", "1")},
      {"jobs negative is one", "[Einstellungen]\nGleichzeitigeKonvertierungen=-4\n", With(d, "jobs", "1")},
      {"jobs 65 is 64", "[Einstellungen]\nGleichzeitigeKonvertierungen=65\n", With(d, "jobs", "64")},
      {"jobs beyond 32 bits is no number", "[Einstellungen]\nGleichzeitigeKonvertierungen=99999999999\n", d},
      {"jobs no number", "[Einstellungen]\nGleichzeitigeKonvertierungen=viele\n", d},
      // Indices that name no entry fall to entry 0: keep, or the converter's default.
      {"rate index too high", "[Einstellungen]\nSamplerate=6\n", d},
      {"rate index -1", "[Einstellungen]\nSamplerate=-1\n", d},
      {"rate stored as a rate", "[Einstellungen]\nSamplerate=32000\n", d},
      {"rate not a number", "[Einstellungen]\nSamplerate=48000Hz\n", d},
      {"bits index too high", "[Einstellungen]\nBits=4\n", d},
      {"noise index -1", "[Einstellungen]\nRauschen=-1\n", d},
      {"noise index too high", "[Einstellungen]\nRauschen=4\n", d},
      {"keys of another section", "[Other]\nBits=3\nDither=4\n", d},
      {"blanks and quotes around a value", "[Einstellungen]\nZielpfad = \" /with blank/ \"\n",
       With(d, "target", "[ /with blank/ ]")},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(LoadText(c.File)), c.Expected) << c.Name;
}

// A new file gets every key in the order earlier versions wrote them, so a
// file goes back and forth between versions unchanged.
TEST(RunSettingsFile, SaveWritesEveryKeyInTheWindowsOrder) {
  // Every field is set away from its default except twopass and fast, which are written as 0, and
  // metadata, which stays on.
  test::TTempDir dir;
  TRunSettings s;
  s.SampleRate = 48000;
  s.Bits = 24;
  // NoiseShape 1 is stored as Rauschen=2, one above the shape, the inverse of what the load does.
  s.NoiseShape = 1;
  s.Attenuation = "00";
  s.Normalize = true;
  s.Dither = 3;
  s.OutputFolder = "/out dir/";
  s.TempFile = true;
  s.TempFileName = "/tmp/t.raw";
  s.UseHP = true;
  s.ConcurrentJobs = 12;
  // Beside is stored as Ausgabeablage=2.
  s.Layout = TOutputLayout::Beside;
  s.SkipExisting = true;
  SaveRunSettings(dir / "Ratemill.ini", s);
  // The whole file is compared, so a missing key, an extra key, another order or a bare LF line
  // end each fail.
  EXPECT_EQ(test::ReadFile(dir / "Ratemill.ini"),
            "[Einstellungen]\r\nSamplerate=3\r\nBits=3\r\nRauschen=2\r\nAbschwaecher=00\r\n"
            "Clippingschutz=0\r\nNormalisieren=1\r\nSchnell=0\r\nDither=3\r\nZielpfad=/out dir/\r\n"
            "TmpFile=1\r\nTmpFilePfad=/tmp/t.raw\r\nbenutzeHP=1\r\nGleichzeitigeKonvertierungen=12\r\n"
            "Ausgabeablage=2\r\nVorhandeneUeberspringen=1\r\nMetadaten=1\r\n");
}

// Each setting must come back exactly after a save and a load, and cases[0] stays at the defaults.
// The rates and bits chosen here are ones the lists hold, since the test expects them back
// unchanged.
TEST(RunSettingsFile, RoundTripKeepsEveryStoredSetting) {
  std::vector<TRunSettings> cases(4);
  cases[1].SampleRate = 192000, cases[1].Bits = 8, cases[1].NoiseShape = 0, cases[1].Attenuation = "1.5";
  cases[1].TwoPass = cases[1].Normalize = cases[1].Fast = cases[1].UseHP = true;
  // The 0xff byte is not valid UTF-8 on its own, so the path must pass through save and load as
  // raw bytes. 64 is the highest job count.
  cases[1].Dither = 4, cases[1].OutputFolder = "/x/\xff y/", cases[1].ConcurrentJobs = 64;
  cases[1].TempFile = true, cases[1].TempFileName = "/t/a b.tmp", cases[1].CopyMetadata = false;
  cases[2].SampleRate = 32000, cases[2].Bits = 16, cases[2].NoiseShape = 2, cases[2].Dither = 0;
  // The lowest job count and dither type 0, with an attenuation text that is no number.
  cases[2].Attenuation = "abc", cases[2].ConcurrentJobs = 1;
  // A load strips blanks and quotes around a value, so these come back intact only if the save
  // protects them.
  cases[3].OutputFolder = " blanks at both ends ", cases[3].Attenuation = "\"quoted\"";
  cases[1].Layout = TOutputLayout::Mirror, cases[1].SkipExisting = true;
  cases[2].Layout = TOutputLayout::Beside;
  for (const TRunSettings& settings : cases) {
    // A fresh directory per case, so each save creates a new file instead of updating the last
    // one.
    test::TTempDir dir;
    SaveRunSettings(dir / "Ratemill.ini", settings);
    EXPECT_EQ(Describe(LoadRunSettings(dir / "Ratemill.ini")), Describe(settings));
  }
}

// A save rewrites the owned keys already in the file where they stand. It leaves alone the
// comment, the other section and the unknown key.
TEST(RunSettingsFile, SaveKeepsWhatItDoesNotOwn) {
  test::TTempDir dir;
  test::WriteFile(dir / "Ratemill.ini",
                  "; kept comment\r\n[Fenster]\r\nLinks=10\r\n[Einstellungen]\r\nEigenerSchluessel=bleibt\r\n"
                  "Samplerate=2\r\nBits=1\r\nTmpFile=0\r\nTmpFilePfad=/stored/path.tmp\r\nDither=1\r\n");
  TRunSettings s = LoadRunSettings(dir / "Ratemill.ini");
  // With TmpFile=0 the stored path is not loaded, yet the check below shows the save keeps it in
  // the file.
  EXPECT_TRUE(s.TempFileName.empty());
  s.Dither = 4;
  // A rate and bits the window's lists do not hold (the command line takes
  // any) leave the stored choice alone rather than turning it into "keep".
  s.SampleRate = 22050;
  s.Bits = 32;
  SaveRunSettings(dir / "Ratemill.ini", s);

  const std::string written = test::ReadFile(dir / "Ratemill.ini");
  // rfind with position 0 tests only that the file starts with this text, so keys the save adds
  // after the existing ones are not checked here. Dither changed in place from 1 to 4, while
  // Samplerate and Bits kept 2 and 1.
  EXPECT_EQ(written.rfind("; kept comment\r\n[Fenster]\r\nLinks=10\r\n[Einstellungen]\r\nEigenerSchluessel=bleibt\r\n"
                          "Samplerate=2\r\nBits=1\r\nTmpFile=0\r\nTmpFilePfad=/stored/path.tmp\r\nDither=4\r\n",
                          0),
            0u)
      << written;

  // Switched back on, the option finds its stored path again.
  std::string switchedOn = written;
  // Replaces the 9 characters of the first "TmpFile=0", which comes before the path key.
  switchedOn.replace(switchedOn.find("TmpFile=0"), 9, "TmpFile=1");
  test::WriteFile(dir / "Ratemill.ini", switchedOn);
  EXPECT_EQ(LoadRunSettings(dir / "Ratemill.ini").TempFileName, "/stored/path.tmp");
}

}  // namespace
}  // namespace ratemill
