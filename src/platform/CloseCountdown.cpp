/*
 * Fixes a deadline at construction from the injected clock and reports the whole seconds left,
 * rounded up and never below zero.
 */
#include "platform/CloseCountdown.h"

#include <utility>

namespace ratemill::platform {

TCloseCountdown::TCloseCountdown(TClock clock, std::chrono::seconds length)
    : FClock(std::move(clock)), FDeadline(FClock() + length) {}

int TCloseCountdown::SecondsLeft() const {
  const auto left = FDeadline - FClock();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // For example, 1.2 s left reports 2.
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

}  // namespace ratemill::platform
