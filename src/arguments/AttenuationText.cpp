/*
 * Checks whether a text has the shape of a signed decimal number by trimming blanks, dropping one
 * sign and scanning the rest once.
 */
#include "arguments/AttenuationText.h"

namespace ratemill {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsAttenuationNumber(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);

  bool digits = false;
  bool point = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A lone point or sign, such as "." or "-", has no digit and is refused; ".5" passes.
  return digits;
}

}  // namespace ratemill
