/*
 * Places new child elements where the schema wants them inside a parent. A table lists child names
 * in order for each parent name; an insertion finds the new name in its parent's list, then scans
 * the children already in the tree for the last one listed earlier. Fetching a child returns an
 * existing one first and inserts only when there is none. The position is worked out afresh from
 * the tree on each call, so callers may insert in any order.
 */
#include "docx_io/child_order.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::docx_io {

namespace {

// Each parent's children that the writers insert, with the ones before and after them,
// in the order Word's schema gives them.
const std::map<std::string_view, std::vector<std::string_view>>& child_order() {
  static const std::map<std::string_view, std::vector<std::string_view>> order = {
      {"w:p", {"w:pPr"}},
      {"w:r", {"w:rPr"}},
      {"w:tbl", {"w:tblPr", "w:tblGrid"}},
      {"w:pPr",
       {"w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
        "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
        "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
        "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
        "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle",
        "w:rPr", "w:sectPr", "w:pPrChange"}},
      {"w:rPr",
       {"w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
        "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
        "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
        "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
        "w:specVanish", "w:oMath", "w:rPrChange"}},
      {"w:tblPr",
       {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual", "w:tblStyleRowBandSize", "w:tblStyleColBandSize",
        "w:tblW", "w:jc", "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout", "w:tblCellMar",
        "w:tblLook", "w:tblCaption", "w:tblDescription", "w:tblPrChange"}},
      {"w14:checkbox", {"w14:checked", "w14:checkedState", "w14:uncheckedState"}},
  };
  return order;
}

}  // namespace

Node insert_in_order(Node parent, const char* name) {
  const auto& table = child_order();
  auto seq = table.find(parent.name());
  if (seq == table.end()) throw std::logic_error(std::string("no child order for ") + parent.name());
  // Names listed before `at` go ahead of the new child. With w:pStyle, w:spacing and w:rPr
  // present, a new w:jc lands after w:spacing; for w:pPr in w:p, `at` is the start of the list, so
  // nothing is ahead.
  auto at = std::find(seq->second.begin(), seq->second.end(), std::string_view(name));
  if (at == seq->second.end()) throw std::logic_error(std::string(name) + " has no place in " + parent.name());
  // Children before `name` in the order; an unlisted child (an extension) never counts.
  auto ahead = [&](Node c) { return std::find(seq->second.begin(), at, std::string_view(c.name())) != at; };
  Node last_ahead;
  // Scans to the end instead of stopping at the first later name, so children already standing out
  // of order are still counted.
  for (Node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && ahead(c)) last_ahead = c;
  return last_ahead ? parent.insert_child_after(name, last_ahead) : parent.prepend_child(name);
}

Node ensure_child(Node parent, const char* name) {
  // A null parent has an empty name, which the table lacks, so it throws rather than giving back a
  // null node.
  Node c = parent.child(name);
  return c ? c : insert_in_order(parent, name);
}

}  // namespace qv::docx_io
