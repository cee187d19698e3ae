// Referee spreadsheets of the two directories.
#pragma once

#include <optional>
#include <string>

namespace qv::referees {

// "chambers_ref", "legal500_ref" or nullopt for a spreadsheet on disk; never throws.
std::optional<std::string> referee_format_path(const std::string& path);

}  // namespace qv::referees
