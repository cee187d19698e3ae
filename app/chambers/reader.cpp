/*
 * Turns an open form into the model in two passes of different kind. Coded fields come first, one
 * at a time in document order, and a field at position 1 opens the matter that later fields of the
 * same side fill. Once all matters are collected, headings give them numbers and titles by
 * position, and only then are empty ones dropped. The tables of contacts, heads, hires, clients
 * and lawyers are read last, through the same table index.
 */
#include "chambers/reader.h"

#include "chambers/chambers.h"
#include "chambers/grammar.h"
#include "chambers/layout.h"
#include "docx_io/rich.h"
#include "util/text.h"

#include <algorithm>

namespace qv::chambers {

namespace {

Node first_cell(Node row) { return row.child("w:tc"); }

// Folds an empty list into an absent value, so a cell without paragraphs and a missing cell look
// the same to the caller.
model::Rich nonempty(model::RichText r) {
  if (r.empty()) return std::nullopt;
  return r;
}

// Either sign is enough: D3 in a confidential section and E3 in a publishable one both count as
// confidential. The code must not be empty.
bool is_conf(const FieldEntry& e) { return e.code[0] == 'E' || e.section == Section::Conf; }

}  // namespace

std::string ans_text(Node row, const Rels& rels) {
  Node c = first_cell(row);
  return c ? model::clean(docx_io::cell_text(c, rels)) : std::string();
}

model::Rich ans_paragraphs(Node row, const Rels& rels) {
  Node c = first_cell(row);
  if (!c) return std::nullopt;
  return nonempty(docx_io::cell_paragraphs(c, rels));
}

// Finds the table, then its header, then reads every row below it. A missing table or header gives
// an empty list, not an error. Blank rows are left out, so a record's position need not match its
// row in the table.
std::vector<RowRecord> read_rows(const TableIndex& body, const RowsToRead& table) {
  // The names bind by position to the fields of RowsToRead. Swapping nkeys and skip_cols there
  // would still compile and silently read the wrong columns.
  const auto& [needles, header_label, nkeys, contains, skip_cols, rich_keys, rels] = table;
  std::vector<RowRecord> out;
  Node tbl = find_table(body, needles);
  if (!tbl) return out;
  const auto rows = docx_io::table_rows(tbl);
  auto start = data_start_index(rows, header_label, contains);
  if (!start) return out;
  static const Rels no_rels;
  // When the header is the last row, start equals the row count and the loop never runs.
  for (size_t r = *start; r < rows.size(); ++r) {
    const auto cells = docx_io::row_cells(rows[r]);
    RowRecord rec;
    rec.values.resize(nkeys);
    rec.rich.resize(nkeys);
    bool any = false;
    for (size_t k = 0; k < nkeys; ++k) {
      // With skip_cols 1 and nkeys 2, key 0 reads cell 1 and key 1 reads cell 2. A row too short
      // for a key leaves that value empty, yet the record still has nkeys entries, so callers can
      // index it without checks.
      const size_t ci = k + skip_cols;
      if (ci >= cells.size()) continue;
      rec.values[k] = model::clean(docx_io::cell_text(cells[ci], rels ? *rels : no_rels));
      any = any || !rec.values[k].empty();
      if (std::find(rich_keys.begin(), rich_keys.end(), k) != rich_keys.end()) {
        rec.rich[k] = docx_io::cell_paragraphs(cells[ci], rels ? *rels : no_rels);
        // Formatted content alone keeps a row, even if its cleaned text is empty.
        any = any || !rec.rich[k]->empty();
      }
    }
    if (any) out.push_back(std::move(rec));
  }
  return out;
}

model::Contact read_contact(const TableIndex& body) {
  model::Contact c;
  Node tbl = find_table(body, {CONTACT_NEEDLE});
  if (!tbl) return c;
  const auto rows = docx_io::table_rows(tbl);
  auto start = data_start_index(rows, "Name");
  // A start equal to the row count means there is nothing below the header, and indexing it would
  // run past the end.
  if (!start || *start >= rows.size()) return c;
  const auto cells = docx_io::row_cells(rows[*start]);
  // The order here is the column order of the table. Only the first data row is read.
  std::string* keys[] = {&c.name, &c.email, &c.phone};
  for (size_t i = 0; i < 3 && i < cells.size(); ++i) *keys[i] = model::clean(docx_io::cell_text(cells[i]));
  return c;
}

model::Lawyers read_b9_lawyers(const TableIndex& body, const Rels& rels) {
  model::Lawyers out;
  for (auto& rec : read_rows(body, {.needles = {LAWYERS_NEEDLE}, .header_label = "Name", .nkeys = 5, .rich_keys = {1}, .rels = &rels})) {
    // Stricter than read_rows: a row with other values but no name is dropped.
    if (rec.values[0].empty()) continue;
    model::Person p;
    p.name = rec.values[0];
    p.supporting = rec.values[1];
    p.supporting_rich = std::move(rec.rich[1]);
    p.ch_partner = rec.values[2];
    p.ch_ranked = rec.values[3];
    p.ch_leave = rec.values[4];
    // Everyone lands in this one list. The writer puts three tiers into the same table, so a
    // written form read back does not restore the tiers.
    out.leading_individuals.push_back(std::move(p));
  }
  return out;
}

// Splits the cell by paragraph: one with a link becomes a press item, one with only text joins the
// prose, and an empty one is ignored. A null cell gives two empty results.
std::pair<std::vector<model::PressItem>, std::string> press_items(Node cell, const Rels& rels) {
  std::vector<model::PressItem> items;
  std::vector<std::string> prose;
  if (!cell) return {items, ""};
  for (Node p : docx_io::children(cell, "w:p")) {
    std::string line = text::trim(docx_io::para_text_with_breaks(p));
    // Only the first link of a paragraph is recorded, along with the full text of the line.
    auto links = docx_io::cell_links(p, rels);
    if (!links.empty())
      items.push_back({line, links[0].first, links[0].second});
    else if (!line.empty())
      prose.push_back(line);
  }
  return {items, text::strip_chars(text::join(prose, "\n"), " |·-—:")};
}

// The letter of the code plays no part, so D4 and E4 are stored alike; the caller has already
// picked the matter.
void apply_matter(model::Matter& m, std::string_view code, std::string_view val) {
  if (code.size() < 2) return;
  switch (code[1]) {
    case '1': m.client_name = val; break;
    case '2': m.description = val; break;
    case '3': m.value = val; break;
    case '4': {
      auto [flag, juris] = parse_cross(val);
      m.cross_border = flag;
      m.jurisdictions = std::move(juris);
      m.cross_border_text = cross_text(val);
      break;
    }
    case '5': m.lead_lawyer = split_people(val); break;
    case '6': m.other_team = split_people(val); break;
    case '7': m.other_firms = split_firms(val); break;
    case '8': {
      auto [start, status] = parse_status_dates(val);
      // An answer without a start date keeps the date already there, while the status is replaced
      // each time.
      if (!start.empty()) m.start_date = start;
      m.status = status;
      break;
    }
    case '9': m.other_info = val; break;
    default: break;
  }
}

model::Model read(docx_io::Document& doc) {
  docx_io::set_image_source(doc);
  model::Model out = model::blank_canonical();
  const Rels& rels = doc.rels;
  Node body = doc.body;

  // The current matter of each side, as an index: the lists grow while they are read.
  std::optional<size_t> pub_i, conf_i;
  const TableIndex index(body);  // reading changes nothing: one pass over the rows serves every lookup
  for (const auto& e : walk_simple_fields(index)) {
    const std::string val = ans_text(e.answer, rels);
    const std::string heading = ans_text(e.heading, rels);
    // Two department answers are known by the wording of their heading, not by a code. That test
    // comes before the matter codes, so a matching heading wins even on a row with a matter code.
    const std::string low = text::lower(heading);
    const std::string& c = e.code;
    auto& dep = out.department;
    if (c == "A1") out.firm.name = val;
    else if (c == "A2") out.firm.practice_area = val;
    else if (c == "A3") out.firm.jurisdiction = val;
    else if (c == "B1") dep.name = val;
    else if (c == "B2") dep.num_partners = val;
    else if (c == "B3") dep.num_other = val;
    else if (text::contains(low, "best known for") || text::contains(low, "key information about the firm")) {
      dep.best_known_for = val;
      dep.best_known_for_rich = ans_paragraphs(e.answer, rels);
    } else if (text::contains(low, "feedback on our coverage")) {
      dep.rankings_feedback = val;
      dep.rankings_feedback_rich = ans_paragraphs(e.answer, rels);
    } else if (is_matter_code(c)) {
      const bool conf = is_conf(e);
      auto& list = conf ? out.matters_confidential : out.matters_publishable;
      auto& idx = conf ? conf_i : pub_i;
      const char pos = c[1];
      if (pos == '1') {
        list.push_back(model::blank_matter());
        idx = list.size() - 1;
      }
      // A field met before its side has any position 1 field belongs to no matter and is skipped.
      if (!idx) continue;
      // Taken after the push above, since growing the list can move its elements.
      model::Matter& m = list[*idx];
      apply_matter(m, c, val);
      // If the answer names no jurisdictions, the heading cell is tried. Jurisdictions found there
      // set the flag by themselves; the flag parsed from the heading is not used.
      if (pos == '4' && m.jurisdictions.empty()) {
        auto [flag, juris] = parse_cross(heading);
        if (!juris.empty()) {
          m.cross_border = true;
          m.jurisdictions = std::move(juris);
          m.cross_border_text = cross_text(heading);
        }
      }
      if (pos == '1') m.client_name_rich = ans_paragraphs(e.answer, rels);
      if (pos == '2') m.description_rich = ans_paragraphs(e.answer, rels);
      if (pos == '9') {
        // Replaces the plain text apply_matter has just stored, so lines that became press items
        // do not appear in the prose too.
        auto [items, prose] = press_items(first_cell(e.answer), rels);
        m.other_info_links.clear();
        for (const auto& it : items) m.other_info_links.emplace_back(it.display, it.url);
        m.other_info_press = std::move(items);
        m.other_info = prose;
      }
    }
  }

  // Headings pair with the blocks as read, empty blocks included, so numbers stay true.
  for (bool pub : {true, false}) {
    auto& list = pub ? out.matters_publishable : out.matters_confidential;
    const auto heads = matter_headings(index, pub);
    for (size_t i = 0; i < list.size() && i < heads.size(); ++i) {
      list[i].number = heads[i].first;
      if (!heads[i].second.empty()) list[i].title = heads[i].second;
    }
    // Filtering must follow the numbering. With three blocks and the second empty, the kept
    // matters carry the first and third headings; filtering first would give the third block the
    // second heading.
    std::vector<model::Matter> kept;
    for (auto& m : list)
      if (real_matter(m)) kept.push_back(std::move(m));
    list = std::move(kept);
  }

  out.firm.contact = read_contact(index);
  for (auto& rec : read_rows(index, {.needles = HEADS_NEEDLE, .header_label = "Name", .nkeys = 3})) {
    model::Head h;
    h.name = rec.values[0];
    h.email = rec.values[1];
    h.phone = rec.values[2];
    out.department.heads.push_back(std::move(h));
  }
  for (auto& rec : read_rows(index, {.needles = {HIRES_NEEDLE}, .header_label = "Name", .nkeys = 3})) {
    model::Hire h;
    h.name = rec.values[0];
    h.change = rec.values[1];
    h.firm = rec.values[2];
    out.department.hires_departures.push_back(std::move(h));
  }
  for (bool pub : {true, false}) {
    auto& list = pub ? out.clients.publishable : out.clients.confidential;
    // The first column is skipped because it holds the row number, which the writer fills. A row
    // with nothing but its number therefore counts as blank.
    for (auto& rec : read_rows(index, {.needles = {pub ? "D0" : "E0"}, .header_label = "Name of Client", .nkeys = 2, .contains = true, .skip_cols = 1}))
      list.push_back({rec.values[0], model::yesno(rec.values[1])});
  }
  out.lawyers = read_b9_lawyers(index, rels);
  return out;
}

std::vector<std::string> template_coverage(docx_io::Document& doc) { return coverage(doc.body).second; }

}  // namespace qv::chambers
