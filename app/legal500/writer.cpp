// Writes the canonical model into a blank current-form Legal 500 submission.
#include "legal500/grammar.h"
#include "legal500/legal500.h"

#include "docx_io/child_order.h"
#include "docx_io/element.h"
#include "docx_io/format.h"
#include "docx_io/repsec.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "util/text.h"

#include <map>
#include <optional>

namespace qv::legal500 {

using docx_io::Node;

namespace {

using Splitter = std::array<std::string, 3> (*)(std::string_view);
using Record = std::vector<std::string>;

constexpr const char* kLinkLabel = "Additional information: ";

// An empty value leaves the control as the template has it, and a control that is not found is
// skipped without a report. This form searches the tree on every call.
void set_in(Node scope, const std::string& tag, const std::string& value) {
  if (value.empty()) return;
  if (auto c = docx_io::find_sdt_by_tag(scope, tag)) docx_io::set_sdt_text(c, value);
}

void set_in(const docx_io::SdtIndex& scope, const std::string& tag, const std::string& value) {
  if (value.empty()) return;
  if (auto c = scope.first(tag)) docx_io::set_sdt_text(c, value);
}

// Rich content wins when there is some and the control exists; otherwise the plain text is
// written, under set_in's rule that an empty value changes nothing.
void set_rich(Node root, const char* tag, const model::Rich& rich, const std::string& plain) {
  auto c = docx_io::find_sdt_by_tag(root, tag);
  if (model::has_rich(rich) && c) {
    docx_io::set_sdt_rich(c, rich);
  } else {
    set_in(root, tag, plain);
  }
}

// The section holds exactly one item per record (one when there are none); empty values
// leave the template's cell as it was.
void write_table(Node root, const char* tag, const std::vector<Record>& records) {
  auto section = docx_io::find_repsec_by_tag(root, tag);
  if (!section) return;
  auto items = docx_io::ensure_repsec_count(section, records.size());
  for (size_t i = 0; i < records.size() && i < items.size(); ++i) {
    auto row = first_row(items[i]);
    if (!row) continue;
    auto cells = docx_io::row_cells(row);
    for (size_t k = 0; k < records[i].size() && k < cells.size(); ++k) {
      if (!records[i][k].empty()) docx_io::set_cell_text(cells[k], records[i][k]);
    }
  }
}

// Unlike the table sections, every cell of a nested row is written, so unused cells are emptied.
void write_nested_list(Node section, const std::vector<std::string>& values, Splitter splitter,
                       const char* empty_fill) {
  if (!section) return;
  std::vector<std::string> kept;
  for (const auto& v : values) {
    if (!v.empty()) kept.push_back(v);
  }
  // Blank values were dropped above, so a list of blanks counts as empty and gets the fill, if
  // there is one. With no fill the list stays empty and the one remaining item is blanked by the
  // loop below.
  if (kept.empty() && empty_fill) kept.push_back(empty_fill);
  auto items = docx_io::ensure_repsec_count(section, kept.size());
  for (size_t i = 0; i < items.size(); ++i) {
    auto row = first_row(items[i]);
    if (!row) continue;
    const std::string value = i < kept.size() ? kept[i] : "";
    std::vector<std::string> columns;
    // The splitter turns one entry into three columns; without one, as for jurisdictions, the
    // whole entry goes into the first cell and the others are cleared.
    if (splitter && !value.empty()) {
      auto parts = splitter(value);
      columns.assign(parts.begin(), parts.end());
    } else {
      columns = {value};
    }
    auto cells = docx_io::row_cells(row);
    for (size_t k = 0; k < cells.size(); ++k) docx_io::set_cell_text(cells[k], k < columns.size() ? columns[k] : "");
  }
}

Node first_element(Node n) {
  for (auto c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element) return c;
  }
  return {};
}

// Looks for both forms a break can take, the paragraph property and a page-type w:br.
// page_break_in_item adds one or the other at the front of the item, so a second call on the same
// item finds the first break and adds none.
bool has_page_break(Node p) {
  if (p.child("w:pPr").child("w:pageBreakBefore")) return true;
  for (auto br : docx_io::iter(p, "w:br")) {
    if (std::string_view(br.attribute("w:type").value()) == "page") return true;
  }
  return false;
}

// The break goes inside the item, so nothing ever stands between two items of the section.
void page_break_in_item(Node item) {
  auto content = docx_io::sdt_content(item);
  auto first = first_element(content);
  if (!first) return;
  // A leading paragraph takes the break as a property, placed by insert_in_order because the
  // children of w:pPr have a fixed order in the schema.
  if (docx_io::is(first, "w:p")) {
    if (has_page_break(first)) return;
    docx_io::insert_in_order(docx_io::ensure_child(first, "w:pPr"), "w:pageBreakBefore");
    return;
  }
  // An item that opens with something else, such as a table, cannot carry the property, so a
  // paragraph holding just the break is put in front of it.
  auto p = content.insert_child_before("w:p", first);
  p.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
}

// A matter with neither title nor content leaves the header alone, while one with content but no
// title still gets its number. The label is read from the cell's own text before the cell is
// overwritten, so the form's wording carries over.
void set_matter_title(Node item, const std::string& raw_title, const std::string& number, bool has_content) {
  auto title = text::trim(raw_title);
  if (title.empty() && !has_content) return;
  auto cell = matter_header_cell(item);
  if (!cell) return;
  auto label = matter_header_label(docx_io::cell_text(cell));
  docx_io::set_cell_text(cell, format_matter_header(label, number, title));
}

// Adds one paragraph per link at the end of the control's content. has_narrative affects only the
// label: with two links and has_narrative false, the first starts with the label and the second
// does not.
void append_matter_links(docx_io::Document& doc, Node control,
                         const std::vector<std::pair<std::string, std::string>>& links, bool has_narrative) {
  if (links.empty()) return;
  auto content = docx_io::sdt_content(control);
  if (!control || !content) return;
  auto body = docx_io::content_body(content);
  // Links added under a still-showing placeholder would be read, and replaced by Word, as that placeholder.
  if (docx_io::is_placeholder_shown(control)) {
    docx_io::sdt_pr(control).remove_child("w:showingPlcHdr");
    for (auto p : docx_io::children(body, "w:p")) body.remove_child(p);
  }
  for (size_t i = 0; i < links.size(); ++i) {
    const auto& [display, url] = links[i];
    auto rid = doc.add_hyperlink(url);
    auto p = docx_io::make_hyperlink_paragraph(rid, display.empty() ? url : display,
                                               i == 0 && !has_narrative ? kLinkLabel : "");
    body.append_copy(p.node());
  }
  // Runs after the links are appended so that they get the active font too.
  docx_io::apply_active_font(body);
}

// With no matters the section stays as the template has it. Matters after the first start on a new
// page, and break_first extends that to the first one, which sets the confidential list off from
// what stands before it.
void write_matters(docx_io::Document& doc, const char* kind, const std::vector<model::Matter>& matters,
                   bool break_first) {
  if (matters.empty()) return;
  const auto t = matter_tags(kind);
  auto section = docx_io::find_repsec_by_inner_tag(doc.root, t.name);
  if (!section) return;
  // Grown before anything is written, so every clone starts blank.
  auto items = docx_io::ensure_min_repsec_items(section, matters.size());
  for (size_t i = 0; i < matters.size() && i < items.size(); ++i) {
    const auto& m = matters[i];
    auto item = items[i];
    // The item's controls as cloned, found in one walk: what is written into one control
    // (a pasted description, a grown list) never moves where the next value goes.
    const docx_io::SdtIndex controls(item);
    if (i > 0 || break_first) page_break_in_item(item);
    // A matter without its own number takes its place in the list, counted from 1, so the second
    // one becomes "2".
    auto number = text::trim(m.number);
    if (number.empty()) number = std::to_string(i + 1);
    set_matter_title(item, m.title, number, model::matter_has_content(m));
    set_in(controls, t.name, m.client_name);
    set_in(controls, t.industry, m.industry);
    auto desc = controls.first(t.description);
    if (model::has_rich(m.description_rich) && desc) {
      docx_io::set_sdt_rich(desc, m.description_rich);
    } else {
      set_in(controls, t.description, m.description);
    }
    append_matter_links(doc, desc, m.other_info_links, !text::trim(m.other_info).empty());
    set_in(controls, t.value, m.value);
    set_in(controls, t.start, m.start_date);
    set_in(controls, t.end, m.end_date);
    // Only a ticked answer is written; false leaves the box in its template state.
    if (m.cross_border) {
      if (auto box = controls.first(t.cross)) docx_io::set_checkbox(box, true);
    }
    // The free text wins over the list, and either way one entry is written: "France" and "Spain"
    // share one row as "France, Spain", and read_matters gives them back as a single entry. When
    // both sources are blank the row shows "N/A".
    auto juris = strip_cross_marker(text::trim(m.cross_border_text));
    if (juris.empty()) juris = text::join(m.jurisdictions, ", ");
    // Searches only this matter's controls, because each matter uses the same list tags.
    auto section = [&](const std::string& tag) { return docx_io::find_repsec_by_tag(controls, tag); };
    write_nested_list(section(t.juris), juris.empty() ? std::vector<std::string>{} : std::vector<std::string>{juris},
                      nullptr, "N/A");
    write_nested_list(section(t.lead), m.lead_lawyer, split_person, nullptr);
    write_nested_list(section(t.team), m.other_team, split_person, nullptr);
    write_nested_list(section(t.firms), m.other_firms, split_firm, "N/A");
  }
}

// Uses the same field names and the same first-tag-wins choice as person_read, so a value is read
// back from the control it was written to. Blank values and fields without a control are skipped;
// supporting is still written when it has rich content but no plain text.
void person_write(Node scope, const SlotMap& slot, const model::Person& person) {
  for (const auto& f : slot) {
    const std::string* value = nullptr;
    if (f.field == "name") value = &person.name;
    else if (f.field == "location") value = &person.location;
    else if (f.field == "ranked_prev") value = &person.ranked_prev;
    else if (f.field == "supporting") value = &person.supporting;
    if (!value) continue;
    const bool rich = f.field == "supporting" && model::has_rich(person.supporting_rich);
    if (value->empty() && !rich) continue;
    Node control;
    for (const auto& tag : f.tags) {
      if ((control = docx_io::find_sdt_by_tag(scope, tag))) break;
    }
    if (!control) continue;
    if (rich) {
      docx_io::set_sdt_rich(control, person.supporting_rich);
    } else {
      docx_io::set_sdt_text(control, *value);
    }
  }
}

// People fill the fixed slots in order and the rest go to the repeating section. With, say, three
// fixed slots and five people, i stops at 3, the section is asked for at least two items, and
// people 3 and 4, counted from 0, go into items 0 and 1.
void write_group(Node root, const std::vector<SlotMap>& fixed, const SlotMap& repeat, const char* inner,
                 const std::vector<model::Person>& people) {
  if (people.empty()) return;
  size_t i = 0;
  for (; i < people.size() && i < fixed.size(); ++i) person_write(root, fixed[i], people[i]);
  if (i == people.size()) return;
  auto section = docx_io::find_repsec_by_inner_tag(root, inner);
  if (!section) return;
  auto items = docx_io::ensure_min_repsec_items(section, people.size() - i);
  for (size_t j = 0; i + j < people.size() && j < items.size(); ++j) person_write(items[j], repeat, people[i + j]);
}

// Lower-cased entry -> the entry as the list spells it; a later duplicate wins.
void write_practice_area(Node root, const model::Firm& firm, std::vector<std::string>& report) {
  const auto& area = firm.practice_area;
  if (area.empty()) return;
  auto control = docx_io::find_sdt_by_tag(root, TAG_PRACTICE_DROPDOWN);
  std::map<std::string, std::string> lookup;
  for (const auto& v : docx_io::dropdown_values(control)) {
    if (!v) continue;
    auto key = text::lower(text::trim(*v));
    if (!key.empty()) lookup[key] = *v;
  }
  // Tried in this order, so an entry for the firm's country is preferred to a bare one. For
  // "France" and "Tax" these are "France - Tax", the same with an en dash, and "Tax".
  std::vector<std::string> candidates;
  if (!firm.jurisdiction.empty()) {
    candidates.push_back(firm.jurisdiction + " - " + area);
    candidates.push_back(firm.jurisdiction + " \u2013 " + area);
  }
  candidates.push_back(area);
  for (const auto& c : candidates) {
    auto it = lookup.find(text::lower(text::trim(c)));
    if (control && it != lookup.end()) {
      docx_io::set_dropdown(control, it->second);
      return;
    }
  }
  // Reached only when no candidate matched or the drop-down is missing; a match returns above
  // without touching the free-text box.
  set_in(root, TAG_PRACTICE_TEXT, area);
  auto hint = firm.jurisdiction.empty() ? area : firm.jurisdiction + " - " + area;
  report.push_back("Practice area \u201C" + hint +
                   "\u201D does not match the Legal 500 list \u2014 written to the free-text box; pick an item from "
                   "the list manually.");
}

}  // namespace

