/*
 * Turns the command-line arguments into a TParsedCommandLine, and later folds its overrides into
 * settings loaded from a file. ParseCommandLine registers each option with CLI11. Flags and
 * free-text options write straight into TCliOptions. Valued options are only gathered as raw text
 * into a map, and CheckValues converts and checks them after parsing, so every complaint has the
 * same form. Help, version, CLI11 errors and bad values all come back as an action plus a text
 * rather than as exceptions. ApplyOverrides is meant to run once the settings file is loaded.
 */
#include "cli/CliOptions.h"

#include <CLI/CLI.hpp>
#include <charconv>

#include "arguments/AttenuationText.h"
#include "settings/ConcurrentJobs.h"

#ifndef RATEMILL_VERSION
// Fallback for a build that defines no version, so that --version still prints a line.
#define RATEMILL_VERSION "unknown"
#endif

namespace ratemill::cli {

namespace {

// A bad value: the message names the option and what it takes.
class EBadValue : public std::runtime_error {
 public:
  EBadValue(const std::string& option, const std::string& value, const std::string& expected)
      : std::runtime_error(option + ": '" + value + "' is not " + expected) {}
};

// Accepts only text that from_chars consumes in full. "12x" stops early, "" and "+5" are refused,
// and a value beyond long's range gives an error; each of these yields empty.
std::optional<long> WholeNumber(const std::string& text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The cast to int cannot overflow, because every caller's upper bound is at most kMaxRate. For
// example, "--dither 5" against 0..4 throws "--dither: '5' is not a dither type from 0 to 4".
int NumberIn(const std::string& option, const std::string& text, long low, long high, const std::string& expected) {
  const std::optional<long> value = WholeNumber(text);
  if (!value || *value < low || *value > high) throw EBadValue(option, text, expected);
  return static_cast<int>(*value);
}

// The highest rate the command line passes on; far above any converter's.
constexpr long kMaxRate = 10'000'000;

// The map iterates in key order and throws at the first bad value. With bad values for both --rate
// and --att, only --att is reported, because its key sorts first.
void CheckValues(const std::map<std::string, std::string>& given, TCliOptions& options) {
  TSettingOverrides& o = options.Overrides;
  for (const auto& [option, value] : given) {
    if (option == "--rate") {
      // "keep" becomes 0, which TSettingOverrides reads as "keep the source's rate"; any other
      // value must be a whole number from 1 to kMaxRate.
      o.SampleRate = value == "keep" ? 0 : NumberIn(option, value, 1, kMaxRate, "a rate in Hz or 'keep'");
    } else if (option == "--bits") {
      if (value == "keep") {
        o.Bits = 0;
      } else {
        const std::optional<long> bits = WholeNumber(value);
        if (!bits || (*bits != 8 && *bits != 16 && *bits != 24 && *bits != 32))
          throw EBadValue(option, value, "8, 16, 24, 32 or 'keep'");
        o.Bits = static_cast<int>(*bits);
      }
    } else if (option == "--att") {
      // A negative attenuation would amplify; the window offers none either.
      if (!IsAttenuationNumber(value) || value.find('-') != std::string::npos)
        throw EBadValue(option, value, "an attenuation in dB (a number of at least 0, such as 3 or 1.5)");
      o.Attenuation = value;
    } else if (option == "--dither") {
      o.Dither = NumberIn(option, value, 0, 4, "a dither type from 0 to 4");
    } else if (option == "--noise") {
      // "default" maps to -1, which stands for the converter's own noise shape; numbers must lie
      // in 0..2.
      o.NoiseShape = value == "default" ? -1 : NumberIn(option, value, 0, 2, "a noise shape from 0 to 2 or 'default'");
    } else if (option == "-j") {
      o.Jobs = NumberIn(option, value, kMinConcurrentJobs, kMaxConcurrentJobs,
                        "a number of converters from " + std::to_string(kMinConcurrentJobs) + " to " +
                            std::to_string(kMaxConcurrentJobs));
    } else if (option == "--layout") {
      // An unknown name leaves the optional empty, which is what triggers the error.
      o.Layout = ParseOutputLayout(value);
      if (!o.Layout) throw EBadValue(option, value, "folder, mirror or beside");
    } else if (option == "--priority") {
      if (value == "low") {
        o.Priority = TProcessPriority::Idle;
      } else if (value == "normal") {
        o.Priority = TProcessPriority::Normal;
      } else if (value == "high") {
        o.Priority = TProcessPriority::High;
      } else {
        throw EBadValue(option, value, "low, normal or high");
      }
    } else if (option == "--shard") {
      // The shard goes into the options rather than the overrides, because it picks which files
      // run and is no setting.
      options.Shard = ParseShard(value);
      if (!options.Shard) throw EBadValue(option, value, "K/N with 1 <= K <= N");
    }
  }
}

}  // namespace

TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TParsedCommandLine parsed;
  TCliOptions& options = parsed.Options;

