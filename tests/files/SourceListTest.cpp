#include "files/SourceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "TempDir.h"
#include "platform/FileSystem.h"

namespace ratemill {
namespace {

TEST(Shards, ParsesOnlyIndexesWithinTheCount) {
  const struct {
    const char* Text;
    bool Valid;
    std::size_t Index, Count;
  } cases[] = {
      {"1/1", true, 1, 1},   {"2/3", true, 2, 3},   {"3/3", true, 3, 3},    {"0/3", false, 0, 0}, {"4/3", false, 0, 0},
      {"1/0", false, 0, 0},  {"1", false, 0, 0},    {"/3", false, 0, 0},    {"1/", false, 0, 0},  {"a/3", false, 0, 0},
      {"1/3x", false, 0, 0}, {"-1/3", false, 0, 0}, {"1/3/4", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    const std::optional<TShard> shard = ParseShard(c.Text);
    ASSERT_EQ(shard.has_value(), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(shard->Index, c.Index);
      EXPECT_EQ(shard->Count, c.Count);
    }
  }
}

// The shares of any list are disjoint, hold every path once together, and
// do not depend on the order the paths were listed in.
TEST(Shards, SharesAreDisjointCompleteAndIndependentOfListOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 23; ++i)
    paths.push_back("/m/" + std::string(1, static_cast<char>('a' + i % 7)) + std::to_string(i));
  // Bytes above 0x7F sort after ASCII whatever the locale says.
  paths.push_back("/m/\xC3\xA4.wav");
  paths.push_back("/m/\xE9.wav");
  paths.push_back(paths[3]);  // listed twice, converted once
  std::vector<std::string> reversed(paths.rbegin(), paths.rend());

  for (std::size_t count : {1u, 3u, 5u, 40u}) {
    SCOPED_TRACE(count);
    std::multiset<std::string> all;
    for (std::size_t k = 1; k <= count; ++k) {
      const std::vector<std::string> share = SelectShard(paths, {k, count});
      EXPECT_EQ(share, SelectShard(reversed, {k, count}));
      all.insert(share.begin(), share.end());
    }
    const std::set<std::string> unique(paths.begin(), paths.end());
    EXPECT_EQ(all.size(), unique.size()) << "a path in two shares, or one in none";
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), unique);
  }
}

TEST(Shards, SortIsByBytesAndSharesAreDealtInTurn) {
  const std::vector<std::string> paths = {"/b", "/\xC3\xA4", "/a", "/B", "/c"};
  EXPECT_EQ(SelectShard(paths, {1, 2}), (std::vector<std::string>{"/B", "/b", "/\xC3\xA4"}));
  EXPECT_EQ(SelectShard(paths, {2, 2}), (std::vector<std::string>{"/a", "/c"}));
}

// Folders become their WAV files as the folder-tree button finds them;
// named files stay as given, a missing one too, so that it is reported.
TEST(SourcePaths, FoldersExpandToTheirWavTreeAndFilesStayAsGiven) {
  test::TTempDir dir;
  // Paths as the scan makes them, with the system's own delimiter.
  const auto at = [&](std::initializer_list<const char*> parts) {
    std::string path = dir.Path();
    for (const char* part : parts) path += (path == dir.Path() ? "" : std::string(1, platform::PathDelim)) + part;
    return path;
  };
  platform::ForceDirectories(at({"tree", "sub"}));
  platform::ForceDirectories(at({"tree", ".hidden"}));
  for (const auto& file : {at({"tree", "b.wav"}), at({"tree", "A.WAV"}), at({"tree", "notes.txt"}),
                           at({"tree", "sub", "c.wav"}), at({"tree", ".hidden", "d.wav"}), at({"single.aiff"})})
    test::WriteFile(file, "x");

  const std::vector<std::string> sources =
      ExpandSourcePaths({at({"single.aiff"}), at({"tree"}), "", at({"missing.wav"})});
  const std::vector<std::string> expected = {at({"single.aiff"}), at({"tree", "A.WAV"}), at({"tree", "b.wav"}),
                                             at({"tree", "sub", "c.wav"}), at({"missing.wav"})};
  EXPECT_EQ(sources, expected);
}

}  // namespace
}  // namespace ratemill
