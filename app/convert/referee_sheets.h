// Referee spreadsheets converted one into another by column headers, and opened as a
// conversion opens its source.
#pragma once

#include "convert/errors.h"
#include "convert/report.h"
#include "referees/referees.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::convert {

// Opens a referee sheet as a conversion opens its source and reads it: its format and
// its referees. Throws ConvertError with the conversion's messages.
std::pair<std::string, std::vector<referees::Referee>> read_referees(const std::string& path);

// Converts one referee sheet into another by column headers. Throws ConvertError for a
// refusal; a failure to save propagates as opc::SaveError.
ReportRecord convert_referees(const std::string& source_path, const std::string& target_path,
                              const std::string& output_path);

}  // namespace qv::convert
