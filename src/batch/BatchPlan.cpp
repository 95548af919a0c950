#include "batch/BatchPlan.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "arguments/WavHeaderReader.h"
#include "batch/WholeOutput.h"
#include "platform/ConverterNames.h"
#include "platform/DirectorySearch.h"
#include "wav/WavSource.h"

namespace ratemill {

platform::TFileKind TSystemBatchFiles::Kind(const std::string& path) const { return platform::FileKind(path); }

platform::TFileFacts TSystemBatchFiles::Facts(const std::string& path) const { return platform::FileFacts(path); }

bool IBatchFiles::IsComplete(const std::string& path) const { return IsCompleteOutput(path); }

std::vector<std::string> TSystemBatchFiles::Names(const std::string& folder) const {
  std::vector<std::string> names;
  platform::TDirectorySearch search(folder);
  platform::TDirEntry entry;
  while (search.Next(entry)) names.push_back(entry.Name);
  return names;
}

bool IBatchFiles::ConverterReceives(const std::string&) const { return true; }

std::string IBatchFiles::ConverterShortName(const std::string&) const { return {}; }

bool TSystemBatchFiles::ConverterReceives(const std::string& path) const { return platform::CodePageHolds(path); }

std::string TSystemBatchFiles::ConverterShortName(const std::string& path) const {
  return platform::ShortNameHeldByCodePage(path);
}

namespace {

// What the converter is handed for one job, where its names differ from the
// real ones.
struct TConverterPaths {
  std::string Source;
  std::string TempOutput;
  std::string StandIn;  // made at the start, see `TBatchJob::StandIn`
  std::string Note;
};

// The folder `folder` (ending with a delimiter, or empty for the current
// one) as the converter can name it: itself, else its short form; nothing
// when it has neither.
std::optional<std::string> ConverterFolder(const std::string& folder, const IBatchFiles& files) {
  if (files.ConverterReceives(folder)) return folder;
  // The folder ends with its delimiter, which the system's short form drops.
  const std::string shortName = files.ConverterShortName(folder.substr(0, folder.size() - 1));
  if (shortName.empty()) return std::nullopt;
  return platform::IncludeTrailingPathDelimiter(shortName);
}

void AddNote(std::string& notes, const std::string& note) { notes += (notes.empty() ? "" : "; ") + note; }

// Names that reach a converter taking narrow arguments unchanged, for a
// source and temporary output that it might not be able to open: the real
// names where the code page holds them, else the short forms, else ASCII
// names beside the temporary output (the source as a link or copy there).
// `sourceBesideTempOutput`: the source is a file of ours beside the
// temporary output (a prepared source), reached through the same folder.
TConverterPaths ConverterPaths(const std::string& source, const std::string& output, const std::string& tempOutput,
                               const IBatchFiles& files, bool sourceBesideTempOutput) {
  TConverterPaths paths{source, tempOutput, {}, {}};
  const std::string folder = platform::ExtractFilePath(tempOutput);
  const std::optional<std::string> converterFolder = ConverterFolder(folder, files);
  if (!files.ConverterReceives(output)) {
    if (!converterFolder) {
      AddNote(paths.Note, "the output folder's name does not fit the system's code page and it has no short name");
    } else {
      paths.TempOutput = *converterFolder + platform::ExtractFileName(tempOutput);
      AddNote(paths.Note, "the converter wrote the output as " + paths.TempOutput);
    }
  }
  if (sourceBesideTempOutput) {
    // Our own file, named like the temporary output: reachable as that is.
    if (converterFolder) paths.Source = *converterFolder + platform::ExtractFileName(source);
  } else if (!files.ConverterReceives(source)) {
    if (std::string shortName = files.ConverterShortName(source); !shortName.empty()) {
      paths.Source = std::move(shortName);
      AddNote(paths.Note, "the converter read the source by its short name " + paths.Source);
    } else if (converterFolder) {
      paths.StandIn = StandInSourceName(tempOutput);
      paths.Source = *converterFolder + platform::ExtractFileName(paths.StandIn);
      AddNote(paths.Note, "the converter read the source as " + paths.Source);
    } else {
      AddNote(paths.Note, "the source's name does not fit the system's code page and no other name could be found");
    }
  }
  return paths;
}

// A whole text that is a number, or 0.
template <typename T>
T NumberOf(std::string_view text) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The number that a fragment such as " --rate 48000" hands the converter; 0
// for an empty fragment (the source's value is kept) and for a value that is
// no number, which the converter refuses itself, so there is nothing to check
// its output against.
template <typename T>
T FragmentValue(std::string_view fragment, std::string_view option) {
  if (fragment.substr(0, option.size()) != option) return 0;
  return NumberOf<T>(fragment.substr(option.size()));
}

// The rate and bits that the output's name was made of: the source's own
// where they are kept (what its header said, or the last header read when it
// could not be read, as the name took it), the chosen ones otherwise.
TWavFormat NamedFormat(const TPlanOptions& options, const TWavFormat& chosen, const TWavFormat& source) {
  const TArgumentFragments& fragments = options.Fragments;
  TWavFormat named;
  named.SampleRate = fragments.KeepRate ? source.SampleRate : chosen.SampleRate;
  named.BitsPerSample = fragments.KeepBits ? source.BitsPerSample : NumberOf<std::uint16_t>(options.BitsText);
  return named;
}

// The high-precision converter needs longer sources before it can convert
// them to a higher rate.
bool HighPrecision(const TPlanOptions& options) {
  return options.Fragments.ConverterName.find("ssrc_hp") != std::string::npos;
}
// Gives an entry its output and everything that follows from the output's
// name: the argument strings, the temporary file and what crashed runs left
// for that name. Each output folder is listed once, however many outputs it
// gets.
class TOutputNamer {
 public:
  TOutputNamer(const TPlanOptions& options, const IBatchFiles& files) : FOptions(options), FFiles(files) {}

