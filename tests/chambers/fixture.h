// Chambers test fixtures: forms built in code and opened as documents.
#pragma once

#include "docx_io/package.h"
#include "support/support.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::chambers::test {

// Builds WordprocessingML strings from the inside out, lines into cells, cells into rows and rows
// into a table, then writes a body to a .docx and opens it as a document. row and tbl join their
// pieces unchanged, so a caller can pass hand-written cells with links or nested tables.
inline std::unique_ptr<docx_io::Document> open_body(const std::string& body_xml,
                                                    const std::vector<std::pair<std::string, std::string>>& extra = {},
                                                    const std::string& rels = "") {
  auto path = qv::test::make_docx(qv::test::temp_dir(), "form.docx", body_xml, extra, rels);
  return std::make_unique<docx_io::Document>(path);
}

// A cell holding one paragraph per line.
inline std::string cell(const std::vector<std::string>& lines) {
  std::string s = "<w:tc>";
  for (const auto& l : lines) s += qv::test::para(l);
  return s + "</w:tc>";
}

inline std::string row(const std::vector<std::string>& cells_xml) {
  std::string s = "<w:tr>";
  for (const auto& c : cells_xml) s += c;
  return s + "</w:tr>";
}

inline std::string tbl(const std::vector<std::string>& rows_xml) {
  // The properties come ahead of the rows, as the table schema requires; type auto leaves the
  // width to the layout.
  std::string s = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
  for (const auto& r : rows_xml) s += r;
  return s + "</w:tbl>";
}

}  // namespace qv::chambers::test
