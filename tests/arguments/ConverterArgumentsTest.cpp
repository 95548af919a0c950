/*
 * Checks how run settings become the converter's command line and output file names.
 * BuildArgumentFragments turns a TRunSettings into fragments, ComposeArguments joins them with the
 * quoted source and output paths, and MakeOutputPath names the output from the chosen or kept rate
 * and bits. Kept values come from the source's WAV header through a TWavHeaderReader, whose
 * ReadCount shows whether the file was opened at all. Quoting is checked directly through
 * QuoteForConverter, and again by splitting composed strings back with platform::SplitCommandLine.
 */
#include "arguments/ConverterArguments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "arguments/WavHeaderReader.h"
#include "platform/CommandLine.h"
#include "platform/FileSystem.h"

namespace ratemill {
namespace {

// Every option neutral: rate and bits kept, the window's initial dither.
TRunSettings Neutral() {
  TRunSettings o;
  // Zero rate and bits mean the source's values are kept; the cases below show that negative
  // values are treated the same way.
  o.SampleRate = 0;
  o.Bits = 0;
  // Attenuation is text, and only the exact string "0" gives no --att fragment, as the "00", " 0"
  // and empty cases show.
  o.Attenuation = "0";
  // Dither 2 still emits " --dither 2", so every expected string in the table carries it unless a
  // case changes the dither.
  o.Dither = 2;
  // -1 means no noise shaping, because 0 already emits "--pdf 0".
  o.NoiseShape = -1;
  return o;
}

// The paths as ComposeArguments appends them: each one quoted and preceded by a single blank.
const std::string Paths = R"( "/in/a.wav" "/out/a.wav")";

struct TOptionsCase {
  const char* Description;
  // Applied to a Neutral() copy, so each case states only the fields it differs in.
  std::function<void(TRunSettings&)> Change;
  std::string Expected;  // the whole argument string
};

TEST(BuildArgumentFragments, EachControlGivesItsFragmentInFixedOrder) {
  // Fragments come in one fixed order (rate, bits, att, twopass, normalize, dither, pdf, profile,
  // tmpfile), each with its own leading blank. An empty attenuation therefore leaves two blanks
  // around its missing value.
  const std::vector<TOptionsCase> cases = {
      {"all neutral still dithers", [](TRunSettings&) {}, " --dither 2" + Paths},
      {"rate chosen", [](TRunSettings& o) { o.SampleRate = 48000; }, " --rate 48000 --dither 2" + Paths},
      {"bits chosen", [](TRunSettings& o) { o.Bits = 8; }, " --bits 8 --dither 2" + Paths},
      {"attenuation 00 is not 0", [](TRunSettings& o) { o.Attenuation = "00"; }, " --att 00 --dither 2" + Paths},
      {"attenuation with a leading blank", [](TRunSettings& o) { o.Attenuation = " 0"; },
       " --att  0 --dither 2" + Paths},
      {"empty attenuation", [](TRunSettings& o) { o.Attenuation = ""; }, " --att  --dither 2" + Paths},
      {"attenuation passed unchanged", [](TRunSettings& o) { o.Attenuation = "-3,5"; },
       " --att -3,5 --dither 2" + Paths},
      {"two-pass", [](TRunSettings& o) { o.TwoPass = true; }, " --twopass --dither 2" + Paths},
      {"normalize", [](TRunSettings& o) { o.Normalize = true; }, " --normalize --dither 2" + Paths},
      {"dither 0", [](TRunSettings& o) { o.Dither = 0; }, " --dither 0" + Paths},
      {"dither 4", [](TRunSettings& o) { o.Dither = 4; }, " --dither 4" + Paths},
      {"noise item 0 is a value", [](TRunSettings& o) { o.NoiseShape = 0; }, " --dither 2 --pdf 0" + Paths},
      {"noise 2", [](TRunSettings& o) { o.NoiseShape = 2; }, " --dither 2 --pdf 2" + Paths},
      {"fast profile", [](TRunSettings& o) { o.Fast = true; }, " --dither 2 --profile fast" + Paths},
      {"temp file with blanks stays one quoted argument",
       [](TRunSettings& o) { o.TempFile = true, o.TempFileName = "/tmp/my temp/x.tmp"; },
       R"( --dither 2 --tmpfile "/tmp/my temp/x.tmp")" + Paths},
      {"temp file name ignored while the box is off", [](TRunSettings& o) { o.TempFileName = "/tmp/x.tmp"; },
       " --dither 2" + Paths},
      {"everything on, in table order",
       [](TRunSettings& o) {
         // The commas chain assignments into one statement; switching every field on shows the
         // whole fragment order at once.
         o.SampleRate = 96000, o.Bits = 24;
         o.Attenuation = "1.5", o.TwoPass = true, o.Normalize = true, o.Dither = 3;
         o.NoiseShape = 1, o.Fast = true, o.TempFile = true, o.TempFileName = "/t/x";
       },
       R"( --rate 96000 --bits 24 --att 1.5 --twopass --normalize --dither 3 --pdf 1)"
       R"( --profile fast --tmpfile "/t/x")" +
           Paths},
      // A bare "--rate" would swallow the input path.
      {"negative rate and bits keep the source's values", [](TRunSettings& o) { o.SampleRate = -1, o.Bits = -1; },
       " --dither 2" + Paths},
      {"a noise shape below -1 gives no bare --pdf", [](TRunSettings& o) { o.NoiseShape = -5; }, " --dither 2" + Paths},
      {"dither that names no type gives no fragment", [](TRunSettings& o) { o.Dither = -1; }, Paths},
      {"dither 5 names no type either", [](TRunSettings& o) { o.Dither = 5; }, Paths},
  };
  for (const auto& c : cases) {
    // A fresh Neutral() per case keeps one case's change from leaking into the next.
    TRunSettings options = Neutral();
    c.Change(options);
    const TArgumentFragments f = BuildArgumentFragments(options);
    EXPECT_EQ(ComposeArguments(f, "/in/a.wav", "/out/a.wav"), c.Expected) << c.Description;
  }
}

TEST(BuildArgumentFragments, ConverterNameFollowsHPBoxAndMode) {
  // Capture mode is the opposite of OldBatchWay. In batch mode the name gets a trailing blank, so
  // the name plus the arguments' own leading blank gives two blanks.
  struct {
    bool UseHP, Capture;
    const char* Expected;
  } const cases[] = {
      {false, true, "ssrc.exe"},
      {false, false, "ssrc.exe "},
      // The box may be checked while hidden (restored from the settings).
      {true, true, "ssrc_hp.exe"},
      {true, false, "ssrc_hp.exe "},
  };
  for (const auto& c : cases) {
    TRunSettings options = Neutral();
    // The builder sees only the UseHP flag, not whether its box is visible.
    options.UseHP = c.UseHP;
    options.OldBatchWay = !c.Capture;
    EXPECT_EQ(BuildArgumentFragments(options).ConverterName, c.Expected)
        << "HP " << c.UseHP << " capture " << c.Capture;
  }
}

TEST(BuildArgumentFragments, KeepFlagsAndChosenKHz) {
  struct {
    int Rate;
    int Bits;
    bool KeepRate, KeepBits;
    // ChosenKHz is the rate divided by 1000 with the fraction dropped, so 11025 gives "11" and
    // 44100 gives "44"; a kept rate leaves it empty.
    const char* KHz;
  } const cases[] = {
      {0, 0, true, true, ""},        {8000, 16, false, false, "8"},   {11025, 0, false, true, "11"},
      {32000, 0, false, true, "32"}, {44100, 8, false, false, "44"},  {48000, 0, false, true, "48"},
      {96000, 0, false, true, "96"}, {192000, 0, false, true, "192"}, {0, 24, true, false, ""},
      {-48000, -16, true, true, ""},
  };
  for (const auto& c : cases) {
    TRunSettings options = Neutral();
    options.SampleRate = c.Rate;
    options.Bits = c.Bits;
    const TArgumentFragments f = BuildArgumentFragments(options);
    EXPECT_EQ(f.KeepRate, c.KeepRate) << c.Rate;
    EXPECT_EQ(f.KeepBits, c.KeepBits) << c.Rate;
    EXPECT_EQ(f.ChosenKHz, c.KHz) << c.Rate;
    // ChosenBitsText is empty for kept bits and otherwise the decimal value, so 16 gives "16"; -16
    // counts as kept and gives "".
    EXPECT_EQ(ChosenBitsText(options), c.KeepBits ? "" : std::to_string(c.Bits)) << c.Bits;
  }
}

// Rate and bits are both chosen here, so MakeOutputPath needs nothing from the source's header.
TArgumentFragments Chosen(int rate) {
  TRunSettings options = Neutral();
  options.SampleRate = rate;
  options.Bits = 24;
  return BuildArgumentFragments(options);
}

TEST(MakeOutputPath, NamesFromChosenRateAndBitsWithoutReadingTheSource) {
  struct {
    const char* Source;
    const char* OutputFolder;
    const char* Expected;
  } const cases[] = {
      {"/in/a.wav", "", "/in/a_48-24.wav"},
      {"/in/a.wav", "/out/", "/out/a_48-24.wav"},
      {"/in/a.aiff", "", "/in/a._48-24.wav"},  // four-letter extension: four characters go
      {"/in/ab.au", "", "/in/a_48-24.wav"},    // two-letter one: a name character goes too
      {"/in/x.wa", "", "/in/_48-24.wav"},      // exactly four characters: only the suffix
      {"/in/abc", "", "/in/abc_48-24.wav"},    // fewer than four: nothing removed
      {"/in/my take.wav", "/out dir/", "/out dir/my take_48-24.wav"},
      {"a.wav", "", "a_48-24.wav"},              // no folder part at all
      {"/in.d/a.wav", "", "/in.d/a_48-24.wav"},  // a dot in the folder is not the name's
  };
  // The cases are written with '/'; each platform's own delimiter stands in.
  auto native = [](std::string path) {
    // Lets one table serve every platform: each '/' becomes the native delimiter before the call
    // and before the comparison.
    std::replace(path.begin(), path.end(), '/', platform::PathDelim);
    return path;
  };
  const TArgumentFragments f = Chosen(48000);
  for (const auto& c : cases) {
    // Nothing of the source is read: it does not even exist.
    TWavHeaderReader header;
    // The fourth argument is the bits text for the name; the reader is passed in so that its reads
    // can be counted.
    EXPECT_EQ(MakeOutputPath(native(c.Source), native(c.OutputFolder), f, "24", header), native(c.Expected))
        << c.Source;
    // With both values chosen, the source need not exist and the reader is never used.
    EXPECT_EQ(header.ReadCount(), 0) << c.Source;
  }
}

// Builds a 44-byte WAV header with only the fields the reader uses filled in. "RIFF" sits at
// offset 0, "WAVEfmt " at 8, the sample rate little-endian at 24 and bits per sample little-endian
// at 34. "data" is appended after it.
std::string WavHeader(std::int32_t rate, std::uint16_t bits) {
  std::string h(44, '\0');
  h.replace(0, 4, "RIFF");
  h.replace(8, 8, "WAVEfmt ");
  // Casting to unsigned makes the shifts write a negative rate's two's-complement bytes, so -44100
  // reads back as -44100 from the signed field.
  const auto r = static_cast<std::uint32_t>(rate);
  for (int i = 0; i < 4; ++i) h[24 + i] = static_cast<char>(r >> (8 * i));
  h[34] = static_cast<char>(bits & 0xFF);
  h[35] = static_cast<char>(bits >> 8);
  return h + "data";
}

TEST(MakeOutputPath, KeptValuesComeFromTheSourceHeaderReadOnce) {
  struct {
    const char* Description;
    int Rate;
    int Bits;
    std::int32_t FileRate;
    std::uint16_t FileBits;
    const char* ExpectedName;
  } const cases[] = {
      {"both kept", 0, 0, 44100, 16, "a_44-16.wav"},
      {"rate chosen, bits kept", 96000, 0, 44100, 24, "a_96-24.wav"},
      {"bits chosen, rate kept", 0, 16, 22050, 24, "a_22-16.wav"},
      {"192 kHz", 0, 0, 192000, 24, "a_192-24.wav"},
      {"8 kHz", 0, 0, 8000, 8, "a_8-8.wav"},
      {"11025 Hz truncates", 0, 0, 11025, 16, "a_11-16.wav"},
      {"below 1 kHz", 0, 0, 999, 16, "a_0-16.wav"},
      {"rate field negative", 0, 0, -44100, 16, "a_-44-16.wav"},
      {"bits field read unsigned", 0, 0, 48000, 65535, "a_48-65535.wav"},
  };
  test::TTempDir dir;
  for (const auto& c : cases) {
    // Each case rewrites the same a.wav, so the reader sees that case's header.
    test::WriteFile(dir / "a.wav", WavHeader(c.FileRate, c.FileBits));
    TRunSettings options = Neutral();
    options.SampleRate = c.Rate;
    options.Bits = c.Bits;
    const TArgumentFragments f = BuildArgumentFragments(options);
    TWavHeaderReader header;
    // The "16" bits text is passed even when bits are kept. In the "rate chosen, bits kept" case
    // the header's 24 still wins, so the passed text is used only for chosen bits.
    EXPECT_EQ(MakeOutputPath(dir / "a.wav", "", f, "16", header), dir / c.ExpectedName) << c.Description;
    // A single read serves both values, even when only one of them is kept.
    EXPECT_EQ(header.ReadCount(), 1) << c.Description;
  }
}

TEST(MakeOutputPath, NoHeaderReadWithoutAKeepFlag) {
  test::TTempDir dir;
  test::WriteFile(dir / "first.wav", WavHeader(44100, 16));
  test::WriteFile(dir / "second.wav", WavHeader(96000, 24));
  // One reader is shared across all three calls, and its buffer keeps the last header it read
  // successfully.
  TWavHeaderReader header;
  TRunSettings keep = Neutral();
  const TArgumentFragments keepBoth = BuildArgumentFragments(keep);

  // Both values are kept, so first.wav is read and the buffer now holds 44100 Hz and 16 bits.
  ASSERT_EQ(MakeOutputPath(dir / "first.wav", "", keepBoth, "", header), dir / "first_44-16.wav");
  // Rate and bits chosen: second.wav must not reach the buffer...
  EXPECT_EQ(MakeOutputPath(dir / "second.wav", "", Chosen(48000), "24", header), dir / "second_48-24.wav");
  // ...which an unreadable file then shows: the buffer still holds first.wav.
  EXPECT_EQ(MakeOutputPath(dir / "gone.wav", "", keepBoth, "", header), dir / "gone_44-16.wav");
  // The two reads are first.wav and the failed attempt on gone.wav; the call with chosen values
  // made none.
  EXPECT_EQ(header.ReadCount(), 2);
}

TEST(ComposeArguments, ExampleStringAndDebugText) {
  TRunSettings options = Neutral();
  options.SampleRate = 48000;
  options.Bits = 24;
  options.TwoPass = true;
  options.Dither = 2;
  TWavHeaderReader header;
  TArgumentFragments f = BuildArgumentFragments(options);
  const std::string output = MakeOutputPath("/in/a.wav", "", f, "24", header);
  const std::string args = ComposeArguments(f, "/in/a.wav", output);
  EXPECT_EQ(args, R"( --rate 48000 --bits 24 --twopass --dither 2 "/in/a.wav" "/in/a_48-24.wav")");
  // In capture mode the name has no trailing blank, so the arguments' leading blank is the only
  // separator.
  EXPECT_EQ(DebugText(f, args), "ssrc.exe" + args);

  // The earlier args string is reused; only the converter name in the debug text changes.
  options.OldBatchWay = true;
  options.UseHP = true;
  f = BuildArgumentFragments(options);
  EXPECT_EQ(DebugText(f, args), "ssrc_hp.exe " + args);  // two blanks in batch mode
}

TEST(QuoteForConverter, QuotesPlainPathsPlainlyAndEscapesOnlyWhereNeeded) {
  struct {
    const char* Text;
    const char* Quoted;
  } const cases[] = {
      {"/in/a.wav", R"("/in/a.wav")"},
      {R"(C:\in\a.wav)", R"("C:\in\a.wav")"},  // inner backslashes stay single
      {"/my dir/a b.wav", R"("/my dir/a b.wav")"},
      {"", R"("")"},
      {R"(x"y)", R"("x\"y")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(dir\)", R"("dir\\")"},
      {R"(dir\\)", R"("dir\\\\")"},
  };
  // A backslash is doubled only when it comes before a quote or the closing quote; elsewhere it
  // stays single, as in C:\in\a.wav.
  for (const auto& c : cases) EXPECT_EQ(QuoteForConverter(c.Text), c.Quoted) << c.Text;
}

// A name may hold anything but "/" and NUL on POSIX; whatever it holds, the
// converter must get exactly two paths and no extra options.
TEST(ComposeArguments, PathsSplitBackIntoTheOriginalArguments) {
  // Each entry stresses the quoting: embedded quotes that would open an option, backslashes before
  // quotes, a trailing backslash, a tab and an apostrophe.
  const char* const paths[] = {
      "/in/a.wav",
      "/in/with blank/a b.wav",
      R"(/in/x" --rate 8000 "y.wav)",
      R"(/in/"quoted".wav)",
      R"(/in/back\slash.wav)",
      R"(/in/ends in backslash\)",
      R"(/in/two\\"before quote.wav)",
      R"(/in/"")",
      "/in/tab\there.wav",
      "/in/it's.wav",
  };
  for (const char* source : paths) {
    TRunSettings options = Neutral();
    options.TempFile = true;
    // The temp file name and the source are the same path, so the split must return it intact
    // three times among exactly six arguments.
    options.TempFileName = source;
    const std::string output = std::string(source) + "_out";
    const std::string args = ComposeArguments(BuildArgumentFragments(options), source, output);
    const std::vector<std::string> expected = {"--dither", "2", "--tmpfile", source, source, output};
    EXPECT_EQ(platform::SplitCommandLine(args), expected) << args;
    // The string starts with the first fragment's blank and ends with the closing quote, never
    // with a blank.
    EXPECT_EQ(args.front(), ' ');
    EXPECT_NE(args.back(), ' ');
  }
}

}  // namespace
}  // namespace ratemill