  void Name(TPlannedEntry& entry, const std::string& output, std::size_t index) {
    entry.Job.Output = output;
    entry.OutputArguments = ComposeArguments(FOptions.Fragments, entry.Job.Source, output);
    entry.Arguments = entry.OutputArguments;
    entry.Job.Leftovers.clear();
    entry.Job.StandIn.clear();
    entry.Job.NameNote.clear();
    if (!FOptions.WholeOutputs) return;
    // The converter always writes a name it can open: an output whose own
    // name it could not gets an ASCII temporary name.
    entry.Job.TempOutput = FFiles.ConverterReceives(output)
                               ? TempOutputName(output, FOptions.ProcessId, index + 1)
                               : AsciiTempOutputName(output, FOptions.ProcessId, index + 1);
    // A source prepared for the converter (`wav::TSourceWay`) is read from
    // a hidden file of ours beside the temporary output, whose name the
    // converter can open whenever it can open the temporary output's.
    wav::TWavJob& audio = entry.Job.Wav;
    const bool prepared = audio.Way != wav::TSourceWay::Direct;
    audio.PreparedSource = prepared ? StandInSourceName(entry.Job.TempOutput) : std::string();
    TConverterPaths paths = ConverterPaths(prepared ? audio.PreparedSource : entry.Job.Source, output,
                                           entry.Job.TempOutput, FFiles, prepared);
    entry.Job.StandIn = std::move(paths.StandIn);
    entry.Job.NameNote = std::move(paths.Note);
    entry.Arguments = ComposeArguments(FOptions.Fragments, paths.Source, paths.TempOutput);
    const std::string folder = platform::ExtractFilePath(output);
    auto leftovers = FFolderLeftovers.find(folder);
    if (leftovers == FFolderLeftovers.end()) leftovers = FFolderLeftovers.emplace(folder, LeftoversIn(folder)).first;
    const std::string outputName = platform::ExtractFileName(output);
    if (auto own = leftovers->second.ByOutput.find(outputName); own != leftovers->second.ByOutput.end()) {
      for (const std::string& name : own->second) entry.Job.Leftovers.push_back(folder + name);
    }
    for (const std::string& name : leftovers->second.Unnamed) {
      if (IsTempOutputOf(name, outputName)) entry.Job.Leftovers.push_back(folder + name);
    }
  }

 private:
  // The temporary files of the folder by the output they were for. One pass
  // over the folder's names: a folder of thousands of outputs would cost the
  // square of that if each output looked at every name. The ASCII form of a
  // temporary name does not say its output's name, only a tag made of it;
  // those few (left only by crashed runs of outputs with such names) are
  // kept apart and compared with each output.
  struct TLeftovers {
    std::unordered_map<std::string, std::vector<std::string>> ByOutput;
    std::vector<std::string> Unnamed;
  };
  TLeftovers LeftoversIn(const std::string& folder) const {
    TLeftovers leftovers;
    for (std::string& name : FFiles.Names(folder)) {
      if (std::string outputName = TempOutputTarget(name); !outputName.empty()) {
        leftovers.ByOutput[std::move(outputName)].push_back(std::move(name));
      } else if (IsAsciiTempName(name)) {
        leftovers.Unnamed.push_back(std::move(name));
      }
    }
    return leftovers;
  }

