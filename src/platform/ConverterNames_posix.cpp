#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/ConverterNames.h"
#include "platform/Errors.h"

namespace ratemill::platform {

// A converter's argv holds the path's bytes as they are: every name reaches it.
bool CodePageHolds(const std::string&) { return true; }

std::string ShortNameHeldByCodePage(const std::string&) { return {}; }

void MakeStandIn(const std::string& target, const std::string& standIn) {
  std::error_code error;
  std::filesystem::create_hard_link(target, standIn, error);
  if (!error) return;
  std::filesystem::copy_file(target, standIn, error);
  if (!error) return;
  std::filesystem::remove(standIn);
  throw ESystemError(error.value() != 0 ? error.value() : EIO);
}

}  // namespace ratemill::platform
