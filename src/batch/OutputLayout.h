#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ratemill {

// Where a run puts its outputs.
enum class TOutputLayout {
  Folder,  // all in the output folder (beside each source when none is given)
  Mirror,  // the source's folder tree, from its root, rebuilt under the output folder
  Beside,  // beside each source, whatever the output folder says
};

// The layout's name on the command line and in run records: "folder",
// "mirror", "beside"; `std::nullopt` for any other text.
std::string_view OutputLayoutName(TOutputLayout layout);
std::optional<TOutputLayout> ParseOutputLayout(std::string_view name);

// The layout stored as its index (0, 1, 2), as every choice of a list is; a
// number that names none gives the default, the output folder.
TOutputLayout OutputLayoutOfIndex(long index);
int OutputLayoutIndex(TOutputLayout layout);

// A file of the list with the folder it was added under: the folder the user
// chose, dropped or named on the command line, or the file's own folder when
// it was added on its own. `Root` ends with a delimiter; both are exact bytes.
struct TSourceEntry {
  std::string Path;
  std::string Root;
};

// An entry added on its own: its root is its own folder.
TSourceEntry SingleSource(const std::string& path);

// The folder (ending with a delimiter) that the output of `source` goes to.
// `outputFolder` ends with a delimiter or is empty; an empty one puts every
// output beside its source in every layout. A source outside its root (which
// a list never holds) is treated as added on its own.
std::string OutputFolderOf(const TSourceEntry& source, TOutputLayout layout, const std::string& outputFolder);

}  // namespace ratemill
