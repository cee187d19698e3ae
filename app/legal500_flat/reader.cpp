// Reads a Legal 500 copy whose content controls were removed: answers stand in tables
// after a label paragraph or under a label row, much like the Chambers form.
#include "legal500_flat/flat.h"
#include "legal500_flat/legal500_flat.h"
#include "legal500_old/deps.h"
#include "docx_io/rich.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "util/text.h"

#include <algorithm>
#include <tuple>

namespace qv::legal500_flat {

namespace dep = legal500_old::dep;

namespace {

// The flattened form's own labels and column headers: an answer cell that still reads
// as one of them holds no answer. Compared lower-cased with white space collapsed.
const char* const kWording[] = {
    "name", "location", "ranked in the previous edition?", "supporting information", "name of client",
    "industry sector", "matter description", "deal value", "was it cross-border?", "jurisdiction(s) involved",
    "lead partner(s)", "other key team members", "other firms advising", "firm name", "role details", "advising",
    "office", "practice area", "start date", "end date", "job title", "email", "phone", "new client?",
    "number of partners", "number of other lawyers", "team or department name",
};

// A cleaned answer; placeholders and the form's own labels read as "".
std::string clean(std::string_view value) {
  std::string v = model::clean(value);
  // Normalised for the comparison only; the text returned is v. The whole cell must equal a label:
  // "Deal  Value" reads as "", while an answer that merely contains "office" is kept.
  std::string n = text::trim(text::collapse_ws(text::lower(v)));
  for (const char* w : kWording)
    if (n == w) return {};
  return v;
}

const Rels& or_empty(const Rels* rels) {
  static const Rels none;
  return rels ? *rels : none;
}

std::string low(const std::string& s) { return text::lower(text::trim(s)); }
// Only s is lower-cased, so the prefix must be given in lower case.
bool begins(const std::string& s, const char* prefix) { return text::starts_with(low(s), prefix); }
// A missing cell reads as "", which lets rows of different widths be handled without length
// checks.
std::string at(const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : ""; }

std::vector<std::string> first_row_texts(Node table) {
  auto rs = docx_io::table_rows(table);
  return rs.empty() ? std::vector<std::string>{} : row_texts(rs[0], nullptr);
}

// Row texts of a whole table; the first row without link rendering.
std::vector<std::vector<std::string>> table_texts(const std::vector<Node>& rows, const Rels* rels) {
  // Entry i belongs to rows[i], with no row left out, because the parsers index both side by side.
  std::vector<std::vector<std::string>> out;
  for (size_t i = 0; i < rows.size(); ++i) out.push_back(row_texts(rows[i], i == 0 ? nullptr : rels));
  return out;
}

Node first_cell(Node row) {
  auto cs = docx_io::row_cells(row);
  return cs.empty() ? Node() : cs[0];
}

// Skips one header row if its first cell equals the header exactly, then takes a row at a time
// until a matter label or the end. Rows whose first cell is blank or guidance are passed over. The
// returned index is the stopping row itself, so the caller goes on by parsing it: from start 5,
// with the header in row 5, an entry in row 6 and "Start date" in row 7, the result is one entry
// and 7.
template <typename Entry>
std::pair<std::vector<std::string>, size_t> collect(const std::vector<Node>& rows, size_t start, const Rels* rels,
                                                    const char* header, Entry entry) {
  std::vector<std::string> out;
  size_t i = start;
  if (i < rows.size() && at(row_texts(rows[i], nullptr), 0) == header) ++i;
  for (; i < rows.size(); ++i) {
    auto t = row_texts(rows[i], rels);
    std::string first = at(t, 0);
    if (is_matter_header(first)) break;
    if (first.empty() || boiler(first)) continue;
    out.push_back(entry(t));
  }
  return {out, i};
}

std::vector<model::Client> read_client_list(Node table, const Rels* rels) {
  std::vector<model::Client> out;
  auto rows = docx_io::table_rows(table);
  for (size_t i = 1; i < rows.size(); ++i) {
    auto t = row_texts(rows[i], rels);
    std::string first = at(t, 0);
    if (first.empty() || boiler(first)) continue;
    out.push_back({clean(first), model::yesno(at(t, 1))});
  }
  return out;
}

// Takes the counts by position, not by label: the first short cell with a digit is the partners,
// the second the other lawyers, going row by row. Up to eight characters pass, so "12" counts and
// "approx. 5", with nine, does not.
void read_counts(Node table, model::Department& d) {
  static const text::Regex digit("\\d");
  std::vector<std::string> found;
  for (Node tr : docx_io::table_rows(table))
    for (Node tc : docx_io::row_cells(tr)) {
      std::string t = text::trim(docx_io::cell_text(tc));
      if (t.empty() || text::length(t) > 8) continue;
      if (digit.test(t)) found.push_back(t);
    }
  if (found.size() > 0) d.num_partners = found[0];
  if (found.size() > 1) d.num_other = found[1];
}

}  // namespace

// A phrase may stand anywhere in the text. Blank text is not guidance, so callers test for it
// separately. The trailing space in "to add " means that more text must follow the phrase, since
// the input is trimmed first.
bool boiler(const std::string& s) {
  static const char* const phrases[] = {"right-click",   "right click", "insert row",       "to add ",
                                        "add more",      "add additional", "simply click", "click here",
                                        "enter text",    "choose one",  "select practice",  "type in this box",
                                        "drop-down",     "dropdown",    "if you would like"};
  std::string t = low(s);
  if (t.empty()) return false;
  for (const char* p : phrases)
    if (t.find(p) != std::string::npos) return true;
  return false;
}

// Marks the rows at which a list inside a matter ends; collect and the jurisdiction loop stop on
// them. Labels are matched by their start, so "Jurisdiction(s) involved" is caught by
// "jurisdiction".
bool is_matter_header(const std::string& s) {
  static const char* const stops[] = {"lead partner",     "other key team",     "other firms advising",
                                      "start date",       "end date",           "jurisdiction",
                                      "deal value",       "matter description", "matter summary",
                                      "name of client",   "was it cross",       "publishable matter",
                                      "non-publishable matter"};
  std::string t = low(s);
  for (const char* p : stops)
    if (text::starts_with(t, p)) return true;
  return false;
}

// Blank cells stay as "" so that an index is also the cell's position in the row.
std::vector<std::string> row_texts(Node row, const Rels* rels) {
  std::vector<std::string> out;
  for (Node tc : docx_io::row_cells(row)) out.push_back(text::trim(docx_io::cell_text(tc, or_empty(rels))));
  return out;
}

// Looks at the direct children of body only, so a table nested in a cell is not listed. Blank
// paragraphs do not replace the label, and each table uses it up: a second table straight after
// the first gets "".
std::vector<Section> sections(Node body) {
  std::vector<Section> out;
  std::string label;
  for (Node c = body.first_child(); c; c = c.next_sibling()) {
    if (docx_io::is(c, "w:p")) {
      std::string t = text::trim(docx_io::para_text_with_breaks(c));
      if (!t.empty()) label = t;
    } else if (docx_io::is(c, "w:tbl")) {
      out.push_back({label, c});
      label.clear();
    }
  }
  return out;
}

// A role in brackets at the end of the name is taken out and put first among the extras, followed
// by practice and office: "X (Counsel)" with office "London" and practice "Tax" gives "X (Counsel,
// Tax, London)". With no extras the bare name is returned.
std::string person_str(const std::string& name, const std::string& office, const std::string& practice) {
  static const text::Regex paren("^(.*?)\\s*\\((.*?)\\)\\s*$", text::kDotAll);
  std::string n = legal500::strip_entry_end(name);
  std::string base = text::trim(n), role;
  if (auto m = paren.fullmatch(n)) {
    base = text::trim(m.group(1));
    role = text::trim(m.group(2));
  }
  std::vector<std::string> extra;
  for (const std::string& s : {role, practice, office})
    if (!s.empty()) extra.push_back(s);
  return extra.empty() ? base : base + " (" + text::join(extra, ", ") + ")";
}

std::pair<std::vector<std::string>, size_t> collect_people(const std::vector<Node>& rows, size_t start,
                                                           const Rels* rels) {
  return collect(rows, start, rels, "Name",
                 [](const std::vector<std::string>& t) { return person_str(at(t, 0), at(t, 1), at(t, 2)); });
}

std::pair<std::vector<std::string>, size_t> collect_firms(const std::vector<Node>& rows, size_t start,
                                                          const Rels* rels) {
  // Cells "Firm A", "Counsel" and "the lender" give "Firm A", an en dash, then "Counsel to the
  // lender"; a blank second or third cell drops its part together with its connector.
  return collect(rows, start, rels, "Firm name", [](const std::vector<std::string>& t) {
    std::string s = at(t, 0);
    if (!at(t, 1).empty()) s += " \u2013 " + at(t, 1);
    if (!at(t, 2).empty()) s += " to " + at(t, 2);
    return s;
  });
}

// Walks the rows with one cursor. Depending on the label, the answer is in the next row, in the
// label's own row or in the run of rows below it, and each branch leaves i on the next row to
// examine. Every branch moves i forward, an unknown row by one, so the loop ends.
model::Matter parse_matter(const std::vector<Node>& rows, const Rels* rels) {
  model::Matter m = model::blank_matter();
  auto texts = table_texts(rows, rels);
  size_t n = rows.size();
  size_t i = 0;
  while (i < n) {
    std::string first = at(texts[i], 0);
    if (first == "Name of client") {
      if (i + 1 < n) {
        m.client_name = clean(at(texts[i + 1], 0));
        m.industry = clean(at(texts[i + 1], 1));
      }
      i += 2;
    } else if (begins(first, "matter description") || begins(first, "matter summary")) {
      if (i + 1 < n) {
        // Read from the cell itself and not from texts, because the split needs the cell's content
        // and links. The plain text is taken before the narrative is moved.
        auto split = dep::press_split(first_cell(rows[i + 1]), or_empty(rels));
        m.description = split.narrative ? clean(docx_io::paragraphs_text(split.narrative->paragraphs)) : "";
        m.description_rich = std::move(split.narrative);
        if (!split.links.empty()) m.other_info = text::join(split.links, "\n");
      }
      i += 2;
    } else if (begins(first, "deal value")) {
      m.value = clean(at(texts[i], 1));
      i += 1;
    } else if (begins(first, "jurisdiction")) {
      size_t j = i + 1;
      for (; j < n; ++j) {
        std::string c = at(texts[j], 0);
        if (is_matter_header(c)) break;
        if (c.empty() || boiler(c)) continue;
        std::string v = clean(c);
        if (v.empty() || model::is_na(v)) continue;
        m.jurisdictions.push_back(v);
      }
      // Derived from the list: one named jurisdiction is enough to make the matter cross-border.
      // Setting i to j then hands the stopping row back to the main loop.
      m.cross_border = !m.jurisdictions.empty();
      m.cross_border_text = text::join(m.jurisdictions, ", ");
      i = j;
    } else if (begins(first, "lead partner")) {
      std::tie(m.lead_lawyer, i) = collect_people(rows, i + 1, rels);
    } else if (begins(first, "other key team")) {
      std::tie(m.other_team, i) = collect_people(rows, i + 1, rels);
    } else if (begins(first, "other firms advising")) {
      std::tie(m.other_firms, i) = collect_firms(rows, i + 1, rels);
    } else if (first == "Start date") {
      if (i + 1 < n) {
        m.start_date = clean(at(texts[i + 1], 0));
        m.end_date = clean(at(texts[i + 1], 1));
      }
      i += 2;
    } else {
      i += 1;
    }
  }
  return m;
}

// Each label's answer stands in the row below, so the loop stops one row short of the end. A match
// does not end the search: a later row with the same label overwrites the earlier answer.
model::Person parse_lawyer(const std::vector<Node>& rows, const Rels* rels, bool ranked) {
  model::Person p;
  auto texts = table_texts(rows, rels);
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    std::string first = at(texts[i], 0);
    if (first == "Name") {
      p.name = clean(at(texts[i + 1], 0));
      p.location = clean(at(texts[i + 1], 1));
      if (ranked) p.ranked_prev = clean(at(texts[i + 1], 2));
    } else if (begins(first, "supporting")) {
      if (Node tc = first_cell(rows[i + 1])) {
        p.supporting = clean(docx_io::cell_text(tc, or_empty(rels)));
        p.supporting_rich = dep::cell_rich(tc, or_empty(rels));
      }
    }
  }
  return p;
}

