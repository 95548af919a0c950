#include "batch/OutputLayout.h"

#include "platform/FileSystem.h"

namespace ratemill {

namespace {

constexpr std::string_view kNames[] = {"folder", "mirror", "beside"};

}  // namespace

std::string_view OutputLayoutName(TOutputLayout layout) { return kNames[OutputLayoutIndex(layout)]; }

std::optional<TOutputLayout> ParseOutputLayout(std::string_view name) {
  for (int i = 0; i < 3; ++i) {
    if (kNames[i] == name) return OutputLayoutOfIndex(i);
  }
  return std::nullopt;
}

TOutputLayout OutputLayoutOfIndex(long index) {
  switch (index) {
    case 1: return TOutputLayout::Mirror;
    case 2: return TOutputLayout::Beside;
    default: return TOutputLayout::Folder;
  }
}

int OutputLayoutIndex(TOutputLayout layout) {
  switch (layout) {
    case TOutputLayout::Mirror: return 1;
    case TOutputLayout::Beside: return 2;
    case TOutputLayout::Folder: break;
  }
  return 0;
}

TSourceEntry SingleSource(const std::string& path) { return {path, platform::ExtractFilePath(path)}; }

std::string OutputFolderOf(const TSourceEntry& source, TOutputLayout layout, const std::string& outputFolder) {
  const std::string sourceFolder = platform::ExtractFilePath(source.Path);
  if (outputFolder.empty() || layout == TOutputLayout::Beside) return sourceFolder;
  if (layout == TOutputLayout::Folder) return outputFolder;
  // The part of the source's folder below its root, byte for byte. A root
  // that is no leading part of the folder names no tree to rebuild; one
  // given without its delimiter must not match a longer name ("/a" is no
  // parent of "/ab/").
  const std::string root = platform::IncludeTrailingPathDelimiter(source.Root);
  if (root.empty() || sourceFolder.compare(0, root.size(), root) != 0) return outputFolder;
  return outputFolder + sourceFolder.substr(root.size());
}

}  // namespace ratemill
