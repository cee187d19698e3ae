/*
 * Builds WordprocessingML strings for content controls, tables and repeating sections, and packs a
 * finished body into a .docx that is opened as a document. The builders return plain text, so
 * larger pieces are made by passing in the results of smaller ones, up to a whole work-highlight
 * item. Control ids come from one counter shared by all builders. Tags and control values are
 * inserted as given, so the caller must escape XML characters in them.
 */
#include "forms.h"

#include "docx_io/element.h"
#include "legal500/grammar.h"
#include "support/support.h"

namespace qv::test::l500 {

namespace {
// Raised before use, so the first id is 101. It is not reset between documents, so tests should
// not expect fixed ids.
int next_id = 100;
std::string id() { return "<w:id w:val=\"" + std::to_string(++next_id) + "\"/>"; }
std::string tag_el(const std::string& tag) { return "<w:tag w:val=\"" + tag + "\"/>"; }
std::string run(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string cell(const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; }
}  // namespace

std::string ctrl(const std::string& tag, const std::string& value) {
  // The placeholder flag and the PlaceholderText style mark the prompt as no answer. A control
  // with a value gets neither.
  if (value.empty()) {
    return "<w:sdt><w:sdtPr>" + id() + tag_el(tag) +
           "<w:showingPlcHdr/></w:sdtPr><w:sdtContent><w:p><w:r><w:rPr><w:rStyle w:val=\"PlaceholderText\"/></w:rPr>"
           "<w:t>Click or tap here to enter text.</w:t></w:r></w:p></w:sdtContent></w:sdt>";
  }
  return "<w:sdt><w:sdtPr>" + id() + tag_el(tag) + "</w:sdtPr><w:sdtContent><w:p>" + run(value) +
         "</w:p></w:sdtContent></w:sdt>";
}

std::string rich_ctrl(const std::string& tag, const std::string& paragraphs) {
  return "<w:sdt><w:sdtPr>" + id() + tag_el(tag) + "</w:sdtPr><w:sdtContent>" + paragraphs + "</w:sdtContent></w:sdt>";
}

// The state is written twice and must agree: checked gives w14:val 1 and the crossed box,
// unchecked gives 0 and the empty box. The control sits inside the paragraph, so its content is a
// run.
std::string checkbox(const std::string& tag, bool checked) {
  return "<w:p><w:sdt><w:sdtPr>" + id() + tag_el(tag) + "<w14:checkbox><w14:checked w14:val=\"" +
         (checked ? "1" : "0") + "\"/></w14:checkbox></w:sdtPr><w:sdtContent>" + run(checked ? "\u2612" : "\u2610") +
         "</w:sdtContent></w:sdt></w:p>";
}

// An empty `shown` sets the placeholder flag and displays the prompt. Otherwise `shown` is written
// as given, without a check that it is one of `values`.
std::string dropdown(const std::string& tag, const std::vector<std::string>& values, const std::string& shown) {
  std::string items = "<w:listItem w:displayText=\"Choose an item.\" w:value=\"\"/>";
  for (const auto& v : values) items += "<w:listItem w:displayText=\"" + v + "\" w:value=\"" + v + "\"/>";
  std::string plc = shown.empty() ? "<w:showingPlcHdr/>" : "";
  return "<w:sdt><w:sdtPr>" + id() + tag_el(tag) + plc + "<w:dropDownList>" + items +
         "</w:dropDownList></w:sdtPr><w:sdtContent><w:p>" + run(shown.empty() ? "Choose an item." : shown) +
         "</w:p></w:sdtContent></w:sdt>";
}

std::string item(const std::string& content) {
  return "<w:sdt><w:sdtPr>" + id() + "<w15:repeatingSectionItem/></w:sdtPr><w:sdtContent>" + content +
         "</w:sdtContent></w:sdt>";
}

// Only the section carries the tag; each entry must already be wrapped by item().
std::string section(const std::string& tag, const std::vector<std::string>& items) {
  std::string s = "<w:sdt><w:sdtPr>" + id() + tag_el(tag) + "<w15:repeatingSection/></w:sdtPr><w:sdtContent>";
  for (const auto& i : items) s += i;
  return s + "</w:sdtContent></w:sdt>";
}

std::string row_section(const std::string& tag, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> items;
  // Starts at 1 so that the spacer has a cell even without rows. Otherwise it ends as the length
  // of the last row, so rows should be equally long.
  size_t width = 1;
  for (const auto& r : rows) {
    std::string tr = "<w:tr>";
    for (const auto& c : r) tr += cell(para(c));
    items.push_back(item(tr + "</w:tr>"));
    width = r.size();
  }
  // The spacer is wrapped as an item too: two data rows give a section of three items.
  std::string spacer = "<w:tr><w:trPr><w:hidden/></w:trPr>";
  for (size_t i = 0; i < width; ++i) spacer += cell(para(""));
  items.push_back(item(spacer + "</w:tr>"));
  return "<w:tbl><w:tr>" + cell(para("Header")) + "</w:tr>" + section(tag, items) + "</w:tbl>";
}

std::string matter(const std::string& kind, const MatterFixture& m) {
  // Tags come from the grammar itself, so fixtures follow any change to them.
  auto t = legal500::matter_tags(kind);
  auto ctrl_row = [](const std::string& label, const std::string& control) {
    return "<w:tr>" + cell(para(label)) + cell(control) + "</w:tr>";
  };
  std::string tbl = "<w:tbl><w:tr>" + cell(para(m.header)) + "</w:tr>" + ctrl_row("Client", ctrl(t.name, m.client)) +
                    ctrl_row("Industry", ctrl(t.industry, m.industry)) +
                    ctrl_row("Description", m.description_xml.empty() ? ctrl(t.description)
                                                                      : rich_ctrl(t.description, m.description_xml)) +
                    ctrl_row("Value", ctrl(t.value, m.value)) + ctrl_row("Cross", checkbox(t.cross, m.cross)) +
                    ctrl_row("Start", ctrl(t.start, m.start)) + ctrl_row("End", ctrl(t.end, m.end)) + "</w:tbl>";
  return item(m.lead_paragraph + tbl + row_section(t.juris, m.juris) + row_section(t.lead, m.lead) +
              row_section(t.team, m.team) + row_section(t.firms, m.firms) + para(""));
}

std::unique_ptr<docx_io::Document> open(const std::string& body_xml, const std::string& doc_rels) {
  auto path = make_docx(temp_dir(), "form.docx", body_xml, {}, doc_rels);
  return std::make_unique<docx_io::Document>(path);
}

std::vector<std::string> control_ids(const docx_io::Document& doc) {
  std::vector<std::string> ids;
  for (auto sdt : docx_io::iter_sdts(doc.root)) {
    // A control without an id is skipped, so list positions match control positions only when all
    // have one.
    if (auto i = docx_io::sdt_pr(sdt).child("w:id")) ids.push_back(i.attribute("w:val").value());
  }
  return ids;
}

}  // namespace qv::test::l500