void read_firm_meta(Node body, model::Model& data) {
  static const std::string pointer = "\u25ba";
  for (Node p : docx_io::iter(body, "w:p")) {
    std::string t = docx_io::para_text_with_breaks(p);
    auto at_ptr = t.find(pointer);
    if (at_ptr == std::string::npos || text::lower(t).find("ractice") == std::string::npos) continue;
    std::string after = text::trim(t.substr(at_ptr + pointer.size()));
    // A paragraph with nothing or only guidance after the pointer does not end the search; the
    // first usable one does.
    if (after.empty() || text::lower(after).find("type in this box") != std::string::npos) continue;
    // For "France - Tax" the separator is at 6 and the area starts at 9. The jurisdiction is set
    // only if still empty, the practice area regardless.
    auto dash = after.find(" - ");
    if (dash != std::string::npos) {
      if (data.firm.jurisdiction.empty()) data.firm.jurisdiction = clean(after.substr(0, dash));
      data.firm.practice_area = clean(after.substr(dash + 3));
    } else {
      data.firm.practice_area = clean(after);
    }
    return;
  }
}

// Each table is identified by the paragraph before it or by its own first row, and the first test
// that matches takes it, so the order of the tests matters. Tables that match none are ignored.
model::Model read(docx_io::Document& doc) {
  docx_io::set_image_source(doc);
  const Rels* rels = &doc.rels;
  model::Model m = model::blank_canonical();
  std::vector<std::vector<model::Client>> client_lists;
  for (auto& [label, table] : sections(doc.body)) {
    auto rows = docx_io::table_rows(table);
    if (rows.empty()) continue;
    auto head = first_row_texts(table);
    std::string first = at(head, 0);
    auto has_cell = [&](const char* s) { return std::find(head.begin(), head.end(), s) != head.end(); };
    std::string lab = low(label);
    if (text::starts_with(lab, "firm name") && rows.size() == 1) {
      m.firm.name = clean(first);
    } else if (lab.find("team or department name") != std::string::npos && rows.size() == 1) {
      m.department.name = clean(first);
    } else if (first == "Name" && has_cell("Email")) {
      if (rows.size() > 1) {
        auto t = row_texts(rows[1], rels);
        m.firm.contact = {clean(at(t, 0)), clean(at(t, 1)), clean(at(t, 2)), clean(at(t, 3))};
      }
    } else if (first == "Name" && has_cell("Location") && head.size() == 2) {
      for (size_t i = 1; i < rows.size(); ++i) {
        auto t = row_texts(rows[i], rels);
        if (at(t, 0).empty() || boiler(at(t, 0))) continue;
        model::Head h;
        h.name = clean(at(t, 0));
        h.location = clean(at(t, 1));
        h.email = "";
        h.phone = "";
        m.department.heads.push_back(std::move(h));
      }
    } else if (begins(first, "number of partners")) {
      read_counts(table, m.department);
    } else if (lab.find("sets your practice apart") != std::string::npos) {
      m.department.best_known_for = clean(first);
      m.department.best_known_for_rich = dep::cell_rich(first_cell(rows[0]), or_empty(rels));
    } else if (begins(first, "feedback on") || lab.find("think of our") != std::string::npos) {
      m.department.rankings_feedback = clean(first);
      m.department.rankings_feedback_rich = dep::cell_rich(first_cell(rows[0]), or_empty(rels));
    } else if (begins(first, "active key clients")) {
      // The two lists are told apart by order alone: after the loop the first becomes the
      // publishable clients and the second the confidential ones, and further lists are ignored.
      client_lists.push_back(read_client_list(table, rels));
    } else if (begins(first, "partner: leading")) {
      // Only this tier reads the ranking column. As in the two tiers below, a table that yields no
      // name is dropped.
      auto p = parse_lawyer(rows, rels, true);
      if (!p.name.empty()) m.lawyers.leading_individuals.push_back(std::move(p));
    } else if (begins(first, "partner: next generation")) {
      auto p = parse_lawyer(rows, rels);
      if (!p.name.empty()) m.lawyers.next_gen.push_back(std::move(p));
    } else if (begins(first, "associate:")) {
      auto p = parse_lawyer(rows, rels);
      if (!p.name.empty()) m.lawyers.rising_stars.push_back(std::move(p));
    } else if (begins(first, "publishable matter") || begins(first, "non-publishable matter")) {
      auto mt = parse_matter(rows, rels);
      // A table with neither client nor description is dropped. "Non-publishable" does not begin
      // with "publishable", so the prefix test below separates the two kinds.
      if (!mt.client_name.empty() || !mt.description.empty())
        (begins(first, "publishable") ? m.matters_publishable : m.matters_confidential).push_back(std::move(mt));
    }
  }
  if (client_lists.size() > 0) m.clients.publishable = std::move(client_lists[0]);
  if (client_lists.size() > 1) m.clients.confidential = std::move(client_lists[1]);
  read_firm_meta(doc.body, m);
  return m;
}

}  // namespace qv::legal500_flat
