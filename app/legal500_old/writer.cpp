// Writes the model into a blank older form. Only fills: rows, lawyer blocks and matter
// blocks are added by copying, and what has no place goes to the report.
#include "legal500_old/writer.h"

#include "legal500_old/deps.h"
#include "docx_io/repsec.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500_old/legal500_old.h"
#include "util/text.h"


namespace qv::legal500_old {

namespace {

// A position that cell() does not find is skipped without a report, so callers may name columns
// that a template lacks.
void set(Node table, size_t r, size_t c, const std::string& value) {
  if (Node tc = cell(table, r, c)) docx_io::set_cell_text(tc, value);
}

// Rich text wins whenever there is any; the plain string is the fallback. A null cell is skipped,
// so callers can pass the result of cell() unchecked.
void set_rich_cell(Node tc, const model::Rich& rich, const std::string& plain) {
  if (!tc) return;
  if (model::has_rich(rich))
    docx_io::set_cell_rich(tc, rich);
  else
    docx_io::set_cell_text(tc, plain);
}

// Replaces the first "%s" only. The search runs on the pattern before the value goes in, so a "%s"
// inside the value stays as plain text.
std::string fmt(const char* pattern, const std::string& a) {
  std::string out = pattern;
  auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

std::string lower_trim(Node tc) { return text::lower(text::trim(docx_io::cell_text(tc))); }

// Marks the end of a section's data rows. A row of fewer than three cells counts as well: a merged
// label row, for instance, ends the section just as the next row of column names does.
bool is_column_name_row(Node row) {
  auto cs = cells(row);
  if (cs.size() < 3) return true;
  std::string t = lower_trim(cs[0]);
  return t == "name" || t == "firm name";
}

// Rows of a list table that may take an item: after the headers, not the instruction row.
std::vector<Node> writable_rows(Node table, size_t header_rows) {
  std::vector<Node> out;
  auto rs = rows(table);
  for (size_t i = header_rows; i < rs.size(); ++i) {
    auto cs = cells(rs[i]);
    if (cs.empty() || text::lower(docx_io::cell_text(cs[0])).find("to add more") != std::string::npos) continue;
    out.push_back(rs[i]);
  }
  return out;
}

// Word shows two tables with nothing between them as one, which would merge a copied
// block into its original; an empty paragraph keeps them apart.
Node clone_block_after(Node block) {
  Node parent = block.parent();
  Node copy = docx_io::clone_after(parent, block);
  // Content control ids must be unique within a document, and the copy arrives with the ids of its
  // original.
  docx_io::reassign_sdt_ids(copy);
  // Goes in directly behind the original once the copy exists, so the order becomes block, empty
  // paragraph, copy.
  parent.insert_child_after("w:p", block);
  return copy;
}

// A paragraph that ends in a page break: the template's own break before a block.
bool ends_in_page_break(Node p) {
  if (!docx_io::is(p, "w:p")) return false;
  auto brs = docx_io::iter(p, "w:br");
  if (brs.empty() || std::string_view(brs.back().attribute("w:type").value()) != "page") return false;
  // A break that shares its paragraph with visible text does not count, because that paragraph is
  // content and not a bare separator.
  return text::trim(docx_io::para_text_with_breaks(p)).empty();
}

void page_break_before(Node element, bool first_of_kind) {
  Node parent = element.parent();
  // Steps back over nodes that are not elements, so the nearest real element decides whether a
  // break is already there.
  Node before = element.previous_sibling();
  while (before && before.type() != pugi::node_element) before = before.previous_sibling();
  // A second break in a row would leave an empty page.
  if (ends_in_page_break(before)) return;
  if (docx_io::is(parent, "w:body")) {
    dep::insert_page_break_before(parent, element);
  } else if (!first_of_kind) {
    // A page break inside a cell or control is not wanted; the tables still need a gap.
    parent.insert_child_before("w:p", element);
  }
}

// A matter without a value loses nothing and is not counted. Three matters with a deal value in a
// template without that row give one entry, "Deal value" with 3.
void miss(Misses& misses, const std::string& key, bool has_value) {
  if (!has_value) return;
  std::string label = matter_field_label(key);
  for (auto& [l, n] : misses)
    if (l == label) {
      ++n;
      return;
    }
  misses.emplace_back(label, 1);
}

bool any_nonempty(const std::vector<std::string>& v) {
  for (auto& s : v)
    if (!s.empty()) return true;
  return false;
}

}  // namespace

// An unknown key comes back unchanged, so a report line still has something to name.
std::string matter_field_label(const std::string& key) {
  static const std::vector<std::pair<std::string, std::string>> labels = {
      {"client", "Name of client"},
      {"industry", "Industry sector"},
      {"summary", "Matter summary"},
      {"value", "Deal value"},
      {"crossborder", "Cross-border"},
      {"jurisdiction", "Jurisdictions involved"},
      {"lead", "Lead partner"},
      {"team", "Other key team members"},
      {"firms", "Other firms advising"},
      {"dates", "Start/End date"},
  };
  for (auto& [k, l] : labels)
    if (k == key) return l;
  return key;
}

// The first paragraph of the first text box takes the value; the others are emptied but kept,
// which clears leftover text there. False means there was nowhere to write, and write_practice
// relies on that to report the value.
bool set_textbox(Node p, const std::string& value) {
  if (!p) return false;
  auto boxes = docx_io::iter(p, "w:txbxContent");
  if (boxes.empty()) return false;
  auto paras = docx_io::children(boxes.front(), "w:p");
  if (paras.empty()) return false;
  for (size_t i = 0; i < paras.size(); ++i) docx_io::set_paragraph_text(paras[i], i == 0 ? value : "");
  return true;
}

// Tries the dropdown first, then the text box, and reports the value only when both fail. A
// dropdown without a matching entry still leads on to the text box.
void write_practice(docx_io::Document& doc, const std::string& value, std::vector<std::string>& report) {
  if (value.empty()) return;
  auto [control, box] = practice_target(doc);
  if (control) {
    std::string want = text::lower(text::trim(value));
    for (auto& entry : docx_io::dropdown_values(control))
      if (entry && text::lower(text::trim(*entry)) == want) {
        // Selects the entry in the template's own spelling: a model value of " tax " matches the
        // entry "Tax" and sets "Tax".
        docx_io::set_dropdown(control, *entry);
        return;
      }
  }
  if (set_textbox(box, value)) return;
  report.push_back(fmt("Practice area \u201c%s\u201d could not be placed automatically \u2014 set it manually.", value));
}

bool is_blank_row(Node row) {
  for (Node tc : cells(row))
    if (!text::trim(docx_io::cell_text(tc)).empty()) return false;
  return true;
}

// Fills existing rows first and copies the last filled row for each further item. With 2 writable
// rows and 4 items, items 0 and 1 use the template's rows, item 2 copies row 1 and item 3 copies
// the row of item 2. Item columns beyond the row's cells are dropped.
void fill_rows(Node table, const std::vector<std::vector<std::string>>& items, size_t header_rows) {
  auto writable = writable_rows(table, header_rows);
  if (writable.empty()) return;
  Node prev;
  for (size_t i = 0; i < items.size(); ++i) {
    Node row;
    if (i < writable.size()) {
      row = writable[i];
    } else {
      Node src = i == writable.size() ? writable.back() : prev;
      row = docx_io::clone_after(table, src);
    }
    auto cs = cells(row);
    for (size_t j = 0; j < items[i].size() && j < cs.size(); ++j) docx_io::set_cell_text(cs[j], items[i][j]);
    prev = row;
  }
  // At least one row stays even for an empty list, so the table keeps a row to type into and to
  // copy from.
  size_t keep = std::max<size_t>(items.size(), 1);
  // Read again because copies may have been added. Only blank rows past the items are removed: 4
  // writable rows and 2 items lose rows 2 and 3, unless these hold text.
  auto now = writable_rows(table, header_rows);
  for (size_t i = keep; i < now.size(); ++i)
    if (is_blank_row(now[i])) table.remove_child(now[i]);
}

// Swaps the digits at the end of the heading for n: "Partner: leading 2" with n = 3 becomes
// "Partner: leading 3". A heading without final digits, or one that already ends in n, is left
// alone.
void renumber_lawyer_header(Node table, const std::string& model_heading, int n) {
  static const text::Regex tail("\\d+\\s*$");
  Node tc = cell(table, 0, 0);
  std::string heading = text::trim(model_heading);
  if (!tc || heading.empty()) return;
  std::string renumbered = tail.sub(std::to_string(n), heading, 1);
  if (renumbered == heading) return;
  docx_io::set_cell_text(tc, renumbered);
}

// Lawyer i goes into template block i; once the blocks run out, the block just filled is copied.
// Such a copy starts with the previous lawyer's text, which is why the fields are written even
// when empty. Blocks beyond the last lawyer are not touched.
void write_lawyers(docx_io::Document& doc, const std::string& prefix, const std::vector<model::Person>& lawyers,
                   bool ranked, std::vector<std::string>& report) {
  auto blocks = tables_starting(doc, prefix);
  if (blocks.empty()) {
    if (!lawyers.empty()) {
      std::string line = "\u26a0 " + std::to_string(lawyers.size()) +
                         " lawyer(s) for \u201c" + prefix +
                         "\u201d could not be placed \u2014 this template has no matching lawyer block. Add them by hand.";
      report.push_back(line);
    }
    return;
  }
  // Taken before any block is written, so each copy is numbered from the template's wording.
  std::string heading = text::trim(first_cell_text(blocks.back()));
  Node prev;
  for (size_t i = 0; i < lawyers.size(); ++i) {
    Node block;
    if (i < blocks.size()) {
      block = blocks[i];
    } else {
      // prev is set here: blocks is not empty, so the first pass always uses a template block.
      block = clone_block_after(prev);
      renumber_lawyer_header(block, heading, static_cast<int>(i) + 1);
    }
    const auto& p = lawyers[i];
    set(block, 2, 0, p.name);
    set(block, 2, 1, p.location);
    // The ranking column is optional in the template. A previous ranking takes precedence over the
    // current one, and with neither the cell is emptied.
    if (ranked && cell(block, 2, 2)) set(block, 2, 2, p.ranked_prev.empty() ? p.ranked.value_or("") : p.ranked_prev);
    set_rich_cell(cell(block, 4, 0), p.supporting_rich, p.supporting);
    prev = block;
  }
}

// Adds the links below what the cell already holds, so it has to run after the description is
// written. Each link is registered with the document first, and its paragraph is built from the
// result of that.
void append_press_to_cell(docx_io::Document& doc, Node tc, const std::vector<model::PressItem>& items) {
  if (items.empty() || !tc) return;
  // The driver may already have ended the description with its own labelled paragraph.
  bool labelled = false;
  for (Node p : docx_io::children(tc, "w:p"))
    labelled = labelled || text::starts_with(text::lower(text::trim(docx_io::para_text_with_breaks(p))),
                                             "additional information:");
  if (!labelled) dep::append_paragraph(tc, "Additional information:");
  for (auto& it : items)
    tc.append_copy(docx_io::make_press_paragraph(doc.add_hyperlink(it.url), it.line, it.display, it.url).node());
}

// The value belongs in the row below the label; the free text is preferred over the joined list.
// True means only that the label exists, so an empty value is no miss.
bool fill_juris(Node table, const std::vector<std::string>& items, const std::string& txt) {
  int j = mrow(table, "jurisdiction");
  if (j < 0) return false;
  std::string value = text::trim(txt);
  if (value.empty()) value = text::join(items, ", ");
  size_t first = static_cast<size_t>(j) + 1;
  if (!value.empty()) set(table, first, 0, value);
  int lead = mrow(table, "lead");
  // Blank rows between the value and the lead section are spare. With the label in row 6 and lead
  // in row 10, row 7 takes the value and rows 8 and 9 go if blank. Without a lead label further
  // down there is no known end, so nothing is removed.
  if (lead <= static_cast<int>(first)) return true;
  auto rs = rows(table);
  for (size_t r = first + 1; r < static_cast<size_t>(lead) && r < rs.size(); ++r)
    if (is_blank_row(rs[r])) table.remove_child(rs[r]);
  return true;
}

// Here d is the first data row and keep the number of rows in use; one row always stays. Rows with
// text survive even beyond keep.
void trim_section_rows(Node table, size_t d, size_t keep) {
  keep = std::max<size_t>(keep, 1);
  auto rs = rows(table);
  std::vector<Node> section;
  // The section is collected in full before anything is removed, as each removal shifts the row
  // numbers below it.
  for (size_t r = d; r < rs.size() && !is_column_name_row(rs[r]); ++r) section.push_back(rs[r]);
  for (size_t i = keep; i < section.size(); ++i)
    if (is_blank_row(section[i])) table.remove_child(section[i]);
}

// Returns false when the label is absent or has no row below it, and the caller then counts a
// miss. An empty list is a success that merely trims the section to one row.
bool fill_section(Node table, const std::string& key, const std::vector<std::string>& items,
                  std::array<std::string, 3> (*splitter)(std::string_view)) {
  int h = mrow(table, key);
  if (h < 0) return false;
  // A section is a label row, a row of column names, then data: a label in row 10 puts the first
  // data row at 12.
  size_t d = static_cast<size_t>(h) + 2;
  if (items.empty()) {
    trim_section_rows(table, d, 1);
    return true;
  }
  auto rs = rows(table);
  size_t available = 0;
  while (d + available < rs.size() && !is_column_name_row(rs[d + available])) ++available;
  // A label in the last row leaves nothing to copy: count the items as not placed.
  if (static_cast<size_t>(h) + 1 >= rs.size()) return false;
  while (available < items.size()) {
    // Copies the last row of the section, so new rows stay inside it. With no data row at all,
    // available is 0 and this is the column-name row, whose first three cells are overwritten
    // below.
    Node src = rows(table)[d + available - 1];
    docx_io::clone_after(table, src);
    ++available;
  }
  // The earlier list lacks the copied rows, so indexing it by item would reach into the next
  // section.
  rs = rows(table);
  for (size_t i = 0; i < items.size(); ++i) {
    auto parts = splitter(items[i]);
    auto cs = cells(rs[d + i]);
    for (size_t c = 0; c < 3 && c < cs.size(); ++c) docx_io::set_cell_text(cs[c], c < parts.size() ? parts[c] : "");
  }
  // Runs after the writing, because the test for blank rows must see the items in place.
  trim_section_rows(table, d, items.size());
  return true;
}

// Each step looks up its label row anew with mrow, since the jurisdiction and section steps add
// and remove rows. Keep no row number from one step to the next.
void fill_one_matter(docx_io::Document& doc, Node table, const model::Matter& m, Misses& misses,
                     const std::string& number) {
  // The number and title are appended to the block's heading: number 2 and title "Share sale" add
  // " 2: Share sale", and without a title just " 2". A matter with neither title nor content
  // leaves the heading as it is.
  std::string title = text::trim(m.title);
  if (!title.empty() || model::matter_has_content(m))
    docx_io::append_cell_text(cell(table, 0, 0), " " + number + (title.empty() ? "" : ": " + title));

  if (int r = mrow(table, "client"); r >= 0) {
    Node tc = cell(table, r + 1, 0);
    if (tc && model::has_rich(m.client_name_rich))
      docx_io::set_cell_rich(tc, m.client_name_rich);
    else
      set(table, r + 1, 0, m.client_name);
    set(table, r + 1, 1, m.industry);
  } else {
    miss(misses, "client", !m.client_name.empty());
  }

  // The description goes in before the press links, which are appended to the same cell.
  if (int r = mrow(table, "summary"); r >= 0) {
    if (Node tc = cell(table, r + 1, 0)) {
      set_rich_cell(tc, m.description_rich, m.description);
      append_press_to_cell(doc, tc, model::press_items(m));
    }
  } else {
    miss(misses, "summary", !m.description.empty());
  }

  // Unlike client and summary, the value stands beside its label in the same row, not below it.
  if (int r = mrow(table, "value"); r >= 0)
    set(table, r, 1, m.value);
  else
    miss(misses, "value", !m.value.empty());

  // The answer shares the label's cell, so it is appended to keep the label.
  if (int r = mrow(table, "crossborder"); r >= 0)
    if (Node tc = cell(table, r, 0)) docx_io::append_cell_text(tc, m.cross_border ? "   Yes" : "   No");

  // The fill functions return false when the template has no place for the field; only then, and
  // only for a list with some text, is a miss counted.
  if (!fill_juris(table, m.jurisdictions, m.cross_border_text)) miss(misses, "jurisdiction", any_nonempty(m.jurisdictions));
  if (!fill_section(table, "lead", m.lead_lawyer, legal500::split_person)) miss(misses, "lead", any_nonempty(m.lead_lawyer));
  if (!fill_section(table, "team", m.other_team, legal500::split_person)) miss(misses, "team", any_nonempty(m.other_team));
  if (!fill_section(table, "firms", m.other_firms, legal500::split_firm)) miss(misses, "firms", any_nonempty(m.other_firms));

  // The status stands in for a missing end date.
  if (int r = mrow(table, "dates"); r >= 0) {
    set(table, r + 1, 0, m.start_date);
    set(table, r + 1, 1, m.end_date.empty() ? m.status : m.end_date);
  } else {
    miss(misses, "dates", !(m.start_date.empty() ? m.status : m.start_date).empty());
  }
}

void write_matters(docx_io::Document& doc, const std::string& kind, const std::vector<model::Matter>& matters,
                   std::vector<std::string>& report, bool break_first) {
  auto blocks = tables_starting(doc, kind);
  if (blocks.empty() || matters.empty()) return;
  // Every copy is taken before anything is written, so each starts blank.
  std::vector<Node> slots{blocks.front()};
  // No gap is left between the copies here; page_break_before puts a break or an empty paragraph
  // before each one below. Without that, Word would show neighbouring tables as one.
  for (size_t i = 1; i < matters.size(); ++i) {
    slots.push_back(docx_io::clone_after(slots.back().parent(), slots.back()));
    docx_io::reassign_sdt_ids(slots.back());
  }
  Misses misses;
  for (size_t i = 0; i < matters.size(); ++i) {
    // The first block gets a break only on request, as for the non-publishable matters, which
    // follow another group.
    if (i > 0 || break_first) page_break_before(slots[i], i == 0);
    std::string number = text::trim(matters[i].number);
    // Falls back to the position counted from 1, so the third matter without a number becomes 3.
    if (number.empty()) number = std::to_string(i + 1);
    fill_one_matter(doc, slots[i], matters[i], misses, number);
  }
  // The first word of the kind names the group in the report: "Non-publishable matter" gives
  // "non-publishable".
  std::string adjective = text::lower(text::split(kind, " ").front());
  for (auto& [label, n] : misses)
    report.push_back("\u26a0 \u201c" + label + "\u201d: " + std::to_string(n) + " " + adjective +
                     " matter(s) had this in the source, but the target template has no matching field \u2014 it was "
                     "NOT transferred. Check the template wording or add the field.");
}

// Places are found by the template's label texts, so a change in its wording must be matched here.
// Lawyers and matters that find no place are reported, but most single fields are skipped
// silently.
void write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report) {
  set(table_after_label(doc, "Firm Name"), 0, 0, m.firm.name);
  if (!m.firm.jurisdiction.empty())
    if (Node p = para_with(doc, "Country")) set_textbox(p, m.firm.jurisdiction);
  write_practice(doc, m.firm.practice_area, report);

  if (Node t = table_after_label(doc, "Contact details")) {
    const auto& c = m.firm.contact;
    set(t, 1, 0, c.name);
    set(t, 1, 1, c.job);
    set(t, 1, 2, c.email);
    set(t, 1, 3, c.phone);
    auto rs = rows(t);
    // Row 1 holds the one contact the model has; blank rows below it are spare.
    for (size_t i = 2; i < rs.size(); ++i)
      if (is_blank_row(rs[i])) t.remove_child(rs[i]);
  }

  const auto& d = m.department;
  set(table_after_label(doc, "Team or Department Name"), 0, 0, d.name);
  {
    std::vector<std::vector<std::string>> heads;
    for (auto& h : d.heads) heads.push_back({h.name, h.location.value_or("")});
    fill_rows(table_after_label(doc, "Head(s) of Team"), heads, 1);
  }
  Node nums = TableHeads(doc).first_containing("Number of PARTNERS");
  set(nums, 0, 1, d.num_partners);
  set(nums, 0, 4, d.num_other);

  set_rich_cell(cell(table_after_label(doc, "what sets your practice apart"), 0, 0), d.best_known_for_rich,
                d.best_known_for);
  set_rich_cell(cell(table_after_label(doc, "existing rankings"), 0, 0), d.rankings_feedback_rich,
                d.rankings_feedback);
  set_rich_cell(cell(table_after_label(doc, "Initiatives and innovation"), 0, 0), d.initiatives_innovation_rich,
                d.initiatives_innovation);

  auto write_clients = [&](const std::string& label, const std::vector<model::Client>& clients) {
    std::vector<std::vector<std::string>> items;
    for (auto& c : clients) {
      std::string n = text::lower(text::trim(c.new_));
      // Only "yes", "y" and "new" count as new, in any case. Other values give "No", or an empty
      // flag when the client has no name either.
      std::string flag = (n == "yes" || n == "y" || n == "new") ? "Yes" : c.name.empty() ? "" : "No";
      items.push_back({c.name, flag});
    }
    // Lives until the lambda returns, so it covers the whole fill_rows call.
    docx_io::NoColorCtx scope;
    fill_rows(table_after_label(doc, label), items, 1);
  };
  write_clients("publishable clients", m.clients.publishable);
  write_clients("non-publishable clients", m.clients.confidential);

  write_lawyers(doc, "Partner: leading", m.lawyers.leading_individuals, true, report);
  write_lawyers(doc, "Partner: next generation", m.lawyers.next_gen, false, report);
  write_lawyers(doc, "Associate:", m.lawyers.rising_stars, false, report);

  {
    std::vector<std::vector<std::string>> hires;
    for (auto& h : d.hires_departures)
      hires.push_back({h.name, h.position.value_or(""), h.change, h.firm, h.date.value_or("")});
    fill_rows(TableHeads(doc).first_containing("Name (English)"), hires, 1);
  }

  write_matters(doc, "Publishable matter", m.matters_publishable, report);
  write_matters(doc, "Non-publishable matter", m.matters_confidential, report, true);
}

// Judges the template by its first matter block, taking a non-publishable one only when there is
// no publishable one. Without either, both lists are empty.
std::pair<std::vector<std::string>, std::vector<std::string>> matter_coverage(docx_io::Document& doc) {
  const TableHeads heads(doc);
  auto blocks = heads.starting("Publishable matter");
  if (blocks.empty()) blocks = heads.starting("Non-publishable matter");
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  if (blocks.empty()) return out;
  // Fields the block has go to the first list, the others to the second, by the same mrow lookup
  // that fill_one_matter uses.
  for (const char* key : {"client", "summary", "value", "crossborder", "jurisdiction", "lead", "team", "firms", "dates"})
    (mrow(blocks.front(), key) >= 0 ? out.first : out.second).push_back(matter_field_label(key));
  return out;
}

}  // namespace qv::legal500_old
