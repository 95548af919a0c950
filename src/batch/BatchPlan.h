#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "arguments/ConverterArguments.h"
#include "batch/BatchJob.h"
#include "batch/OutputLayout.h"
#include "platform/FileSystem.h"

namespace ratemill {

class TWavHeaderReader;

// The file-system facts that planning needs, behind an interface so that
// tests can state them.
class IBatchFiles {
 public:
  virtual ~IBatchFiles() = default;
  virtual platform::TFileKind Kind(const std::string& path) const = 0;
  // The kind and, for a regular file, the size, in the one look that
  // planning takes at each source.
  virtual platform::TFileFacts Facts(const std::string& path) const = 0;
  // The names of the folder's entries; empty when it cannot be read.
  virtual std::vector<std::string> Names(const std::string& folder) const = 0;
  // Whether a converter that takes narrow arguments receives `path`
  // unchanged, and the short form of an existing path that it would receive
  // unchanged (empty when there is none). By default every path arrives as
  // it is, as on a system whose narrow encoding is UTF-8.
  virtual bool ConverterReceives(const std::string& path) const;
  virtual std::string ConverterShortName(const std::string& path) const;
  // Whether the file at `path` is a whole output (`IsCompleteOutput`); a
  // look into the file, taken only for outputs that exist.
  virtual bool IsComplete(const std::string& path) const;
};

// The facts as the file system states them now.
class TSystemBatchFiles : public IBatchFiles {
 public:
  platform::TFileKind Kind(const std::string& path) const override;
  platform::TFileFacts Facts(const std::string& path) const override;
  std::vector<std::string> Names(const std::string& folder) const override;
  bool ConverterReceives(const std::string& path) const override;
  std::string ConverterShortName(const std::string& path) const override;
};

struct TPlanOptions {
  TArgumentFragments Fragments;
  std::string BitsText;      // the displayed text of the bits choice, for names
  std::string OutputFolder;  // ends with a delimiter; empty: beside each source
  TOutputLayout Layout = TOutputLayout::Folder;
  // An output that exists and is whole is kept and its source not converted
  // (`SkipCompleteOutputs`), so that a run that was stopped can be finished.
  bool SkipExisting = false;
  // The converter writes a temporary file that replaces the output only when
  // it succeeded (capture mode). Without it the output is written directly.
  // Only then are names the converter cannot open replaced by others for the
  // same files (see `TBatchJob::StandIn`).
  bool WholeOutputs = false;
  std::uint32_t ProcessId = 0;  // ours, for the temporary names
  // The source's metadata chunks go with the output (captured way only).
  bool CopyMetadata = true;
  // A floating-point source past full scale is attenuated to full scale
  // instead of clipped.
  bool RaiseFloatAttenuation = false;
  // The outputs of the same run that an earlier plan names (a long list is
  // planned in parts): an entry naming one of them is a later source of a
  // clash, as if that earlier entry stood in this plan. Null: none.
  const std::unordered_set<std::string>* EarlierOutputs = nullptr;
};

struct TPlannedEntry {
  TBatchJob Job;  // Source, Output, TempOutput, Title, Leftovers, Chosen and Named are set
  // What the converter is handed: the argument string naming the file it
  // writes, and the same naming the output (what debug mode shows).
  std::string Arguments;
  std::string OutputArguments;
  bool OutputExists = false;
  // The nearest earlier entry with the same output, or -1.
  int SameOutputBefore = -1;
  // Not empty: the source is no regular file, or a file that the converter
  // cannot convert (no WAV, compressed audio, no data, a broken header, a
  // format it cannot write), and is never handed on.
  std::string SkipReason;
  // The source's audio data size in bytes, which weighs the file in the
  // run's progress: the size of a regular source less a canonical header; 0
  // for any other.
  std::uint64_t DataSize = 0;
  // Not empty: the source's header was needed for the output's name and
  // could not be read; the name falls back on the last header read.
  std::string HeaderProblem;
};

// The run's plan, one entry per list entry in list order. Walks the chunks
// of every regular source (and reads its canonical header when the rate or
// the bits are kept), and reads nothing of any other source.
std::vector<TPlannedEntry> PlanBatch(const std::vector<TSourceEntry>& entries, const TPlanOptions& options,
                                     const IBatchFiles& files, TWavHeaderReader& header);
// The same for files that were each added on their own.
std::vector<TPlannedEntry> PlanBatch(const std::vector<std::string>& entries, const TPlanOptions& options,
                                     const IBatchFiles& files, TWavHeaderReader& header);

// Sources of one plan that would write the same output: the plan's indices
// in list order, the first of them being the one that keeps the name.
struct TOutputClash {
  std::string Output;
  std::vector<std::size_t> Entries;
  // An earlier plan of the run names the output (`TPlanOptions::EarlierOutputs`):
  // every entry here is a later source, the first one included.
  bool Earlier = false;
};

// Every clash of the plan, in the order of each clash's first entry;
// `earlier` holds outputs that earlier plans of the same run name.
std::vector<TOutputClash> FindOutputClashes(const std::vector<TPlannedEntry>& plan,
                                            const std::unordered_set<std::string>* earlier = nullptr);

// What becomes of the later sources of a clash.
enum class TClashChoice {
  Number,  // each writes "<name> (2).wav", "(3)", ...: the first number free
  Skip,    // none of them is converted
};

// Settles every clash before anything is asked or started, so that no run
// writes one output twice and the overwrite question is only ever about a
// file that was there before. Numbering is stable (the same list and the
// same files give the same names) and takes no name of an existing file nor
// of another output of the plan; with `SkipExisting` a numbered name whose
// file is there is the entry's own from an earlier run of the same list,
// and is taken (and then kept when whole). Returns, for each entry changed, its
// index, in list order. The command line calls this with `Number` after
// `PlanBatch`, and tells each renamed entry's `Job.Output`.
std::vector<std::size_t> ResolveOutputClashes(std::vector<TPlannedEntry>& plan, TClashChoice choice,
                                              const TPlanOptions& options, const IBatchFiles& files);

// With `SkipExisting`, marks every entry whose output exists and is whole as
// skipped (`kCompleteOutputReason`) and returns their indices in list order;
// call it after `ResolveOutputClashes`. Without, it changes nothing.
std::vector<std::size_t> SkipCompleteOutputs(std::vector<TPlannedEntry>& plan, const TPlanOptions& options,
                                             const IBatchFiles& files);

// "/out/take1_96-16.wav" numbered 2 is "/out/take1_96-16 (2).wav".
std::string NumberedOutput(const std::string& output, int number);

// Why a later source of a clash is not converted when the user skips it.
extern const char* const kClashSkipReason;
// Why a source whose output is there and whole is not converted again.
extern const char* const kCompleteOutputReason;

// Why a path of this kind is not converted; empty for a regular file.
std::string NotConvertibleReason(platform::TFileKind kind);

}  // namespace ratemill
