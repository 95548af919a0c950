#include <windows.h>

#include "platform/AppendFile.h"
#include "platform/Errors.h"
#include "platform/WinText.h"

namespace ratemill::platform {

TAppendFile::TAppendFile(const std::string& path) {
  // FILE_APPEND_DATA alone makes every write land at the end of the file,
  // as O_APPEND does elsewhere.
  HANDLE file = ::CreateFileW(Utf8ToWide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw ESystemError(static_cast<int>(::GetLastError()));
  handle_ = reinterpret_cast<std::intptr_t>(file);
}

TAppendFile::~TAppendFile() { ::CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

void TAppendFile::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD count = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    if (!::WriteFile(reinterpret_cast<HANDLE>(handle_), bytes.data(), count, &written, nullptr))
      throw ESystemError(static_cast<int>(::GetLastError()));
    bytes.remove_prefix(written);
  }
}

}  // namespace ratemill::platform
