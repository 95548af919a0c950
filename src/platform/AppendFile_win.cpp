/*
 * Opens the handle once for appending and reading. Each Append loops WriteFile until every byte is
 * written, and EndsMidLine reads the single last byte at an explicit offset. The handle lives as
 * an integer in FHandle and is converted back to HANDLE at each use.
 */
#include <windows.h>

#include "platform/AppendFile.h"
#include "platform/Errors.h"
#include "platform/WinText.h"

namespace ratemill::platform {

TAppendFile::TAppendFile(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the
  // end of the file, as O_APPEND does elsewhere; reading is for `EndsMidLine`.
  HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ESystemError(static_cast<int>(::GetLastError()));
  FHandle = reinterpret_cast<std::intptr_t>(file);
}

TAppendFile::~TAppendFile() { ::CloseHandle(reinterpret_cast<HANDLE>(FHandle)); }

void TAppendFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a DWORD count, so a larger view is written in capped pieces, with the loop
    // sending the rest.
    const DWORD count = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(reinterpret_cast<HANDLE>(FHandle), bytes.data(), count, &written, nullptr))
      throw ESystemError(static_cast<int>(::GetLastError()));
    bytes.remove_prefix(written);
  }
}

bool TAppendFile::EndsMidLine() const {
  const HANDLE file = reinterpret_cast<HANDLE>(FHandle);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) throw ESystemError(static_cast<int>(::GetLastError()));
  if (size.QuadPart == 0) return false;
  OVERLAPPED at{};
  // Splits the last byte's offset into the two 32-bit halves OVERLAPPED expects; a 5-byte file
  // gives Offset 4 and OffsetHigh 0. The empty-file check above keeps size - 1 from going
  // negative.
  const auto offset = static_cast<unsigned long long>(size.QuadPart - 1);
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  char last = '\n';
  DWORD read = 0;
  if (!::ReadFile(file, &last, 1, &read, &at)) throw ESystemError(static_cast<int>(::GetLastError()));
  return read == 1 && last != '\n';
}

}  // namespace ratemill::platform
