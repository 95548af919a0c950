/*
 * Keeps a journal for each batch run so that a program that dies mid-run can pick the run up at
 * its next start. The constructor writes a header line listing every source, and each finished
 * file then appends one report record. `Remove` deletes the journal and its settings file when a
 * run ends as runs end. At start-up, `FindUnfinishedRuns` reads the journals oldest first and
 * takes the settled records off each header's sources. It deletes journals with nothing left or
 * with a header that does not parse, and `PruneJournals` then caps how many are kept.
 */
#include "batch/RunJournal.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/AppendFile.h"
#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"

namespace ratemill {

namespace {

using nlohmann::json;

constexpr const char* kPrefix = "run-";
constexpr const char* kSuffix = ".jsonl";
// `ParseJournalHeader` takes only this exact value, so a journal of any other version counts as
// none and `FindUnfinishedRuns` deletes it.
constexpr int kJournalVersion = 1;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Paths go into the header as hexadecimal bytes (`HexOf`): a journal is
// read by this program alone, and the bytes must come back exactly,
// whatever they are.
std::optional<std::string> BytesOfHex(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return ratemill::BytesOfHex(value.get_ref<const std::string&>());
}

}  // namespace

std::string FormatJournalHeader(const std::vector<TSourceEntry>& sources) {
  json list = json::array();
  // Each source becomes a pair of hex strings, path then root; a path "a/b" is stored as "612f62".
  for (const TSourceEntry& source : sources) list.push_back(json::array({HexOf(source.Path), HexOf(source.Root)}));
  json header = json::object();
  header["journal"] = kJournalVersion;
  header["sources"] = std::move(list);
  // The line end closes the header, which `UnfinishedRunOf` splits off at the first '\n'.
  return header.dump() + "\n";
}

std::optional<std::vector<TSourceEntry>> ParseJournalHeader(const std::string& line) {
  // Parsing without exceptions gives a discarded value for text that is no JSON.
  const json header = json::parse(line, nullptr, false);
  if (header.is_discarded() || !header.is_object()) return std::nullopt;
  const auto version = header.find("journal");
  const auto list = header.find("sources");
  if (version == header.end() || *version != kJournalVersion || list == header.end() || !list->is_array())
    return std::nullopt;
  std::vector<TSourceEntry> sources;
  sources.reserve(list->size());
  for (const json& item : *list) {
    // One malformed item makes the whole header none, not just that item.
    if (!item.is_array() || item.size() != 2) return std::nullopt;
    auto path = BytesOfHex(item[0]);
    auto root = BytesOfHex(item[1]);
    if (!path || !root) return std::nullopt;
    sources.push_back({std::move(*path), std::move(*root)});
  }
  return sources;
}

std::string JournalSettingsPath(const std::string& journalPath) {
  // Drops as many trailing characters as ".jsonl" has, so it expects a journal path:
  // "run-5-42.jsonl" gives "run-5-42.ini".
  return journalPath.substr(0, journalPath.size() - std::string(kSuffix).size()) + ".ini";
}

TRunJournal::TRunJournal(const std::string& logFolder, const std::vector<TSourceEntry>& sources, long long stamp,
                         std::uint32_t processId)
    : FPath(logFolder + kPrefix + std::to_string(stamp) + "-" + std::to_string(processId) + kSuffix) {
  // A journal of an earlier run of the same second and process (two runs
  // within a second) is that run's, which ended: it is replaced.
  platform::RemoveFile(FPath);
  // The file is opened only after the removal, so the header starts a fresh file instead of
  // following the old run's lines.
  FFile = std::make_unique<platform::TAppendFile>(FPath);
  FFile->Append(FormatJournalHeader(sources));
}

TRunJournal::~TRunJournal() = default;

std::string TRunJournal::SettingsPath() const { return JournalSettingsPath(FPath); }

void TRunJournal::Write(const TReportRecord& record) { FFile->Append(FormatReportLine(record)); }

void TRunJournal::Remove() {
  // Closes the file before deleting it; after this `Write` must not be called, since `FFile` is
  // null.
  FFile.reset();
  platform::RemoveFile(FPath);
  platform::RemoveFile(SettingsPath());
}

std::optional<TUnfinishedRun> UnfinishedRunOf(const std::string& journalText) {
  const std::size_t end = journalText.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::optional<std::vector<TSourceEntry>> sources = ParseJournalHeader(journalText.substr(0, end));
  if (!sources) return std::nullopt;
  // Counts, per source path, the records that ended converted or skipped; failed and cancelled
  // records settle nothing, so their sources stay remaining.
  std::map<std::string, int> settled;
  // `ParseReport` passes over a cut-off last line, so a record whose write was interrupted leaves
  // its source remaining.
  for (const TReportRecord& record : ParseReport(journalText.substr(end + 1))) {
    if (record.State == TFileState::Done || record.State == TFileState::Skipped) ++settled[record.Source];
  }
  TUnfinishedRun run;
  run.Sources = sources->size();
  for (TSourceEntry& source : *sources) {
    auto found = settled.find(source.Path);
    // Each record settles one listing: a path listed twice with one converted record loses its
    // first listing and keeps the second in `Remaining`.
    if (found != settled.end() && found->second > 0) {
      --found->second;
      continue;
    }
    run.Remaining.push_back(std::move(source));
  }
  return run;
}

std::vector<std::string> JournalFiles(const std::string& logFolder) {
  std::vector<std::string> names;
  platform::TDirectorySearch search(logFolder);
  platform::TDirEntry entry;
  while (search.Next(entry)) {
    // `rfind(kPrefix, 0) == 0` is a starts-with test.
    if (entry.IsFile && entry.Name.rfind(kPrefix, 0) == 0 && EndsWith(entry.Name, kSuffix)) names.push_back(entry.Name);
  }
  // "run-<seconds>-<process>": the seconds have the same number of digits
  // for centuries, so the names sort by time.
  std::sort(names.begin(), names.end());
  // Plain concatenation, so `logFolder` must end with a delimiter.
  for (std::string& name : names) name = logFolder + name;
  return names;
}

std::vector<TUnfinishedRun> FindUnfinishedRuns(const std::string& logFolder) {
  std::vector<TUnfinishedRun> runs;
  for (const std::string& path : JournalFiles(logFolder)) {
    std::optional<std::string> text;
    try {
      text = platform::ReadWholeFile(path);
    } catch (const std::exception&) {
      continue;  // unreadable now; perhaps at the next start
    }
    // An empty read (the file vanished since the search) is treated like a bad header, and the
    // removal is still attempted.
    std::optional<TUnfinishedRun> run = text ? UnfinishedRunOf(*text) : std::nullopt;
    if (!run || run->Remaining.empty()) {
      platform::RemoveFile(path);
      platform::RemoveFile(JournalSettingsPath(path));
      continue;
    }
    run->JournalPath = path;
    run->SettingsPath = JournalSettingsPath(path);
    runs.push_back(std::move(*run));
  }
  return runs;
}

void PruneJournals(const std::string& logFolder, std::size_t keep) {
  const std::vector<std::string> journals = JournalFiles(logFolder);
  // Written as `i + keep < size` so that no unsigned `size - keep` can wrap when `keep` exceeds
  // the count; with 23 journals and `keep` 20, indices 0 to 2, the three oldest, go.
  for (std::size_t i = 0; i + keep < journals.size(); ++i) {
    platform::RemoveFile(journals[i]);
    platform::RemoveFile(JournalSettingsPath(journals[i]));
  }
}

}  // namespace ratemill
