#include "referees/referees.h"

#include "convert/errors.h"

namespace qv::referees {

// Stand-ins until the referee-sheet module lands.
std::optional<std::string> referee_format_path(const std::string&) { return std::nullopt; }

convert::ReportRecord convert_referees(const std::string&, const std::string&, const std::string&) {
  throw convert::ConvertError("Referee spreadsheets are not supported yet.");
}

}  // namespace qv::referees
