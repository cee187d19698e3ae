#pragma once
// The local date, one way on every platform.
#include <ctime>
#include <optional>

namespace qv::clock {

// The local calendar time now; nothing when the system cannot tell.
std::optional<std::tm> local_now();

}  // namespace qv::clock
