/*
 * Fills an existing form in place. One walk over the coded fields sorts the answer rows into
 * matter blocks and simple fields, and values are then written into those rows, followed by the
 * matter titles and the composite tables. Records go to blocks and rows by position. Tables grow
 * by cloning their last row, but matter blocks are never added, so surplus matters are only
 * reported. Empty model values generally leave the form's own text alone.
 */
#include "chambers/writer.h"

#include "chambers/chambers.h"
#include "chambers/grammar.h"
#include "chambers/layout.h"
#include "docx_io/format.h"
#include "docx_io/rich.h"
#include "docx_io/settings.h"
#include "util/text.h"

#include <algorithm>
#include <map>

namespace qv::chambers {

namespace {

constexpr const char* kFont = "Times New Roman";

Node first_cell(Node row) {
  auto cells = docx_io::row_cells(row);
  return cells.empty() ? Node() : cells[0];
}

// A row made by the writer must not show another record's text: keep each paragraph's
// properties and its first run's formatting, drop the rest.
void empty_row_text(Node row) {
  // Works on every paragraph in the row, so each keeps its own style and the text later put there
  // can take up the old formatting.
  for (Node p : docx_io::iter(row, "w:p")) {
    Node rpr = p.child("w:r").child("w:rPr");
    // The formatting is copied into a separate document because removing the run below destroys
    // the original node.
    pugi::xml_document keep;
    if (rpr) keep.append_copy(rpr);
    // Children are collected first and removed afterwards, as removing them while walking the same
    // list would break the walk.
    std::vector<Node> drop;
    for (Node c : p.children())
      if (!docx_io::is(c, "w:pPr")) drop.push_back(c);
    for (Node c : drop) p.remove_child(c);
    if (keep.first_child()) p.append_child("w:r").append_copy(keep.first_child());
  }
}

// Rows to fill: from the first data row to the end, at least `wanted` of them.
// A header that is the table's last row gets a first data row made from it, so
// records are not lost; the report says so.
std::vector<Node> data_rows(Node tbl, size_t start, size_t wanted, std::vector<std::string>& report,
                            std::string_view label) {
  // Expects start to be at most the row count, which also keeps the subtraction below from
  // wrapping around. The result runs to the end of the table, so it can hold more rows than
  // wanted; the caller leaves the surplus untouched.
  auto rows = docx_io::table_rows(tbl);
  if (wanted == 0) return {};
  if (start == rows.size()) {
    Node copy = docx_io::clone_after(tbl, rows.back());
    empty_row_text(copy);
    // Without this, Word would treat the new data row as a header too and repeat it on each page.
    copy.child("w:trPr").remove_child("w:tblHeader");
    report.push_back("The target's " + std::string(label) +
                     " table had no data row, so one was added below its header (a copy of the header row); check "
                     "its formatting.");
    rows.push_back(copy);
  }
  // With 4 rows, start 2 and 5 wanted, two data rows exist and three clones are added. Each is
  // made from the current last row, so they follow one another in order.
  while (rows.size() - start < wanted) {
    Node copy = docx_io::clone_after(tbl, rows.back());
    empty_row_text(copy);
    rows.push_back(copy);
  }
  return {rows.begin() + static_cast<std::ptrdiff_t>(start), rows.end()};
}

// Holds row handles, not copies, so writing through them changes the document itself.
struct Blocks {
  // Code and answer row of each field of one matter block, in document order.
  using Block = std::vector<std::pair<std::string, Node>>;
  std::vector<Block> pub, conf;
};

void write_matter_blocks(docx_io::Document& doc, const std::vector<Blocks::Block>& blocks,
                         const std::vector<model::Matter>& matters, std::vector<std::string>& report,
                         std::string_view label) {
  // Matter i goes to block i. Blocks beyond the last matter keep whatever the form had in them.
  for (size_t i = 0; i < matters.size() && i < blocks.size(); ++i) {
    const auto& m = matters[i];
    for (const auto& [code, row] : blocks[i]) {
      const char pos = code[1];
      if (pos == '2' && model::has_rich(m.description_rich)) {
        set_ans_rich(row, m.description_rich, m.description);
        continue;
      }
      // A false result means there are no press links or no cell to write to, and the plain text
      // below is tried instead.
      if (pos == '9' && write_press_ans(doc, row, m)) continue;
      set_ans(row, matter_value(m, pos));
    }
  }
  // The limit is the number of blocks found in this form. With 12 matters and 9 blocks, the first
  // 9 are written and the line names both numbers.
  if (matters.size() > blocks.size()) {
    const std::string n = std::to_string(blocks.size());
    report.push_back("Number of " + std::string(label) + " matters (" + std::to_string(matters.size()) +
                     ") exceeds the Chambers limit (" + n + "). Transferred the first " + n +
                     " — add the rest manually.");
  }
}

void write_contact(Node body, const model::Contact& c, std::vector<std::string>& report) {
  if (c.name.empty() && c.job.empty() && c.email.empty() && c.phone.empty()) return;
  Node tbl = find_table(body, {CONTACT_NEEDLE});
  if (!tbl) return;
  auto start = data_start_index(docx_io::table_rows(tbl), "Name");
  if (!start) return;
  // Asking for one row guarantees that rows[0] exists, even if the header was the table's last
  // row.
  auto rows = data_rows(tbl, *start, 1, report, "contact (A4)");
  const auto cells = docx_io::row_cells(rows[0]);
  // Same column order as read_contact uses. Empty values are passed over, so text in those cells
  // stays.
  const std::string* vals[] = {&c.name, &c.email, &c.phone};
  for (size_t i = 0; i < 3 && i < cells.size(); ++i)
    if (!vals[i]->empty()) docx_io::set_cell_text(cells[i], *vals[i]);
}

std::string or_empty(const std::optional<std::string>& s) { return s.value_or(""); }

}  // namespace

void set_ans(Node row, std::string_view value) {
  if (!row || value.empty()) return;
  if (Node c = first_cell(row)) docx_io::set_cell_text(c, value);
}

// Rich content wins over the plain text. When both are empty the cell is left as it is, not
// cleared.
void set_ans_rich(Node row, const model::Rich& rich, std::string_view plain) {
  if (!row) return;
  Node c = first_cell(row);
  if (!c) return;
  if (model::has_rich(rich))
    docx_io::set_cell_rich(c, rich);
  else if (!plain.empty())
    docx_io::set_cell_text(c, plain);
}

void write_rows(Node body, const RowsToWrite& table, const std::vector<RowValues>& records,
                std::vector<std::string>& report) {
  // Binds by position, so the names must follow the field order of RowsToWrite.
  const auto& [needles, header_label, label, contains, number_col] = table;
  // Returning here keeps an empty list from adding a row or a report line. A missing table or
  // header below also ends the call without a report.
  if (records.empty()) return;
  Node tbl = find_table(body, needles);
  if (!tbl) return;
  auto start = data_start_index(docx_io::table_rows(tbl), header_label, contains);
  if (!start) return;
  // At least as many rows as records come back, which makes rows[i] valid in the loop.
  const auto rows = data_rows(tbl, *start, records.size(), report, label);
  for (size_t i = 0; i < records.size(); ++i) {
    const auto cells = docx_io::row_cells(rows[i]);
    // Numbers start at 1 and replace what the cell held. Rows after the last record are not
    // renumbered.
    if (number_col && *number_col < cells.size()) docx_io::set_cell_text(cells[*number_col], std::to_string(i + 1));
    for (const auto& v : records[i]) {
      // A value whose column the row does not have is dropped without a report.
      if (v.index >= cells.size()) continue;
      if (v.rich && model::has_rich(*v.rich))
        docx_io::set_cell_rich(cells[v.index], *v.rich);
      else if (!v.text.empty())
        docx_io::set_cell_text(cells[v.index], v.text);
    }
  }
}

// Puts the three tiers into one table, in the order of the calls below. The tier survives only as
// the default partner answer.
void write_b9(Node body, const model::Lawyers& lawyers, std::vector<std::string>& report) {
  std::vector<RowValues> recs;
  auto add = [&](const std::vector<model::Person>& tier, const char* partner_default) {
    for (const auto& p : tier) {
      // The default applies only when the model has no partner answer: a rising star without one
      // gets N, but one marked Y keeps Y.
      const std::string partner = or_empty(p.ch_partner).empty() ? partner_default : *p.ch_partner;
      std::string ranked = or_empty(p.ch_ranked);
      if (ranked.empty()) ranked = or_empty(p.ranked);
      // The record keeps a pointer to the rich text inside the model, so lawyers must outlive
      // recs. Looping over the tiers by reference matters here, as the address of a loop copy
      // would dangle.
      recs.push_back({{0, p.name},
                      {1, p.supporting, &p.supporting_rich},
                      {2, partner},
                      {3, ranked},
                      {4, or_empty(p.ch_leave)}});
    }
  };
  add(lawyers.leading_individuals, "Y");
  add(lawyers.next_gen, "Y");
  add(lawyers.rising_stars, "N");
  write_rows(body, {.needles = {LAWYERS_NEEDLE}, .header_label = "Name", .label = "ranked lawyers (B9)"}, recs, report);
}

// The counterpart of apply_matter. An unknown digit gives an empty string, which set_ans then
// ignores.
std::string matter_value(const model::Matter& m, char pos) {
  switch (pos) {
    case '1': return m.client_name;
    case '2': return m.description;
    case '3': return m.value;
    case '4': return format_cross(m);
    case '5': return text::join(m.lead_lawyer, ", ");
    case '6': return text::join(m.other_team, ", ");
    case '7': {
      // Firms go one to a line, unlike the people above, who share a line separated by commas.
      std::vector<std::string> lines;
      for (const auto& f : m.other_firms) lines.push_back(firm_commas(f));
      return text::join(lines, "\n");
    }
    case '8': return format_dates_status(m);
    case '9': return m.other_info;
    default: return {};
  }
}

bool write_press_ans(docx_io::Document& doc, Node row, const model::Matter& m) {
  if (!row) return false;
  const std::vector<model::PressItem> items = model::press_items(m);
  if (items.empty()) return false;
  Node cell = first_cell(row);
  if (!cell) return false;
  const std::string prose = text::trim(m.other_info);
  // Prose replaces the old content and the citations follow it. Without prose the old paragraphs
  // are removed, so the form's text does not stay above the citations; the items appended next
  // give the cell the paragraph Word requires.
  if (!prose.empty()) {
    docx_io::set_cell_text(cell, prose);
  } else {
    for (Node p : docx_io::children(cell, "w:p")) cell.remove_child(p);
  }
  // Each link is registered with the document first, since the paragraph is built from what
  // add_hyperlink returns.
  for (const auto& it : items)
    cell.append_copy(docx_io::make_press_paragraph(doc.add_hyperlink(it.url), it.line, it.display, it.url).node());
  // The citation paragraphs were appended directly, so the font is applied once they are in place.
  docx_io::apply_active_font(cell);
  return true;
}

void write_matter_titles(Node body, bool publishable, const std::vector<model::Matter>& matters) {
  write_matter_titles(TableIndex(body), publishable, matters);
}

// Collects all heading cells of the section before writing any, then pairs them with the matters
// by position.
void write_matter_titles(const TableIndex& index, bool publishable, const std::vector<model::Matter>& matters) {
  const Section want = publishable ? Section::Pub : Section::Conf;
  std::vector<std::pair<Node, std::string>> cells;  // heading cell, its label without the old title
  for (const auto& tbl : index.tables)
    for (size_t r = 0; r < tbl.rows.size(); ++r) {
      const auto& h = tbl.heading[r];
      if (!h || h->section != want) continue;
      Node row = tbl.rows[r];
      const std::string t = text::trim(text::replace_all(tbl.first[r], "\n", " "));
      // Cuts the old title off the end by length, which relies on the title being the tail of this
      // text. "Publishable Matter 2 - Old name" becomes "Publishable Matter 2" after the
      // separators are stripped, and is written back as "Publishable Matter 2: New name".
      std::string label = h->title.empty() ? t : t.substr(0, t.size() - h->title.size());
      cells.emplace_back(first_cell(row), text::rstrip_chars(label, " :.–—-"));
    }
  for (size_t i = 0; i < matters.size() && i < cells.size(); ++i) {
    const std::string title = text::trim(matters[i].title);
    // A matter without a title still uses up its heading, so later titles stay with their own
    // matters.
    if (title.empty()) continue;
    docx_io::set_cell_text(cells[i].first, cells[i].second + ": " + title);
  }
}

MatterRoom write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report) {
  // Must live until the function returns, because the cells are written all the way down to the
  // last table.
  docx_io::ActiveFontScope font(kFont);
  Node body = doc.body;

  Blocks blocks;
  // Points at the list of a side, not at a block, so it stays valid when that list grows.
  std::vector<Blocks::Block>* current = nullptr;
  std::map<std::string, Node> simple;
  std::optional<Node> best_known, feedback;
  // The temporary index may go once the walk returns: the entries hold their own strings and node
  // handles.
  for (const auto& e : walk_simple_fields(TableIndex(body))) {
    if (is_matter_code(e.code)) {
      if (e.code[1] == '1') {
        // The same rule as the reader's is_conf; the two must agree, or a matter would be written
        // to one side and read from the other.
        auto& side = (e.code[0] == 'E' || e.section == Section::Conf) ? blocks.conf : blocks.pub;
        side.emplace_back();
        current = &side;
      }
      // A field joins the block opened last. Any that come before the first position 1 field are
      // left out.
      if (current) current->back().emplace_back(e.code, e.answer);
      continue;
    }
    // If a code occurs twice, the later row replaces the earlier one.
    simple[e.code] = e.answer;
    const std::string low = text::lower(model::clean(first_cell_text(e.heading)));
    if (text::contains(low, "best known for") || text::contains(low, "key information about the firm"))
      best_known = e.answer;
    else if (text::contains(low, "feedback on our coverage"))
      feedback = e.answer;
  }
  // An absent code gives a null row, which set_ans ignores, so a form without that field needs no
  // special case.
  auto field = [&](const char* code) {
    auto it = simple.find(code);
    return it == simple.end() ? Node() : it->second;
  };

  set_ans(field("A1"), m.firm.name);
  set_ans(field("A2"), m.firm.practice_area);
  set_ans(field("A3"), m.firm.jurisdiction);
  set_ans(field("B1"), m.department.name);
  set_ans(field("B2"), m.department.num_partners);
  set_ans(field("B3"), m.department.num_other);
  if (best_known) set_ans_rich(*best_known, m.department.best_known_for_rich, m.department.best_known_for);
  if (feedback) set_ans_rich(*feedback, m.department.rankings_feedback_rich, m.department.rankings_feedback);

  write_matter_blocks(doc, blocks.pub, m.matters_publishable, report, "publishable");
  write_matter_blocks(doc, blocks.conf, m.matters_confidential, report, "confidential");
  {
    // Writing a publishable title leaves every confidential heading as it was: one index serves both.
    const TableIndex headings(body);
    write_matter_titles(headings, true, m.matters_publishable);
    write_matter_titles(headings, false, m.matters_confidential);
  }

  write_contact(body, m.firm.contact, report);

  const auto& heads = m.department.heads;
  // One line is reported however many heads have a location.
  if (std::any_of(heads.begin(), heads.end(), [](const model::Head& h) { return !or_empty(h.location).empty(); }))
    report.push_back("Heads' location (Legal 500) has no field in Chambers (here: Email/Telephone) — skipped.");
  std::vector<RowValues> recs;
  for (const auto& h : heads) recs.push_back({{0, h.name}, {1, or_empty(h.email)}, {2, or_empty(h.phone)}});
  write_rows(body, {.needles = HEADS_NEEDLE, .header_label = "Name", .label = "heads of department"}, recs, report);

  recs.clear();
  for (const auto& h : m.department.hires_departures) recs.push_back({{0, h.name}, {1, h.change}, {2, h.firm}});
  write_rows(body, {.needles = {HIRES_NEEDLE}, .header_label = "Name", .label = "hires and departures (B8)"}, recs,
             report);

  {
    // Held for this block only, so it spans both client tables and ends before the lawyers are
    // written.
    auto no_colour = docx_io::no_text_color();
    for (bool pub : {true, false}) {
      // Values start at column 1 because column 0 takes the row number, matching the column the
      // reader skips.
      recs.clear();
      for (const auto& c : pub ? m.clients.publishable : m.clients.confidential)
        recs.push_back({{1, c.name}, {2, yn_short(c.new_)}});
      write_rows(body,
                 {.needles = {pub ? "D0" : "E0"},
                  .header_label = "Name of Client",
                  .label = pub ? "publishable clients (D0)" : "confidential clients (E0)",
                  .contains = true,
                  .number_col = 0},
                 recs, report);
    }
  }

  write_b9(body, m.lawyers, report);
  // Counts the blocks the form offers, not the matters written: 9 publishable blocks with 2 filled
  // still give 9.
  return {blocks.pub.size(), blocks.conf.size()};
}

}  // namespace qv::chambers