  CLI::App app{"Converts WAV files to another sample rate and bit depth with the converter Ratemill uses.",
               "ratemill-cli"};
  app.footer(
      "Folders stand for every WAV file of their tree. Exit status: 0 all converted (or skipped by request), "
      "1 some failed, 2 bad usage or settings, 130 interrupted. See ratemill-cli(1).");
  app.set_version_flag("--version", std::string("ratemill-cli ") + RATEMILL_VERSION);

  // The valued options are taken as text and checked below, so that every
  // complaint has the same form and names its option.
  std::map<std::string, std::string> given;
  // The key is given apart from the names, so "-j,--jobs" is stored under "-j", and its complaints
  // name "-j" whichever spelling was typed.
  auto valued = [&](const std::string& names, const std::string& key, const std::string& help,
                    const std::string& type) {
    // Each occurrence overwrites the map entry, so an option given twice keeps only its last
    // value.
    app.add_option_function<std::string>(
           names, [&given, key](const std::string& value) { given[key] = value; }, help)
        ->type_name(type);
  };
  app.add_option("paths", options.Paths, "WAV files and folders")->type_name("PATH");
  app.add_option_function<std::string>(
         "--settings", [&](const std::string& value) { options.SettingsFile = value; },
         "settings file to use instead of Ratemill.ini")
      ->type_name("FILE");
  valued("--rate", "--rate", "output rate in Hz, or keep the source's", "HZ|keep");
  valued("--bits", "--bits", "output bits per sample (8, 16, 24, 32), or keep the source's", "N|keep");
  valued("--att", "--att", "attenuation in dB", "DB");
  app.add_flag("--twopass", options.Overrides.TwoPass, "two passes (protects against clipping)");
  app.add_flag("--normalize", options.Overrides.Normalize, "normalize");
  valued("--dither", "--dither", "dither type, 0 to 4", "N");
  valued("--noise", "--noise", "noise shape, 0 to 2, or the converter's default", "N|default");
  app.add_flag("--fast", options.Overrides.Fast, "the converter's fast profile");
  app.add_flag("--hp", options.Overrides.UseHP, "use ssrc_hp.exe instead of ssrc.exe");
  app.add_option_function<std::string>(
         "--output", [&](const std::string& value) { options.Overrides.OutputFolder = value; },
         "folder for the outputs (created when missing); default: beside each source")
      ->type_name("DIR");
  valued("-j,--jobs", "-j", "converters at once", "N");
  valued("--priority", "--priority", "the converters' priority", "low|normal|high");
  valued("--layout", "--layout",
         "where outputs go: in the output folder, the source tree mirrored under it (from each folder given), "
         "or beside each source",
         "folder|mirror|beside");
  app.add_flag("--skip-existing", options.Overrides.SkipExisting,
               "keep outputs that exist and are whole, and skip their sources");
  // --metadata and --no-metadata share one optional; it stays empty when neither is given, and
  // then the settings file decides.
  app.add_flag_callback(
      "--metadata", [&] { options.Overrides.CopyMetadata = true; },
      "carry the source's metadata (tags, broadcast and marker chunks, rescaled) to the output");
  app.add_flag_callback(
      "--no-metadata", [&] { options.Overrides.CopyMetadata = false; },
      "write the output without the source's metadata");
  app.add_flag("--float-headroom", options.Overrides.FloatHeadroom,
               "attenuate a floating-point source that passes full scale to full scale instead of clipping it");
  app.add_flag("--overwrite", options.Overwrite, "replace existing outputs (default: skip them)");
  app.add_flag("--dry-run", options.DryRun, "print each converter call instead of running it");
  app.add_flag("-q,--quiet", options.Quiet, "print only failures");
  app.add_option_function<std::string>(
         "--report", [&](const std::string& value) { options.ReportFile = value; },
         "add a JSON Lines record per finished file to FILE")
      ->type_name("FILE");
  app.add_option_function<std::string>(
         "--resume", [&](const std::string& value) { options.ResumeFile = value; },
         "skip the files that this report records as converted and whose output is still good")
      ->type_name("FILE");
  valued("--shard", "--shard", "convert only the K-th of N shares of the sorted file list", "K/N");

  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    app.parse(reversed);
    // Checking happens only after parsing succeeds. Because CLI11 raises help or version during
    // parse, "--rate x --help" shows the help instead of rejecting the rate.
    CheckValues(given, options);
  } catch (const CLI::CallForHelp&) {
    parsed.Action = TParsedCommandLine::TAction::ShowText;
    parsed.Text = app.help();
    return parsed;
  } catch (const CLI::CallForVersion&) {
    parsed.Action = TParsedCommandLine::TAction::ShowText;
    parsed.Text = app.version() + "\n";
    return parsed;
  } catch (const CLI::ParseError& error) {
    parsed.Action = TParsedCommandLine::TAction::UsageError;
    parsed.Text = error.what();
    return parsed;
  } catch (const EBadValue& error) {
    parsed.Action = TParsedCommandLine::TAction::UsageError;
    parsed.Text = error.what();
    return parsed;
  }
  // This check sits outside the try, after a successful parse, so --help and --version work
  // without any paths.
  if (options.Paths.empty()) {
    parsed.Action = TParsedCommandLine::TAction::UsageError;
    parsed.Text = "no files or folders given (see --help)";
  }
  return parsed;
}

