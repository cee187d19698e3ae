/*
 * Turns Word cells into optional rich text and adds paragraphs to a tree; empty results become an
 * absent value, so callers test one state.
 */
#include "legal500_old/deps.h"

#include "docx_io/rich.h"

namespace qv::legal500_old::dep {

model::Rich cell_rich(Node tc, const Rels& rels) {
  if (!tc) return std::nullopt;
  auto rich = docx_io::cell_paragraphs(tc, rels);
  if (rich.empty()) return std::nullopt;
  return rich;
}

PressSplit press_split(Node container, const Rels& rels) {
  auto split = docx_io::extract_press_links(container, rels);
  PressSplit out;
  if (!split.narrative.empty()) out.narrative = std::move(split.narrative);
  out.links = std::move(split.links);
  return out;
}

Node append_paragraph(Node parent, std::string_view text) {
  // The paragraph is built as a temporary, so the parent receives a copy and the caller gets that
  // copy.
  return parent.append_copy(docx_io::make_paragraph(text).node());
}

Node insert_page_break_before(Node parent, Node ref) {
  Node p = parent.insert_child_before("w:p", ref);
  p.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
  return p;
}

}  // namespace qv::legal500_old::dep
