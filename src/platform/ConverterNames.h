#pragma once

#include <string>

namespace ratemill::platform {

// A converter built without wide-character support receives its command line
// in the system's ANSI code page and opens the names it gets with narrow
// calls. These services tell which paths reach it unchanged and give it
// another name for the same file where a path does not.

// True when a converter taking narrow arguments receives `path` unchanged:
// the ANSI code page holds each of its characters (no character is replaced
// or approximated). Always true where the system's narrow encoding is UTF-8.
bool CodePageHolds(const std::string& path);

// The system's short (8.3) form of the existing file or folder `path` when it
// has one that the ANSI code page holds; empty otherwise (no short names on
// that volume, no such file, or a system without short names).
std::string ShortNameHeldByCodePage(const std::string& path);

// Makes `standIn` name the same contents as the existing file `target`: a
// hard link where the volume allows one, else a copy. Throws `ESystemError`
// when neither can be made; nothing is left at `standIn` then.
void MakeStandIn(const std::string& target, const std::string& standIn);

}  // namespace ratemill::platform
