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
// Data rows of a composite table; a row enters when any value is non-empty.
std::vector<RowRecord> read_rows(const TableIndex& body, const std::vector<std::string>& needles, std::string_view header_label,
                                 size_t nkeys, bool contains = false, size_t skip_cols = 0,
                                 const std::vector<size_t>& rich_keys = {}, const Rels* rels = nullptr);
model::Contact read_contact(const TableIndex& body);
model::Lawyers read_b9_lawyers(const TableIndex& body, const Rels& rels);
// (press items, prose) of an other-information cell.
std::pair<std::vector<model::PressItem>, std::string> press_items(Node cell, const Rels& rels);
// Stores one matter answer by the position digit of its code.
void apply_matter(model::Matter& m, std::string_view code, std::string_view val);

}  // namespace qv::chambers
