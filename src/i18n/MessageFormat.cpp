/*
 * Turns translatable message templates into the text shown. Any "[[linebreak]]" marker, in any
 * letter case, becomes "\r\n", and "%s" placeholders are filled by plain search and replace rather
 * than printf-style formatting. FormatMissingConverterMessage runs these two steps in that order.
 * AddConverterFolders fills a second template the same way and splices it in before the message's
 * last line.
 */
#include "i18n/MessageFormat.h"

#include <cstddef>

namespace ratemill {
namespace {

constexpr char kLineBreakMarker[] = "[[linebreak]]";
constexpr std::size_t kLineBreakMarkerLength = sizeof(kLineBreakMarker) - 1;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool MarkerAt(const std::string& text, std::size_t pos) {
  // The remaining length is checked first so the loop never reads past the end. The marker itself
  // is lowercase, so lowering only the text makes "[[LineBreak]]" match as well.
  if (text.size() - pos < kLineBreakMarkerLength) return false;
  for (std::size_t i = 0; i < kLineBreakMarkerLength; ++i) {
    if (AsciiLower(text[pos + i]) != kLineBreakMarker[i]) return false;
  }
  return true;
}

}  // namespace

std::string ReplaceLineBreakMarkers(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (MarkerAt(text, pos)) {
      result += "\r\n";
      pos += kLineBreakMarkerLength;
    } else {
      result += text[pos++];
    }
  }
  return result;
}

std::string FillFirstStringPlaceholder(const std::string& text, const std::string& argument) {
  const std::size_t pos = text.find("%s");
  if (pos == std::string::npos) return text;
  // For example, "Copy to %s now" with "C:\x" gives "Copy to C:\x now". The argument is never
  // scanned, so a "%s" inside it stays as written.
  return text.substr(0, pos) + argument + text.substr(pos + 2);
}

std::string FormatMissingConverterMessage(const std::string& text, const std::string& appDir) {
  return FillFirstStringPlaceholder(ReplaceLineBreakMarkers(text), appDir);
}

std::string AddConverterFolders(const std::string& message, const std::string& foldersText, const std::string& appDir,
                                const std::string& dataDir) {
  // Filled one after the other, each past the folder before it, so that a
  // "%s" inside a folder's name stays part of the name.
  std::string folders = ReplaceLineBreakMarkers(foldersText);
  std::size_t from = 0;
  for (const std::string* folder : {&appDir, &dataDir}) {
    const std::size_t pos = folders.find("%s", from);
    if (pos == std::string::npos) break;
    folders.replace(pos, 2, *folder);
    from = pos + folder->size();
  }
  if (folders.empty()) return message;
  // For "A\r\nB?", lastBreak is 1, so the result is "A\r\n" + folders + "\r\nB?" and the question
  // stays on its own last line.
  const std::size_t lastBreak = message.rfind("\r\n");
  if (lastBreak == std::string::npos) return message + "\r\n" + folders;
  return message.substr(0, lastBreak) + "\r\n" + folders + message.substr(lastBreak);
}

}  // namespace ratemill
