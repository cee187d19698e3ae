// Small pieces of a current-form Legal 500 document, built in code.
#pragma once

#include "docx_io/package.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test::l500 {

// Plain-text control in its own paragraph; an empty value shows the placeholder.
std::string ctrl(const std::string& tag, const std::string& value = "");
// Rich-text control holding the given paragraphs (raw w:p XML).
std::string rich_ctrl(const std::string& tag, const std::string& paragraphs);
std::string checkbox(const std::string& tag, bool checked);
std::string dropdown(const std::string& tag, const std::vector<std::string>& values, const std::string& shown);
// Repeating section item around `content`.
std::string item(const std::string& content);
std::string section(const std::string& tag, const std::vector<std::string>& items);
// A table whose rows are the items of a repeating section, then a hidden spacer row.
std::string row_section(const std::string& tag, const std::vector<std::vector<std::string>>& rows);
// A work-highlight item: header table (header text plus the controls), then the nested sections.
struct MatterFixture {
  std::string header = "Publishable matter 1";
  std::string client, industry, description_xml, value, start, end;
  bool cross = false;
  std::vector<std::vector<std::string>> juris{{""}}, lead{{"", "", ""}}, team{{"", "", ""}}, firms{{"", "", ""}};
  std::string lead_paragraph;  // raw XML placed before the header table, when set
};
std::string matter(const std::string& kind, const MatterFixture& m);

std::unique_ptr<docx_io::Document> open(const std::string& body_xml, const std::string& doc_rels = "");

// The w:id value of every content control, in document order.
std::vector<std::string> control_ids(const docx_io::Document& doc);

}  // namespace qv::test::l500
