#pragma once

#include <QString>
#include <string>

class QLineEdit;
class QListWidgetItem;

namespace ratemill {

// A path is a string of bytes to the file system, and not every such string
// is text: a name may hold bytes that are no UTF-8 at all, or U+FFFD itself.
// What the window shows is a rendering of the bytes that may lose some of
// them; what it hands on is always the bytes it was given.

// How a path is shown: invalid bytes become U+FFFD, so two paths may look
// alike. Never turn this back into a path.
QString PathRendering(const std::string& path);

// The path a user typed: the text as the file system would spell it.
std::string TypedPath(const QString& text);

// A list entry showing the rendering of `path` and keeping its bytes, and
// those of the folder it was added under (`root`, ending with a delimiter),
// from which a mirrored output tree starts.
QListWidgetItem* MakePathItem(const std::string& path, const std::string& root);
// The bytes the entry keeps; an entry made from text alone gives the typed
// path of its text.
std::string PathOfItem(const QListWidgetItem& item);
// The root the entry keeps; an entry without one has its own folder as root.
std::string RootOfItem(const QListWidgetItem& item);

// Shows `path` in the edit and keeps its bytes until the user changes the
// text; from then on the edit holds what the user typed.
void SetExactPathText(QLineEdit& edit, const std::string& path);
std::string ExactPathText(const QLineEdit& edit);

}  // namespace ratemill
