// Small helpers over the Word layer that both table-based Legal 500 readers and the
// older-form writer need.
#pragma once

#include "docx_io/element.h"
#include "docx_io/text.h"
#include "model/model.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::legal500_old::dep {

using docx_io::Node;
using docx_io::Rels;

// Formatted copies of a cell's paragraphs; absent when the cell gives none.
model::Rich cell_rich(Node tc, const Rels& rels);

// A description split into its narrative (absent when empty) and its press-link URLs.
struct PressSplit {
  model::Rich narrative;
  std::vector<std::string> links;
};
PressSplit press_split(Node container, const Rels& rels);

// New paragraphs built in place.
Node append_paragraph(Node parent, std::string_view text);
// A paragraph holding one page-break run, inserted before `ref`.
Node insert_page_break_before(Node parent, Node ref);

}  // namespace qv::legal500_old::dep