// The boolean overrides can only switch a setting on. A TwoPass already set in the file stays on
// when --twopass is absent, and nothing here turns it off. An optional given as 0, such as rate
// "keep", does replace the file's value.
TRunSettings ApplyOverrides(TRunSettings settings, const TSettingOverrides& o) {
  if (o.SampleRate) settings.SampleRate = *o.SampleRate;
  if (o.Bits) settings.Bits = *o.Bits;
  if (o.Attenuation) settings.Attenuation = *o.Attenuation;
  if (o.TwoPass) settings.TwoPass = true;
  if (o.Normalize) settings.Normalize = true;
  if (o.Dither) settings.Dither = *o.Dither;
  if (o.NoiseShape) settings.NoiseShape = *o.NoiseShape;
  if (o.Fast) settings.Fast = true;
  if (o.UseHP) settings.UseHP = true;
  if (o.OutputFolder) settings.OutputFolder = *o.OutputFolder;
  if (o.Jobs) settings.ConcurrentJobs = *o.Jobs;
  if (o.Priority) settings.Priority = *o.Priority;
  if (o.Layout) settings.Layout = *o.Layout;
  if (o.SkipExisting) settings.SkipExisting = true;
  if (o.CopyMetadata) settings.CopyMetadata = *o.CopyMetadata;
  if (o.FloatHeadroom) settings.RaiseFloatAttenuation = true;
  // Forced off on every call, whatever the settings file holds.
  settings.OldBatchWay = false;
  return settings;
}

}  // namespace ratemill::cli
