// Referee spreadsheets of the two directories.
#pragma once

#include "convert/report.h"

#include <optional>
#include <string>

namespace qv::referees {

// "chambers_ref", "legal500_ref" or nullopt for a spreadsheet on disk; never throws.
std::optional<std::string> referee_format_path(const std::string& path);

// Converts one referee sheet into another by column headers. Throws convert::ConvertError.
convert::ReportRecord convert_referees(const std::string& source_path, const std::string& target_path,
                                       const std::string& output_path);

}  // namespace qv::referees
