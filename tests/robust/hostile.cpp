/*
 * Shapes test XML by plain string search and insertion, with no parser involved, so the edits
 * depend on the samples' exact tag spelling.
 */
#include "hostile.h"

#include <stdexcept>

namespace qv::robust {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

std::string before_body_end(std::string doc, const std::string& xml) {
  // The search runs from the end because earlier sections keep their own sectPr inside a
  // paragraph.
  size_t at = doc.rfind("<w:sectPr");
  if (at == std::string::npos) at = doc.rfind("</w:body>");
  if (at == std::string::npos) throw std::logic_error("no body end");
  return doc.insert(at, xml);
}

std::string into_first_cell(std::string doc, const std::string& xml) {
  for (size_t at = doc.find("<w:tc>"); at != std::string::npos; at = doc.find("<w:tc>", at + 1)) {
    size_t end = doc.find("</w:tc>", at);
    if (doc.find("<w:t", at + 6) < end) return doc.insert(end, xml);
  }
  throw std::logic_error("no cell with text");
}

std::string nested_tables(int levels, const std::string& inner) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += "<w:tbl><w:tr><w:tc>";
    // A cell has to end with a paragraph, even after a nested table.
    close = "<w:p/></w:tc></w:tr></w:tbl>" + close;
  }
  return open + inner + close;
}

}  // namespace qv::robust
