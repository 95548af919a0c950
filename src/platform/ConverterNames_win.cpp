#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/ConverterNames.h"
#include "platform/Errors.h"
#include "platform/WinText.h"

namespace ratemill::platform {
namespace {

// The ANSI code page of programs without a code page of their own: the
// converter's. Ratemill's manifest makes its own `GetACP` answer UTF-8, so
// the system's setting is read where the system keeps it; the system
// locale's default page answers when that cannot be read.
UINT SystemAnsiCodePage() {
  wchar_t value[16] = {};
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP", RRF_RT_REG_SZ,
                     nullptr, value, &size) == ERROR_SUCCESS) {
    const UINT codePage = static_cast<UINT>(std::wcstoul(value, nullptr, 10));
    if (codePage != 0) return codePage;
  }
  DWORD number = 0;
  if (::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&number), sizeof number / sizeof(wchar_t)) > 0 &&
      number != 0)
    return number;
  return ::GetACP();
}

}  // namespace

// The converter's C library turns its wide command line into narrow `argv`
// with the ANSI code page, approximating what the page lacks ("ü" may become
// "u" on some pages, "日" becomes "?"). A name survives only when no
// character needs the default character or a best-fit approximation.
bool CodePageHolds(const std::string& path) {
  if (path.empty()) return true;
  // The setting changes only with a restart of the system; a run asks for
  // every source and output.
  static const UINT codePage = SystemAnsiCodePage();
  // The UTF-8 code page holds every character, but the system refuses the
  // "used default" flag for it.
  if (codePage == CP_UTF8) return true;
  const std::wstring wide = Utf8ToWide(path);
  BOOL usedDefault = FALSE;
  const int length = ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &usedDefault);
  return length > 0 && !usedDefault;
}

std::string ShortNameHeldByCodePage(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  const DWORD size = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::vector<wchar_t> buffer(size);
  const DWORD length = ::GetShortPathNameW(wide.c_str(), buffer.data(), size);
  if (length == 0 || length >= size) return {};
  const std::string shortName = WideToUtf8(std::wstring(buffer.data(), length));
  return CodePageHolds(shortName) ? shortName : std::string();
}

void MakeStandIn(const std::string& target, const std::string& standIn) {
  const std::wstring from = Utf8ToWide(target);
  const std::wstring to = Utf8ToWide(standIn);
  // A hard link costs nothing and is the same file; across volumes (or on a
  // file system without links) only a copy can stand in.
  if (::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) return;
  if (::CopyFileW(from.c_str(), to.c_str(), TRUE)) {
    // Hidden like the temporary output beside it. Only a copy: a link shares
    // its attributes with the user's source.
    ::SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_HIDDEN);
    return;
  }
  const DWORD error = ::GetLastError();
  ::DeleteFileW(to.c_str());
  throw ESystemError(static_cast<int>(error));
}

}  // namespace ratemill::platform
