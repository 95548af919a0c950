#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/SourceList.h"
#include "process/RunnerTypes.h"
#include "settings/RunSettings.h"

namespace ratemill::cli {

// The command line's exit statuses.
inline constexpr int kExitConverted = 0;      // every file converted, or skipped by request
inline constexpr int kExitFailed = 1;         // some file failed or was not converted
inline constexpr int kExitUsage = 2;          // bad usage or settings
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C or SIGTERM

// Single values given on the command line; each one set replaces the value
// of the settings file.
struct TSettingOverrides {
  std::optional<int> SampleRate;  // 0: keep
  std::optional<int> Bits;        // 0: keep
  std::optional<std::string> Attenuation;
  bool TwoPass = false;
  bool Normalize = false;
  std::optional<int> Dither;
  std::optional<int> NoiseShape;  // -1: the converter's default
  bool Fast = false;
  bool UseHP = false;
  std::optional<std::string> OutputFolder;
  std::optional<int> Jobs;
  std::optional<TProcessPriority> Priority;
  std::optional<TOutputLayout> Layout;
  bool SkipExisting = false;
  // The source's metadata with the output; empty: as the settings file says.
  std::optional<bool> CopyMetadata;
  // A floating-point source past full scale is brought down to it.
  bool FloatHeadroom = false;
};

struct TCliOptions {
  std::vector<std::string> Paths;
  std::optional<std::string> SettingsFile;
  TSettingOverrides Overrides;
  bool Overwrite = false;
  bool DryRun = false;
  bool Quiet = false;
  std::optional<std::string> ReportFile;
  std::optional<std::string> ResumeFile;
  std::optional<TShard> Shard;
};

// What the arguments ask for.
struct TParsedCommandLine {
  enum class TAction { Run, ShowText, UsageError };
  TAction Action = TAction::Run;
  // ShowText: the help or version text for standard output; UsageError:
  // the message for standard error, naming the option at fault.
  std::string Text;
  TCliOptions Options;
};

// `arguments` without the program's own name.
TParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// `settings` with the overrides applied. Settings that only the window can
// use (the old batch way, which opens a terminal per file) are switched off.
TRunSettings ApplyOverrides(TRunSettings settings, const TSettingOverrides& overrides);

}  // namespace ratemill::cli
