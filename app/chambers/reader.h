// Reading a filled Chambers form into the canonical model (internals open to tests).
#pragma once

#include "chambers/layout.h"

#include "docx_io/text.h"
#include "model/model.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::chambers {

using docx_io::Node;
using docx_io::Rels;

// Cleaned text of the row's first cell, links rendered with their URLs.
std::string ans_text(Node row, const Rels& rels);
// Rich copy of the row's first cell; absent when there is none.
model::Rich ans_paragraphs(Node row, const Rels& rels);

struct RowRecord {
  std::vector<std::string> values;   // one per key
  std::vector<model::Rich> rich;     // one per key; set only for the rich columns
};
// Which composite table to read, and how.
struct RowsToRead {
  std::vector<std::string> needles;  // the table holding one of these
  std::string_view header_label;     // data rows start below the header row naming this
  size_t nkeys = 0;                  // values per row
  bool contains = false;             // the header cell contains the label rather than is it
  size_t skip_cols = 0;              // leading columns that hold no value
  std::vector<size_t> rich_keys{};   // keys also captured as formatted paragraphs
  const Rels* rels = nullptr;
};
// Data rows of a composite table; a row enters when any value is non-empty.
std::vector<RowRecord> read_rows(const TableIndex& body, const RowsToRead& table);
model::Contact read_contact(const TableIndex& body);
model::Lawyers read_b9_lawyers(const TableIndex& body, const Rels& rels);
// (press items, prose) of an other-information cell.
std::pair<std::vector<model::PressItem>, std::string> press_items(Node cell, const Rels& rels);
// Stores one matter answer by the position digit of its code.
void apply_matter(model::Matter& m, std::string_view code, std::string_view val);

}  // namespace qv::chambers
