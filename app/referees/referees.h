// Referee spreadsheets of the two directories: recognised, read and written by their
// column headers, so layout differences between years and templates do not matter.
#pragma once

#include "xlsx_io/xlsx_io.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::referees {

// One referee: field name -> non-empty text; a field without a value is absent.
using Referee = std::map<std::string, std::string>;

// Every field, in the column order of the Chambers sheet.
extern const std::vector<std::string> ALL_FIELDS;
// The fields both directories' sheets hold.
extern const std::vector<std::string> SHARED;
// The fields only the Chambers sheet holds.
extern const std::vector<std::string> CHAMBERS_ONLY;

// The field a header text names, or nullopt.
std::optional<std::string> field_for_header(std::string_view header);

// Where the referee table starts: sheet, header row, and the field of every matched
// header cell by column (column order).
struct Header {
  std::string sheet;
  long long row = 0;
  std::vector<std::pair<long, std::string>> columns;
};

// The first sheet with a surname header cell, else the first sheet; nullopt when none.
std::optional<std::string> data_sheet(xlsx_io::Workbook& wb);
std::optional<Header> find_header(xlsx_io::Workbook& wb);
// "chambers_ref", "legal500_ref" or nullopt.
std::optional<std::string> referee_format(xlsx_io::Workbook& wb);

// The referee rows below the header, in row order.
std::vector<Referee> read(xlsx_io::Workbook& wb);
// Writes the referees into the rows directly below the header (in memory); returns
// their number, 0 when the workbook has no header. Referees the sheet already listed
// are emptied first, so none is left beside or below the new ones.
int write(xlsx_io::Workbook& wb, const std::vector<Referee>& referees);
// Labels of the fields with values that a target of `target_fmt` cannot hold.
std::vector<std::string> dropped_fields(const std::vector<Referee>& referees, const std::string& target_fmt);
// Labels of the fields with values that `target`'s header has no column for, leaving out
// the labels in `already`.
std::vector<std::string> unplaced_fields(const std::vector<Referee>& referees, const Header& target,
                                         const std::vector<std::string>& already);

// "chambers_ref", "legal500_ref" or nullopt for a spreadsheet on disk; never throws.
std::optional<std::string> referee_format_path(const std::string& path);

// How many referees a sheet on disk lists; nullopt when it is not a referee sheet.
std::optional<size_t> count_referees_path(const std::string& path);

// The referees as JSON objects, keys in the Chambers column order.
nlohmann::ordered_json to_json(const std::vector<Referee>& referees);

}  // namespace qv::referees