void write_lawyers(Node root, const model::Lawyers& l) {
  write_group(root, LEADING_FIXED, LEADING_REPEAT, LEADING_INNER, l.leading_individuals);
  write_group(root, NEXTGEN_FIXED, NEXTGEN_REPEAT, NEXTGEN_INNER, l.next_gen);
  write_group(root, RISING_FIXED, RISING_REPEAT, RISING_INNER, l.rising_stars);
}

void write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report) {
  // Cleared on every exit, a failure included.
  docx_io::ActiveFontScope font("Calibri");
  Node root = doc.root;

  set_in(root, TAG_FIRM_NAME, m.firm.name);
  set_in(root, TAG_COUNTRY, m.firm.jurisdiction);
  write_practice_area(root, m.firm, report);

  const auto& c = m.firm.contact;
  // Stays empty unless one of the four fields is filled. write_table then gets no record and
  // leaves the one remaining row as the template has it.
  std::vector<Record> contact;
  if (!c.name.empty() || !c.job.empty() || !c.email.empty() || !c.phone.empty())
    contact.push_back({c.name, c.job, c.email, c.phone});
  write_table(root, TAG_CONTACT, contact);

  const auto& d = m.department;
  set_in(root, TAG_TEAM_NAME, d.name);
  set_in(root, TAG_NUM_PARTNERS, d.num_partners);
  set_in(root, TAG_NUM_NON_PARTNERS, d.num_other);
  set_rich(root, TAG_DIFFERENTIATOR, d.best_known_for_rich, d.best_known_for);
  if (!d.initiatives_innovation.empty() || model::has_rich(d.initiatives_innovation_rich))
    set_rich(root, TAG_INITIATIVES, d.initiatives_innovation_rich, d.initiatives_innovation);
  set_rich(root, TAG_RANKINGS_FEEDBACK, d.rankings_feedback_rich, d.rankings_feedback);

  std::vector<Record> heads, hires;
  // The value order must follow the table's columns, since write_table places values by position;
  // an absent optional value becomes "" and leaves its cell alone.
  for (const auto& h : d.heads) heads.push_back({h.name, h.location.value_or("")});
  for (const auto& h : d.hires_departures)
    hires.push_back({h.name, h.position.value_or(""), h.change, h.firm, h.date.value_or("")});
  write_table(root, TAG_HEADS, heads);
  write_table(root, TAG_ARRIVALS, hires);

  {
    // Confidentiality shows in the table itself; a house colour from elsewhere would mislead.
    auto plain = docx_io::no_text_color();
    std::vector<Record> pub, conf;
    for (const auto& cl : m.clients.publishable) pub.push_back({cl.name, cl.new_});
    for (const auto& cl : m.clients.confidential) conf.push_back({cl.name, cl.new_});
    write_table(root, TAG_CLIENTS_PUBLISHABLE, pub);
    write_table(root, TAG_CLIENTS_CONFIDENTIAL, conf);
  }

  // Lawyers before matters: their fixed slots are looked up from the top of the
  // document, and the matters that stand before them have not grown yet.
  write_lawyers(root, m.lawyers);
  write_matters(doc, KIND_PUBLISHABLE, m.matters_publishable, false);
  write_matters(doc, KIND_CONFIDENTIAL, m.matters_confidential, true);
}

}  // namespace qv::legal500
