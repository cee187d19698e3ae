// Small older-form fixtures built in code.
#pragma once

#include "docx_io/package.h"
#include "support/support.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// Packs body, which is raw WordprocessingML, into a docx under temp_dir() and opens it. A body
// that refers to an r:id needs the matching Relationship element passed in rels.
inline std::unique_ptr<docx_io::Document> doc_of(const std::string& body, const std::string& rels = "") {
  return std::make_unique<docx_io::Document>(make_docx(temp_dir(), "f.docx", body, {}, rels));
}

// A cell of several paragraphs.
inline std::string multi_cell(const std::vector<std::string>& paras) {
  std::string s = "<w:tc>";
  for (auto& p : paras) s += para(p);
  return s + "</w:tc>";
}

// Rows of raw cells: each row is a list of cell XML strings.
inline std::string raw_table(const std::vector<std::vector<std::string>>& rows) {
  // Cells are joined in as they are, so a cell string must be a complete w:tc element; text_cell
  // and multi_cell build such strings.
  std::string s = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
  for (auto& r : rows) {
    s += "<w:tr>";
    for (auto& c : r) s += c;
    s += "</w:tr>";
  }
  return s + "</w:tbl>";
}

// The label sits in the paragraph's own first run and the box strings become paragraphs nested
// inside its second run. The label goes in unescaped, so it must already be valid XML text.
inline std::string textbox_para(const std::string& label, const std::vector<std::string>& box) {
  std::string inner;
  for (auto& b : box) inner += para(b);
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + label +
         "</w:t></w:r><w:r><w:pict><v:rect><v:textbox><w:txbxContent>" + inner +
         "</w:txbxContent></v:textbox></v:rect></w:pict></w:r></w:p>";
}

// A matter block in the older form's layout; empty vectors give one blank row.
struct MatterRows {
  std::string header = "Publishable matter";
  std::string client, industry, summary, value, cross = "Was it cross-border?";
  // Two empty entries give two blank jurisdiction rows, room for a writer to fill or trim.
  std::vector<std::string> juris{"", ""};
  std::vector<std::vector<std::string>> lead, team, firms;
  std::string start, end;
  bool with_value = true;
  std::string summary_cell;  // raw w:tc replacing the summary answer when set
};

inline std::string text_cell(const std::string& t) { return "<w:tc>" + para(t) + "</w:tc>"; }

// Builds plain text rows first and turns them into cells at the end. Labels stand in rows of their
// own above their answers, except "Deal value", which shares a row with its answer.
inline std::string matter_table(const MatterRows& m) {
  std::vector<std::vector<std::string>> rows = {{m.header},
                                                {"Name of client", "Industry sector"},
                                                {m.client, m.industry},
                                                {"Matter summary"},
                                                {m.summary}};
  // This optional row comes after index 4, so leaving it out does not move the summary answer that
  // the final loop finds by position.
  if (m.with_value) rows.push_back({"Deal value", m.value});
  rows.push_back({m.cross});
  rows.push_back({"Jurisdictions involved"});
  for (auto& j : m.juris) rows.push_back({j});
  auto section = [&](const std::string& label, const std::vector<std::string>& cols,
                     const std::vector<std::vector<std::string>>& data) {
    rows.push_back({label});
    rows.push_back(cols);
    // An empty section still gets one blank three-cell row below its column names.
    if (data.empty()) rows.push_back({"", "", ""});
    for (auto& d : data) rows.push_back(d);
  };
  section("Lead partner", {"Name", "Office", "Practice area"}, m.lead);
  section("Other key team members", {"Name", "Office", "Practice area"}, m.team);
  section("Other firms advising", {"Firm name", "Role details", "Advising"}, m.firms);
  rows.push_back({"Start date", "End date"});
  rows.push_back({m.start, m.end});
  std::vector<std::vector<std::string>> raw;
  for (size_t i = 0; i < rows.size(); ++i) {
    raw.emplace_back();
    // Row 4 is the summary answer: header 0, column labels 1, client and industry 2, "Matter
    // summary" 3.
    for (auto& c : rows[i]) raw.back().push_back(i == 4 && !m.summary_cell.empty() ? m.summary_cell : text_cell(c));
  }
  return raw_table(raw);
}

// Rows come out as heading 0, column names 1, answers 2, then the supporting label 3 and its text
// 4. Writer tests index the answers and the supporting text by these positions.
inline std::string lawyer_table(const std::string& heading, const std::vector<std::string>& answers,
                                const std::string& supporting, bool with_support_row = true) {
  std::vector<std::vector<std::string>> rows = {{heading}, {"Name", "Location", "Ranked?"}, answers};
  if (with_support_row) {
    rows.push_back({"Supporting information"});
    rows.push_back({supporting});
  }
  return table(rows);
}

}  // namespace qv::test
