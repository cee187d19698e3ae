// Filling a Chambers form from the canonical model (internals open to tests).
#pragma once

#include "chambers/layout.h"
#include "docx_io/package.h"
#include "docx_io/text.h"
#include "model/model.h"

#include <optional>
#include <string>
#include <vector>

namespace qv::chambers {

using docx_io::Node;

// Writes `value` into the row's first cell; an empty value or a missing row changes nothing.
void set_ans(Node row, std::string_view value);
// Rich paragraphs when there are any, else the plain text, else nothing.
void set_ans_rich(Node row, const model::Rich& rich, std::string_view plain);

// One value of a composite row: plain text, or rich paragraphs when `rich` holds some.
struct CellValue {
  size_t index;
  std::string text;
  const model::Rich* rich = nullptr;
};
using RowValues = std::vector<CellValue>;

// Which composite table to fill, and how.
struct RowsToWrite {
  std::vector<std::string> needles;   // the table holding one of these
  std::string_view header_label;      // data rows start below the header row naming this
  std::string_view label;             // names the table in the report line written when rows had to be made
  bool contains = false;              // the header cell contains the label rather than is it
  std::optional<size_t> number_col{}; // numbered 1, 2, ... down the rows
};
// Fills the data rows of a composite table, adding rows as needed.
void write_rows(Node body, const RowsToWrite& table, const std::vector<RowValues>& records,
                std::vector<std::string>& report);
void write_b9(Node body, const model::Lawyers& lawyers, std::vector<std::string>& report);
// The answer text of a matter field by its position digit.
std::string matter_value(const model::Matter& m, char pos);
// Other information as prose plus one citation line per press link; false when there are no links.
bool write_press_ans(docx_io::Document& doc, Node row, const model::Matter& m);
void write_matter_titles(Node body, bool publishable, const std::vector<model::Matter>& matters);
void write_matter_titles(const TableIndex& index, bool publishable, const std::vector<model::Matter>& matters);

}  // namespace qv::chambers
