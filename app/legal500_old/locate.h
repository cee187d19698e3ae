// Where the older form keeps each answer. Reader and writer share these, so both find
// the same cells.
#pragma once

#include "docx_io/element.h"
#include "docx_io/package.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::legal500_old {

using docx_io::Node;

std::string ptext(Node p);
// Direct paragraph and table children of the body, in order.
std::vector<Node> ordered(const docx_io::Document& doc);
// Every table in the body at any depth, in document order.
std::vector<Node> all_tables(const docx_io::Document& doc);
std::vector<Node> rows(Node table);
std::vector<Node> cells(Node row);
std::string first_cell_text(Node table);
Node cell(Node table, size_t row, size_t cell);
// The text is the older form's own wording (a label, placeholder or column header).
bool is_wording(const std::string& text);
// A cleaned answer, or "" for the form's own wording.
std::string answer(const std::string& raw);
// Cleaned answer in a cell; "" when it is missing or holds the form's wording.
std::string get(Node table, size_t row, size_t cell);

Node table_after_label(const docx_io::Document& doc, const std::string& label);
Node para_with(const docx_io::Document& doc, const std::string& label);
// Every table with its first cell's text, taken once for lookups between which no table
// is added or removed.
class TableHeads {
 public:
  explicit TableHeads(const docx_io::Document& doc);
  // The blocks whose first cell starts with `prefix` (any case).
  std::vector<Node> starting(const std::string& prefix) const;
  // The first table whose first cell contains `needle` (any case); null when none.
  Node first_containing(const std::string& needle) const;

 private:
  std::vector<std::pair<Node, std::string>> heads_;  // lower-cased, trimmed
};
std::vector<Node> tables_starting(const docx_io::Document& doc, const std::string& prefix);
// (first content control of the document, the "type in this box" paragraph)
std::pair<Node, Node> practice_target(const docx_io::Document& doc);

std::string norm(const std::string& text);
// The first-cell text of each row of a table, normalised once for finding its label rows.
// Taken again after rows are added or removed.
class RowLabels {
 public:
  explicit RowLabels(Node table);
  // Index of the label row (the shortest matching first cell); -1 when none.
  int find(const std::string& label) const;
  int find_any(const std::vector<std::string>& labels) const;
  // The label row of a matter field (a key of matter_fields()).
  int matter_row(const std::string& key) const;

 private:
  std::vector<std::string> norm_;
};
int mrow(Node table, const std::string& key);
std::string get_textbox(Node p);

// Matter-field keys and their label variants, tried in order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& matter_fields();

}  // namespace qv::legal500_old
