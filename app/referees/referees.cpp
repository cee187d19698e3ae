#include "referees/referees.h"

namespace qv::referees {

// Recognition lands with the referee-sheet reader.
std::optional<std::string> referee_format_path(const std::string&) { return std::nullopt; }

}  // namespace qv::referees
