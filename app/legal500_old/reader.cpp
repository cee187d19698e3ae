// Reads the older form by structure: labels before tables, first cells, label rows.
#include "legal500_old/deps.h"
#include "docx_io/rich.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500_old/legal500_old.h"
#include "legal500_old/locate.h"
#include "legal500_old/reader.h"
#include "util/text.h"

namespace qv::legal500_old {

using model::clean;

namespace {

// Text and rich copy of row 0, cell 0 of the table after a label, unless it is the
// form's guidance text.
void read_free_text(const docx_io::Document& doc, const std::string& label, const std::string& guidance,
                    std::string& plain, model::Rich& rich) {
  Node tc = cell(table_after_label(doc, label), 0, 0);
  if (!tc) return;
  std::string t = docx_io::cell_text(tc);
  if (t.empty()) return;
  // The guidance must be passed in lower case, since only the cell text is lowered. The emptiness
  // test matters because every text starts with an empty string, so all answers would be
  // discarded.
  if (!guidance.empty() && text::starts_with(text::lower(t), guidance)) return;
  plain = t;
  rich = dep::cell_rich(tc, doc.rels);
}

// The list answer after a .doc round trip: a legacy drop-down field, or plain text after the label.
std::string practice_in_paragraph(const docx_io::Document& doc) {
  // A drop-down's value wins over the paragraph text. Otherwise the part after the first colon
  // goes to answer(): "Practice area: Tax" hands over " Tax", and an untouched "Practice area:
  // Choose an item." ends as "" because the placeholder is known wording.
  Node p = para_with(doc, "Practice area:");
  if (!p) return "";
  if (auto v = docx_io::legacy_dropdown_value(p)) return answer(*v);
  std::string t = ptext(p);
  auto pos = t.find(':');
  return pos == std::string::npos ? "" : answer(t.substr(pos + 1));
}

}  // namespace

std::vector<model::Client> read_clients(const docx_io::Document& doc, const std::string& label) {
  std::vector<model::Client> out;
  Node t = table_after_label(doc, label);
  auto rs = rows(t);
  // Row 0 is skipped as the header row. An unnamed or "to add more" row is passed over, not taken
  // as the end, so clients below it are still read.
  for (size_t i = 1; i < rs.size(); ++i) {
    std::string name = get(t, i, 0);
    if (name.empty() || text::lower(name).find("to add more") != std::string::npos) continue;
    out.push_back({name, get(t, i, 1)});
  }
  return out;
}

std::vector<model::Person> read_lawyers(const docx_io::Document& doc, const TableHeads& tables,
                                        const std::string& prefix, bool ranked) {
  std::vector<model::Person> out;
  for (Node t : tables.starting(prefix)) {
    model::Person p;
    // Positions in a lawyer block are fixed: row 2 holds name, location and, when `ranked` is set,
    // the earlier ranking; row 4 holds the supporting text. A block without a name is dropped
    // whole.
    p.name = get(t, 2, 0);
    if (p.name.empty()) continue;
    p.location = get(t, 2, 1);
    p.supporting = get(t, 4, 0);
    if (Node tc = cell(t, 4, 0)) p.supporting_rich = dep::cell_rich(tc, doc.rels);
    if (ranked) p.ranked_prev = get(t, 2, 2);
    out.push_back(std::move(p));
  }
  return out;
}

bool real_desc(const std::string& s) {
  std::string t = text::lower(text::trim(s));
  return !t.empty() && t.find("please describe your team") == std::string::npos;
}

std::string read_matter_title(Node table) {
  // The title is what follows the first dash or colon after the heading and its optional number:
  // "Publishable matter 3: Sale - phase two" gives "Sale - phase two". Without a separator nothing
  // matches and the title is empty. kDotAll lets a title run over several lines.
  static const text::Regex re("^(?:publishable|non-?publishable)\\s+matter\\s*\\d*\\s*[\u2014:\u2013-]\\s*(.+)$",
                              text::kIgnoreCase | text::kDotAll);
  auto m = re.match(text::trim(docx_io::cell_text(cell(table, 0, 0))));
  return m ? text::trim(m.group(1)) : "";
}

std::vector<std::string> read_juris(Node table, const RowLabels& labels, std::vector<std::string>* raw) {
  std::vector<std::string> out;
  int j = labels.matter_row("jurisdiction");
  if (j < 0) return out;
  int end = labels.matter_row("lead");
  auto rs = rows(table);
  // `last` is exclusive. With the jurisdiction label in row 8 and the lead label in row 12, rows 9
  // to 11 are read; with no lead label below, `last` is 10 and only row 9 is read.
  size_t last = end > j ? static_cast<size_t>(end) : static_cast<size_t>(j) + 2;
  for (size_t r = static_cast<size_t>(j) + 1; r < last && r < rs.size(); ++r) {
    auto cs = cells(rs[r]);
    if (cs.empty()) continue;
    std::string t = docx_io::cell_text(cs[0]);
    if (t.empty()) continue;
    // `raw` keeps a cell whole while `out` gets its parts: "England, France." is one entry in
    // `raw` but "England" and "France" in `out`.
    if (raw && !model::is_na(t)) raw->push_back(t);
    for (auto& piece : text::split(t, ",")) {
      std::string s = text::strip_chars(piece, " .\t\r\n");
      if (!s.empty()) out.push_back(s);
    }
  }
  return out;
}

std::vector<std::string> read_section(Node table, const RowLabels& labels, const std::string& key,
                                      std::string (*joiner)(const std::vector<std::string>&)) {
  std::vector<std::string> out;
  int h = labels.matter_row(key);
  if (h < 0) return out;
  auto rs = rows(table);
  // Row h is the label and h + 1 the column headers, so a label in row 12 puts the first entry in
  // row 14. A row of fewer than three cells ends the section; a blank first cell does not.
  for (size_t r = static_cast<size_t>(h) + 2; r < rs.size(); ++r) {
    auto cs = cells(rs[r]);
    if (cs.size() < 3) break;
    std::string first = docx_io::cell_text(cs[0]);
    std::string low = text::lower(first);
    if (low == "name" || low == "firm name") continue;
    if (first.empty()) continue;
    out.push_back(joiner({first, docx_io::cell_text(cs[1]), docx_io::cell_text(cs[2])}));
  }
  return out;
}

std::vector<model::Matter> read_matters(const docx_io::Document& doc, const TableHeads& tables,
                                        const std::string& kind) {
  std::vector<model::Matter> out;
  const auto& rels = doc.rels;
  for (Node t : tables.starting(kind)) {
    const RowLabels labels(t);
    int rc = labels.matter_row("client");
    // Each answer has its own place relative to its label: client and industry share the row below
    // the client label, the value sits to the right of its label, the cross-border answer is in
    // the label cell itself, and the dates are in the row below theirs.
    std::string client = rc >= 0 ? get(t, rc + 1, 0) : "";

    std::string desc, other;
    model::Rich rich;
    int rs = labels.matter_row("summary");
    if (Node tc = rs >= 0 ? cell(t, rs + 1, 0) : Node()) {
      try {
        auto split = dep::press_split(tc, rels);
        // The plain text must be taken before the narrative is moved away below.
        desc = split.narrative ? clean(docx_io::paragraphs_text(split.narrative->paragraphs)) : "";
        rich = std::move(split.narrative);
        other = text::join(split.links, "\n");
      } catch (const std::exception&) {
        // A description that cannot be split is still kept as plain text. `rich` may already be
        // filled when the failure comes, so it is cleared to agree with `desc`.
        desc = clean(docx_io::cell_text(tc, rels));
        rich.reset();
        other.clear();
      }
    }
    bool real = real_desc(desc);
    // A client name or a real description is enough to keep the matter; press links alone are not.
    // Unfilled blocks of the form drop out here.
    if (client.empty() && !real) continue;

    model::Matter m = model::blank_matter();
    m.title = read_matter_title(t);
    Node hdr = cell(t, 0, 0);
    m.number = hdr ? legal500::read_matter_number(docx_io::cell_text(hdr)) : "";
    m.client_name = client;
    m.industry = rc >= 0 ? get(t, rc + 1, 1) : "";
    if (real) {
      m.description = desc;
      m.description_rich = std::move(rich);
    }
    if (!other.empty()) m.other_info = other;
    int rv = labels.matter_row("value");
    m.value = rv >= 0 ? get(t, rv, 1) : "";
    int rx = labels.matter_row("crossborder");
    m.cross_border = rx >= 0 && text::lower(get(t, rx, 0)).find("yes") != std::string::npos;
    std::vector<std::string> raw;
    m.jurisdictions = read_juris(t, labels, &raw);
    m.cross_border_text = text::join(raw, ", ");
    m.lead_lawyer = read_section(t, labels, "lead", legal500::join_person);
    m.other_team = read_section(t, labels, "team", legal500::join_person);
    m.other_firms = read_section(t, labels, "firms", legal500::join_firm);
    if (int rd = labels.matter_row("dates"); rd >= 0) {
      m.start_date = get(t, rd + 1, 0);
      m.end_date = get(t, rd + 1, 1);
    }
    out.push_back(std::move(m));
  }
  return out;
}

model::Model read(docx_io::Document& doc) {
  docx_io::set_image_source(doc);
  model::Model m = model::blank_canonical();
  const TableHeads tables(doc);

  m.firm.name = get(table_after_label(doc, "Firm Name"), 0, 0);
  if (Node t = table_after_label(doc, "Contact details"))
    m.firm.contact = {get(t, 1, 0), get(t, 1, 1), get(t, 1, 2), get(t, 1, 3)};

  auto [control, box] = practice_target(doc);
  // Three places are tried in turn, each only when the ones before gave nothing: the content
  // control, the text box, then the labelled paragraph. A control still showing its placeholder is
  // skipped, or its prompt would be stored as the practice area.
  if (control && !docx_io::is_placeholder_shown(control)) m.firm.practice_area = clean(docx_io::get_sdt_text(control));
  if (m.firm.practice_area.empty() && box) m.firm.practice_area = clean(get_textbox(box));
  if (m.firm.practice_area.empty()) m.firm.practice_area = practice_in_paragraph(doc);
  if (Node p = para_with(doc, "Country")) m.firm.jurisdiction = clean(get_textbox(p));

  auto& d = m.department;
  d.name = get(table_after_label(doc, "Team or Department Name"), 0, 0);
  if (Node t = table_after_label(doc, "Head(s) of Team")) {
    auto rs = rows(t);
    for (size_t i = 1; i < rs.size(); ++i) {
      std::string name = get(t, i, 0);
      if (name.empty()) continue;
      model::Head h;
      h.name = name;
      h.location = get(t, i, 1);
      h.email = "";
      h.phone = "";
      d.heads.push_back(std::move(h));
    }
  }
  // Both counts are read from the table's first row, in cells 1 and 4 counted from 0.
  Node nums = tables.first_containing("Number of PARTNERS");
  d.num_partners = get(nums, 0, 1);
  d.num_other = get(nums, 0, 4);

  read_free_text(doc, "what sets your practice apart", "we recommend that you include", d.best_known_for,
                 d.best_known_for_rich);
  read_free_text(doc, "existing rankings", "", d.rankings_feedback, d.rankings_feedback_rich);
  read_free_text(doc, "Initiatives and innovation", "this may include initiatives", d.initiatives_innovation,
                 d.initiatives_innovation_rich);

  m.clients.publishable = read_clients(doc, "publishable clients");
  m.clients.confidential = read_clients(doc, "non-publishable clients");

  m.lawyers.leading_individuals = read_lawyers(doc, tables, "Partner: leading", true);
  m.lawyers.next_gen = read_lawyers(doc, tables, "Partner: next generation", false);
  m.lawyers.rising_stars = read_lawyers(doc, tables, "Associate:", false);

  // This lookup ignores letter case but not punctuation, so the brackets must be in the cell. Rows
  // without a name are skipped even when other cells are filled.
  if (Node t = tables.first_containing("Name (English)")) {
    auto rs = rows(t);
    for (size_t i = 1; i < rs.size(); ++i) {
      std::string name = get(t, i, 0);
      if (name.empty()) continue;
      model::Hire h;
      h.name = name;
      h.position = get(t, i, 1);
      h.change = get(t, i, 2);
      h.firm = get(t, i, 3);
      h.date = get(t, i, 4);
      d.hires_departures.push_back(std::move(h));
    }
  }

  // Matching is on the start of the first cell, so "Publishable matter" does not pick up
  // "Non-publishable matter" blocks and the two lists stay apart.
  m.matters_publishable = read_matters(doc, tables, "Publishable matter");
  m.matters_confidential = read_matters(doc, tables, "Non-publishable matter");
  return m;
}

}  // namespace qv::legal500_old
