// How a Chambers form is laid out: field codes at the start of heading cells with the
// answer in the row below, matter blocks under "Publishable Matter N" headings, and
// composite tables found by a needle in their first cell. Nothing here changes a document.
#pragma once

#include "docx_io/element.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::chambers {

using docx_io::Node;

// Composite fields: a small table each, never a simple field.
extern const std::vector<std::string> SPECIAL;
extern const std::vector<std::string> HEADS_NEEDLE;
inline constexpr const char* HIRES_NEEDLE = "Hires / Departures";
inline constexpr const char* LAWYERS_NEEDLE = "Information regarding Ranked";
inline constexpr const char* CONTACT_NEEDLE = "A4 Contact";
// (code, label) in report order.
extern const std::vector<std::pair<std::string, std::string>> COVERAGE_LABELS;

bool is_special(std::string_view code);
// D1-D9 / E1-E9.
bool is_matter_code(std::string_view code);

enum class Section { Pub, Conf };

struct FieldEntry {
  std::string code;
  Node answer;   // the row below the heading; null when there is none
  Node heading;  // the row carrying the code
  Section section = Section::Pub;
};

// Label key -> codes seen with that label, in order of first appearance.
using LabelMap = std::map<std::string, std::vector<std::string>>;

struct MatterHeading {
  Section section = Section::Pub;
  std::string number;
  std::string title;  // raw rest of the heading, untrimmed of punctuation
};

// Plain text of the row's first cell; "" when the row has no cell.
std::string first_cell_text(Node row);
// The field code at the start of a first-cell text.
std::optional<std::string> field_code(std::string_view text);
// A matter heading in a first-cell text (newlines count as spaces).
std::optional<MatterHeading> matter_heading(std::string_view text);
std::string label_key(std::string_view label);

// Every table of a body in document order with its rows and their first-cell texts, read
// once for the many lookups of one pass. It describes the tree as it was when made.
struct TableIndex {
  struct Table {
    Node tbl;
    std::vector<Node> rows;
    std::vector<std::string> first;  // first-cell text of each row
    std::vector<std::optional<MatterHeading>> heading;  // the matter heading each row is, if any
  };
  std::vector<Table> tables;
  // Implicit, so that a body serves wherever an index is taken.
  TableIndex(Node body);  // NOLINT(google-explicit-constructor)
};

// First table (depth-first, document order) whose first row's first cell contains a needle.
Node find_table(Node body, const std::vector<std::string>& needles);
Node find_table(const TableIndex& index, const std::vector<std::string>& needles);
// Index of the first data row below the header row; the row count when the header is last.
std::optional<size_t> data_start_index(const std::vector<Node>& rows, std::string_view label, bool contains = false);
LabelMap learn_field_codes(Node body);
LabelMap learn_field_codes(const TableIndex& index);
// Repairs "E Lead lawyer" from "E5 Lead lawyer" elsewhere in the same document.
std::optional<std::string> recover_code(std::string_view text, const LabelMap& known);
std::vector<FieldEntry> walk_simple_fields(Node body);
std::vector<FieldEntry> walk_simple_fields(const TableIndex& index);
// (number, title) of the section's matter headings; the title trimmed of separators.
std::vector<std::pair<std::string, std::string>> matter_headings(Node body, bool publishable);
std::vector<std::pair<std::string, std::string>> matter_headings(const TableIndex& index, bool publishable);
// (found, missing) coverage labels, in table order.
std::pair<std::vector<std::string>, std::vector<std::string>> coverage(Node body);

}  // namespace qv::chambers