  const TPlanOptions& FOptions;
  const IBatchFiles& FFiles;
  std::unordered_map<std::string, TLeftovers> FFolderLeftovers;
};

}  // namespace

const char* const kClashSkipReason = "an earlier file of this run writes the same output";
const char* const kCompleteOutputReason = "the output exists and is whole";

std::string NumberedOutput(const std::string& output, int number) {
  const std::string name = platform::ExtractFileName(output);
  const std::size_t dot = name.rfind('.');
  const std::size_t at = output.size() - name.size() + (dot == std::string::npos || dot == 0 ? name.size() : dot);
  return output.substr(0, at) + " (" + std::to_string(number) + ")" + output.substr(at);
}

std::string NotConvertibleReason(platform::TFileKind kind) {
  switch (kind) {
    case platform::TFileKind::Regular: return "";
    case platform::TFileKind::Missing: return "the file does not exist";
    case platform::TFileKind::Folder: return "it is a folder, not a file";
    case platform::TFileKind::Fifo: return "it is a FIFO, not a regular file";
    case platform::TFileKind::Device: return "it is a device, not a regular file";
    case platform::TFileKind::Socket: return "it is a socket, not a regular file";
    case platform::TFileKind::Other: break;
  }
  return "it is not a regular file";
}

std::vector<TPlannedEntry> PlanBatch(const std::vector<std::string>& entries, const TPlanOptions& options,
                                     const IBatchFiles& files, TWavHeaderReader& header) {
  std::vector<TSourceEntry> sources;
  sources.reserve(entries.size());
  for (const std::string& path : entries) sources.push_back(SingleSource(path));
  return PlanBatch(sources, options, files, header);
}

std::vector<TPlannedEntry> PlanBatch(const std::vector<TSourceEntry>& entries, const TPlanOptions& options,
                                     const IBatchFiles& files, TWavHeaderReader& header) {
  std::vector<TPlannedEntry> plan;
  plan.reserve(entries.size());
  std::unordered_map<std::string, int> lastWithOutput;
  lastWithOutput.reserve(entries.size());
  TOutputNamer namer(options, files);
  const std::int32_t chosenRate = FragmentValue<std::int32_t>(options.Fragments.FArgRate, " --rate ");
  const std::uint16_t chosenBits = FragmentValue<std::uint16_t>(options.Fragments.FArgBits, " --bits ");

  for (const TSourceEntry& sourceEntry : entries) {
    const std::string& source = sourceEntry.Path;
    TPlannedEntry entry;
    entry.Job.Source = source;
    entry.Job.Title = options.Fragments.ConverterName + " - " + platform::ExtractFileName(source);
    const platform::TFileFacts facts = files.Facts(source);
    const platform::TFileKind kind = facts.Kind;
    // A missing source still goes to the converter, which says so itself, as
    // it always has; only what could block or is no file at all stays here.
    if (kind != platform::TFileKind::Regular && kind != platform::TFileKind::Missing) {
      entry.SkipReason = NotConvertibleReason(kind);
      plan.push_back(std::move(entry));
      continue;
    }

    entry.Job.Chosen.SampleRate = chosenRate;
    entry.Job.Chosen.BitsPerSample = chosenBits;
    const wav::TSourcePlan audio = kind == platform::TFileKind::Regular
                                       ? wav::PlanSource(source, static_cast<std::uint32_t>(std::max(0, chosenRate)),
                                                         chosenBits, HighPrecision(options))
                                       : wav::TSourcePlan{};
    if (!audio.SkipReason.empty()) {
      entry.SkipReason = "it cannot be converted: " + audio.SkipReason;
      plan.push_back(std::move(entry));
      continue;
    }

    const std::string folder = OutputFolderOf(sourceEntry, options.Layout, options.OutputFolder);
    std::string output = MakeOutputPath(source, folder, options.Fragments, options.BitsText, header);
    if (const TWavHeaderFault fault = header.TakeFault(); fault != TWavHeaderFault::None && !audio.Known)
      entry.HeaderProblem = WavHeaderFaultText(fault);
    // A source whose chunks were walked is named after what the converter
    // really writes from it, wherever its header stands.
    TWavFormat sourceFormat = header.LastFormat();
    const bool keeps = options.Fragments.KeepRate || options.Fragments.KeepBits;
    if (audio.Known) {
      sourceFormat.SampleRate = static_cast<std::int32_t>(audio.OutputRate);
      sourceFormat.BitsPerSample = audio.OutputBits;
      if (keeps) output = MakeOutputPathFor(source, folder, options.Fragments, options.BitsText, sourceFormat);
    }
    entry.Job.Named = NamedFormat(options, entry.Job.Chosen, keeps ? sourceFormat : TWavFormat{});
    if (audio.Known) {
      entry.DataSize = audio.Info.DataSize;
    } else if (facts.Size > TWavHeaderReader::HeaderSize) {
      entry.DataSize = facts.Size - TWavHeaderReader::HeaderSize;
    }
    entry.Job.DataSize = entry.DataSize;
    entry.OutputExists = files.Kind(output) == platform::TFileKind::Regular;
    const auto [same, first] = lastWithOutput.try_emplace(output, static_cast<int>(plan.size()));
    if (!first) {
      entry.SameOutputBefore = same->second;
      same->second = static_cast<int>(plan.size());
    }
    wav::TWavJob& wavJob = entry.Job.Wav;
    wavJob.Known = audio.Known;
    wavJob.SourceRate = audio.Info.Rate;
    wavJob.Channels = audio.Info.Channels;
    wavJob.SourceFrames = audio.Info.Frames();
    wavJob.CopyMetadata = options.CopyMetadata;
    wavJob.RaiseAttenuation = options.RaiseFloatAttenuation;
    // Only the captured way has a hidden file beside the output in which to
    // prepare a source; the old batch way hands every source on as it is.
    if (options.WholeOutputs) {
      wavJob.Way = audio.Way;
      wavJob.PadToFrames = audio.PadToFrames;
    }
    namer.Name(entry, output, plan.size());
    plan.push_back(std::move(entry));
  }
  return plan;
}

std::vector<std::size_t> SkipCompleteOutputs(std::vector<TPlannedEntry>& plan, const TPlanOptions& options,
                                             const IBatchFiles& files) {
  std::vector<std::size_t> skipped;
  if (!options.SkipExisting) return skipped;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    TPlannedEntry& entry = plan[i];
    if (!entry.SkipReason.empty() || !entry.OutputExists || !files.IsComplete(entry.Job.Output)) continue;
    entry.SkipReason = kCompleteOutputReason;
    skipped.push_back(i);
  }
  return skipped;
}

