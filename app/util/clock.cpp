/*
 * Reads the clock and splits it into local calendar fields; failure of either step yields nullopt.
 */
#include "util/clock.h"

namespace qv::clock {

std::optional<std::tm> local_now() {
  std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return std::nullopt;
  std::tm tm{};
#ifdef _WIN32
  // Zero means success here; localtime_r returns null on failure.
  if (localtime_s(&tm, &now) != 0) return std::nullopt;
#else
  if (!localtime_r(&now, &tm)) return std::nullopt;
#endif
  return tm;
}

}  // namespace qv::clock
