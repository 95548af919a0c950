/*
 * Turns a list of source paths into WAV files and splits the result among machines.
 * `ExpandSourcePaths` expands folders, `ParseShard` reads a "K/N" share, and `SelectShard` sorts,
 * removes duplicates and keeps every N-th path from the K-th on.
 */
#include "files/SourceList.h"

#include <algorithm>
#include <charconv>

#include "files/FindFiles.h"
#include "platform/FileSystem.h"

namespace ratemill {

namespace {

constexpr const char* kWavMask = "*.wav";

// Only a whole run of decimal digits counts: "", "3x", "+2", "-1" and values beyond `size_t` give
// nothing.
std::optional<std::size_t> WholeNumber(std::string_view text) {
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> ExpandSourcePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> sources;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    if (platform::DirectoryExists(path)) {
      FindFilesRecursive(platform::IncludeTrailingPathDelimiter(path), kWavMask, sources, true);
    } else {
      sources.push_back(path);
    }
  }
  return sources;
}

std::optional<TShard> ParseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto index = WholeNumber(text.substr(0, slash));
  const auto count = WholeNumber(text.substr(slash + 1));
  // "0/3" and "4/3" are rejected, as is any count of 0; "2/3" gives share 2 of 3.
  if (!index || !count || *index < 1 || *index > *count) return std::nullopt;
  return TShard{*index, *count};
}

std::vector<std::string> SelectShard(std::vector<std::string> sources, TShard shard) {
  // std::string compares as unsigned bytes (char_traits<char>::compare is
  // memcmp), the same on every system and in every locale.
  std::sort(sources.begin(), sources.end());
  // `std::unique` drops only neighbouring copies, which the sort has made neighbours.
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  std::vector<std::string> share;
  // For sorted a, b, c, d, e and share 2/2, i runs 1, 3, giving b and d.
  for (std::size_t i = shard.Index - 1; i < sources.size(); i += shard.Count) share.push_back(std::move(sources[i]));
  return share;
}

}  // namespace ratemill
