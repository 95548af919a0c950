#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ratemill {

// The WAV files that a list of paths names, in the order given: a folder
// stands for every WAV file of its tree, found as the window's folder-tree
// button finds them (`FindFilesRecursive`); any other path is taken as it
// is, so that a missing file is reported rather than passed over.
std::vector<std::string> ExpandSourcePaths(const std::vector<std::string>& paths);

// One of N equal shares of a list, numbered from 1.
struct TShard {
  std::size_t Index = 1;
  std::size_t Count = 1;
};

// "K/N" with 1 <= K <= N; empty for anything else.
std::optional<TShard> ParseShard(std::string_view text);

// The sources that share `shard` of the list converts. The list is sorted by
// its exact path bytes first and the shares are dealt out in turn (the first
// path to share 1, the second to share 2, ...), so every machine that sees
// the same files picks the same share whatever order it listed them in, the
// shares never overlap, together they hold every path once, and a folder of
// large files is spread over all of them. A path listed twice counts once.
std::vector<std::string> SelectShard(std::vector<std::string> sources, TShard shard);

}  // namespace ratemill