std::vector<TOutputClash> FindOutputClashes(const std::vector<TPlannedEntry>& plan,
                                            const std::unordered_set<std::string>* earlier) {
  std::vector<TOutputClash> clashes;
  // The clash of each output, by the index of the entry that named it first.
  std::unordered_map<std::size_t, std::size_t> clashOfFirst;
  std::vector<std::size_t> firstOf(plan.size());
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const int before = plan[i].SameOutputBefore;
    if (before < 0) {
      firstOf[i] = i;
      const std::string& output = plan[i].Job.Output;
      if (earlier != nullptr && !output.empty() && plan[i].SkipReason.empty() && earlier->count(output) != 0) {
        clashOfFirst.emplace(i, clashes.size());
        clashes.push_back({output, {i}, true});
      }
      continue;
    }
    const std::size_t first = firstOf[static_cast<std::size_t>(before)];
    firstOf[i] = first;
    auto [clash, added] = clashOfFirst.try_emplace(first, clashes.size());
    if (added) clashes.push_back({plan[first].Job.Output, {first}});
    clashes[clash->second].Entries.push_back(i);
  }
  return clashes;
}

std::vector<std::size_t> ResolveOutputClashes(std::vector<TPlannedEntry>& plan, TClashChoice choice,
                                              const TPlanOptions& options, const IBatchFiles& files) {
  std::vector<std::size_t> changed;
  const std::vector<TOutputClash> clashes = FindOutputClashes(plan, options.EarlierOutputs);
  if (clashes.empty()) return changed;
  // Every name the plan writes is taken, whether it clashes or not, and so
  // is every name an earlier plan of the run writes.
  std::unordered_set<std::string> taken;
  taken.reserve(plan.size());
  const auto takenEarlier = [&options](const std::string& name) {
    return options.EarlierOutputs != nullptr && options.EarlierOutputs->count(name) != 0;
  };
  for (const TPlannedEntry& entry : plan) {
    if (entry.SkipReason.empty()) taken.insert(entry.Job.Output);
  }
  TOutputNamer namer(options, files);
  for (const TOutputClash& clash : clashes) {
    int number = 2;
    for (std::size_t k = clash.Earlier ? 0 : 1; k < clash.Entries.size(); ++k) {
      TPlannedEntry& entry = plan[clash.Entries[k]];
      entry.SameOutputBefore = -1;
      changed.push_back(clash.Entries[k]);
      if (choice == TClashChoice::Skip) {
        entry.SkipReason = kClashSkipReason;
        continue;
      }
      // Any file there counts, also one that is no regular file: a number
      // is only taken where nothing stands yet, or, when existing outputs
      // are kept, where a regular file stands that the entry wrote before.
      std::string numbered;
      platform::TFileKind kind = platform::TFileKind::Missing;
      for (;; ++number) {
        numbered = NumberedOutput(clash.Output, number);
        if (taken.count(numbered) != 0 || takenEarlier(numbered)) continue;
        kind = files.Kind(numbered);
        if (kind == platform::TFileKind::Missing) break;
        if (options.SkipExisting && kind == platform::TFileKind::Regular) break;
      }
      ++number;
      taken.insert(numbered);
      entry.OutputExists = kind == platform::TFileKind::Regular;
      namer.Name(entry, numbered, clash.Entries[k]);
    }
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

}  // namespace ratemill
