#include "cli/CliProgram.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>

#include "batch/Run.h"
#include "batch/RunReport.h"
#include "batch/WholeOutput.h"
#include "cli/CliOptions.h"
#include "cli/CliView.h"
#include "files/SourceList.h"
#include "platform/AppDir.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PlainMainThreadQueue.h"
#include "platform/ProgramFolders.h"
#include "settings/RunSettingsFile.h"

namespace ratemill::cli {

namespace {

// The longest of `folders` (each ending with a delimiter) that holds
// `source`, or the source's own folder.
std::string SourceRoot(const std::string& source, const std::vector<std::string>& folders) {
  std::string root = platform::ExtractFilePath(source);
  std::size_t best = 0;
  for (const std::string& folder : folders) {
    if (folder.size() > best && source.compare(0, folder.size(), folder) == 0) {
      root = folder;
      best = folder.size();
    }
  }
  return root;
}

constexpr const char* kSettingsFileName = "Ratemill.ini";
// A run keeps a few kilobytes per file (its plan, the converter calls), so a
// long list goes through in parts of this many files, one run each: memory
// stays the same for a hundred or a million files. The converters drain
// only at the end of a part, which costs little against this many files.
constexpr std::size_t kFilesPerPart = 2000;
// What an empty source weighs in the progress, in bytes.
constexpr std::uint64_t kWeightPerFile = 1024;

void Complain(const std::string& text) { platform::WriteStandardError("ratemill-cli: " + text + "\n"); }

// The texts of a run on the command line, where every message is English.
TRunTexts CommandLineTexts() {
  TRunTexts texts;
  texts.NoTempFileFolder = "the folder of the converter's temporary file (TmpFilePfad) does not exist";
  texts.InvalidAttenuation = "the attenuation is not a number";
  texts.NoFiles = "no files to convert";
  texts.MissingConverter = "the converter ssrc.exe is in neither the program's folder nor the data folder";
  texts.CreateFolderQuery = "the output folder %1 does not exist";
  texts.OverwriteQuery = "%1 exists";
  texts.OutputExistsReason = "the output exists";
  texts.CannotStart = "the converter %1 cannot be started for %2: %3";
  texts.Summary.Files = "%1 files";
  texts.Summary.Converted = "%1 converted";
  texts.Summary.Failed = "%1 failed";
  texts.Summary.Skipped = "%1 skipped";
  texts.Summary.Cancelled = "%1 cancelled";
  texts.Summary.OneFile = "1 file";
  return texts;
}

// The output that an earlier run recorded for `source` and that still holds
// what these settings ask for; empty when the source is to be converted.
// Today the check is the output's rate and bits against the chosen ones.
std::map<std::string, std::string> StillConverted(const std::vector<TReportRecord>& records,
                                                  const TRunSettings& settings) {
  std::map<std::string, std::string> converted;
  for (const TReportRecord& record : records) {
    if (record.State != TFileState::Done || record.Output.empty()) continue;
    const std::optional<TWavFormat> format = ReadOutputFormat(record.Output);
    if (!format) continue;
    if (settings.SampleRate != 0 && format->SampleRate != settings.SampleRate) continue;
    if (settings.Bits != 0 && format->BitsPerSample != settings.Bits) continue;
    converted[record.Source] = record.Output;
  }
  return converted;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
  const TParsedCommandLine parsed = ParseCommandLine(arguments);
  switch (parsed.Action) {
    case TParsedCommandLine::TAction::ShowText: platform::WriteStandardOutput(parsed.Text); return kExitConverted;
    case TParsedCommandLine::TAction::UsageError: Complain(parsed.Text); return kExitUsage;
    case TParsedCommandLine::TAction::Run: break;
  }
  const TCliOptions& options = parsed.Options;

  // The same folders the window settles on: the program's folder when it
  // is writable (portable), else the per-user data folder.
  platform::TProgramFolders folders;
  try {
    folders = platform::DecideProgramFolders(platform::GetAppDir());
  } catch (const platform::EDataDirError& error) {
    Complain(error.what());
    return kExitUsage;
  }
  std::string settingsFile = folders.DataDir + kSettingsFileName;
  if (options.SettingsFile) {
    settingsFile = *options.SettingsFile;
    // A file named on purpose and not there is a mistake, not a fresh start.
    if (!platform::FileExists(settingsFile)) {
      Complain("--settings: " + settingsFile + " does not exist");
      return kExitUsage;
    }
  }
  const TRunSettings settings = ApplyOverrides(LoadRunSettings(settingsFile), options.Overrides);
  // The run itself looks for ssrc.exe alone, as the window always has; a
  // missing ssrc_hp.exe would only show when its first start fails.
  if (settings.UseHP && platform::LocateProgramFile(folders.AppDir, folders.DataDir, "ssrc_hp.exe").empty()) {
    Complain("the converter ssrc_hp.exe (--hp) is in neither " + folders.AppDir + " nor " + folders.DataDir);
    return kExitUsage;
  }

  std::vector<std::string> sources = ExpandSourcePaths(options.Paths);
  if (options.Shard) sources = SelectShard(std::move(sources), *options.Shard);

  std::vector<TReportRecord> earlier;
  if (options.ResumeFile) {
    if (!platform::FileExists(*options.ResumeFile)) {
      Complain("--resume: " + *options.ResumeFile + " does not exist");
      return kExitUsage;
    }
    try {
      earlier = ReadReport(*options.ResumeFile);
    } catch (const std::exception& error) {
      Complain("--resume: " + *options.ResumeFile + ": " + error.what());
      return kExitUsage;
    }
  }

  std::unique_ptr<TReportWriter> report;
  if (options.ReportFile && !options.DryRun) {
    try {
      report = std::make_unique<TReportWriter>(*options.ReportFile);
    } catch (const std::exception& error) {
      Complain("--report: " + *options.ReportFile + ": " + error.what());
      return kExitUsage;
    }
  }

  platform::TPlainMainThreadQueue queue;
  TViewOptions viewOptions;
  viewOptions.Terminal = platform::StandardErrorIsTerminal();
  viewOptions.Quiet = options.Quiet;
  viewOptions.DryRun = options.DryRun;
  viewOptions.Summary = CommandLineTexts().Summary;
  TCliView view(queue, viewOptions, report.get());

  if (options.ResumeFile) {
    const std::map<std::string, std::string> converted = StillConverted(earlier, settings);
    std::vector<std::string> rest;
    for (std::string& source : sources) {
      const auto done = converted.find(source);
      if (done == converted.end()) {
        rest.push_back(std::move(source));
      } else if (!options.DryRun) {
        view.ReportSkipped(source, done->second, "converted by an earlier run");
      }
    }
    sources = std::move(rest);
  }
  if (sources.empty()) {
    // A shard with no share of the files, or a resumed run with nothing
    // left: done, not a mistake. Named paths that hold no WAV file are one.
    if (!options.Shard && !options.ResumeFile) {
      Complain("no WAV files in the paths given");
      return kExitUsage;
    }
    if (!options.Quiet) view.Note("nothing to convert");
    return kExitConverted;
  }

  TRunOptions runOptions;
  runOptions.AppDir = folders.AppDir;
  runOptions.DataDir = folders.DataDir;
  runOptions.Overwrite = options.Overwrite ? TOverwritePolicy::Overwrite : TOverwritePolicy::Skip;
  runOptions.DryRun = options.DryRun;
  runOptions.KeepLines = true;
  runOptions.Texts = CommandLineTexts();
  runOptions.EarlierOutputs = &view.PlannedOutputs();

  // Each file's weight in the progress: its size, and a little for an
  // empty one, so that it still moves the figure.
  std::vector<std::uint64_t> weights;
  weights.reserve(sources.size());
  std::uint64_t total = 0;
  for (const std::string& source : sources) {
    weights.push_back(platform::FileFacts(source).Size + kWeightPerFile);
    total += weights.back();
  }
  view.Start(sources.size(), total);
  // A mirrored tree starts at the folder given on the command line that
  // holds the source; a file given on its own is its own root.
  std::vector<std::string> folderRoots;
  for (const std::string& path : options.Paths) {
    if (platform::DirectoryExists(path)) folderRoots.push_back(platform::IncludeTrailingPathDelimiter(path));
  }
  {
    // From here on Ctrl-C and SIGTERM close the run: the converters are
    // stopped and their partial outputs removed before the program ends.
    platform::TStopRequests stops([&view] { view.RequestStop(); });
    for (std::size_t first = 0; first < sources.size() && !view.Ended(); first += kFilesPerPart) {
      const std::size_t end = std::min(sources.size(), first + kFilesPerPart);
      std::vector<TSourceEntry> part;
      part.reserve(end - first);
      for (std::size_t i = first; i < end; ++i) part.push_back({sources[i], SourceRoot(sources[i], folderRoots)});
      std::uint64_t weight = 0;
      for (std::size_t i = first; i < end; ++i) weight += weights[i];
      TRun run(queue, view, settings, runOptions);
      view.BeginPart(&run, weight);
      run.Execute(part);
      view.EndPart();
    }
  }
  view.Finish();
  return view.ExitStatus();
}

}  // namespace ratemill::cli
