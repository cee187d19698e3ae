/*
 * Finds answers in the older form by its wording and layout. Lookups go from a label paragraph or
 * a table's first cell to a table, then from a label row to a cell, where get() cleans the text
 * and blanks it when it is only the form's own wording. Label rows and wording are compared after
 * norm(), while paragraph and table-head searches ignore letter case but not punctuation. A failed
 * lookup gives a null node, -1 or an empty string, which callers test or pass on.
 */
#include "legal500_old/locate.h"

#include "legal500_old/deps.h"
#include "docx_io/text.h"
#include "model/model.h"
#include "util/text.h"

#include <algorithm>
#include <set>

namespace qv::legal500_old {

namespace {
bool icontains(const std::string& hay, const std::string& needle) {
  return text::lower(hay).find(text::lower(needle)) != std::string::npos;
}
}  // namespace

std::string ptext(Node p) { return text::trim(docx_io::para_text_with_breaks(p)); }

std::vector<Node> ordered(const docx_io::Document& doc) {
  std::vector<Node> out;
  for (Node c = doc.body.first_child(); c; c = c.next_sibling())
    if (docx_io::is(c, "w:p") || docx_io::is(c, "w:tbl")) out.push_back(c);
  return out;
}

std::vector<Node> all_tables(const docx_io::Document& doc) { return docx_io::iter_tables(doc.body); }
std::vector<Node> rows(Node table) { return docx_io::table_rows(table); }
std::vector<Node> cells(Node row) { return docx_io::row_cells(row); }

// A row or column past the end gives a null node, since readers ask for fixed positions. They also
// pass in a null table after a failed lookup, so rows() has to yield nothing for it.
Node cell(Node table, size_t r, size_t c) {
  auto rs = rows(table);
  if (r >= rs.size()) return {};
  auto cs = cells(rs[r]);
  return c < cs.size() ? cs[c] : Node();
}

std::string first_cell_text(Node table) { return docx_io::cell_text(cell(table, 0, 0)); }

namespace {

// The older form's own wording: labels, column headers, placeholders, guidance. Compared
// after norm(), so letter case, white space and punctuation do not matter.
const char* const kWording[] = {
    // answer labels of the lawyer blocks and list tables
    "name", "location", "ranked in the previous edition y n", "ranked in the previous edition",
    "supporting information", "supporting information why this lawyer stands out key work this year", "job title",
    "email", "phone", "client name", "new client yes no", "new client", "name english", "position", "joined left",
    "firm joined from left for", "date", "office", "practice area", "firm name", "role details", "advising",
    "end date", "end date or current status", "jurisdictions involved one per row", "was it cross border",
    // placeholders
    "choose an item", "click or tap here to enter text", "click here to enter text", "enter text here",
    "select practice area", "select practice area here",
};

const std::set<std::string>& wording() {
  static const std::set<std::string> all = [] {
    std::set<std::string> s;
    for (const char* w : kWording) s.insert(norm(w));
    // Taking the matter labels from matter_fields() means that a variant added there is also
    // refused as an answer.
    for (const auto& [key, labels] : matter_fields())
      for (const auto& l : labels) s.insert(norm(l));
    return s;
  }();
  return all;
}

}  // namespace

// The whole text must match, so "Office" is wording but "London office" is an answer. Text without
// ASCII letters or digits normalises to nothing and is not wording, which keeps a name in another
// script.
bool is_wording(const std::string& text) {
  std::string n = norm(text);
  return !n.empty() && wording().count(n) > 0;
}

std::string answer(const std::string& raw) {
  std::string v = model::clean(raw);
  return is_wording(v) ? std::string() : v;
}

std::string get(Node table, size_t r, size_t c) {
  Node tc = cell(table, r, c);
  return tc ? answer(docx_io::cell_text(tc)) : "";
}

// The first paragraph holding the label switches the search on, and the next table wins however
// many paragraphs lie between. Labels inside tables are not seen, because ordered() gives only
// direct children of the body.
Node table_after_label(const docx_io::Document& doc, const std::string& label) {
  bool seen = false;
  for (Node n : ordered(doc)) {
    if (!seen) {
      seen = docx_io::is(n, "w:p") && icontains(ptext(n), label);
    } else if (docx_io::is(n, "w:tbl")) {
      return n;
    }
  }
  return {};
}

Node para_with(const docx_io::Document& doc, const std::string& label) {
  for (Node p : docx_io::iter(doc.body, "w:p"))
    if (icontains(ptext(p), label)) return p;
  return {};
}

TableHeads::TableHeads(const docx_io::Document& doc) {
  for (Node t : all_tables(doc)) heads_.emplace_back(t, text::lower(text::trim(first_cell_text(t))));
}

std::vector<Node> TableHeads::starting(const std::string& prefix) const {
  std::vector<Node> out;
  std::string pre = text::lower(prefix);
  for (const auto& [t, head] : heads_)
    if (text::starts_with(head, pre)) out.push_back(t);
  // A table that wraps a block in its first cell reads as starting like the block;
  // only the block itself counts.
  auto wraps_another = [&](Node t) {
    // Walks up from each match; if the walk meets t, t is an outer table. When the first cell of
    // table A holds block B, both match the prefix, B's ancestors include A, and only B is
    // returned.
    for (Node o : out)
      for (Node p = o.parent(); p; p = p.parent())
        if (p == t) return true;
    return false;
  };
  std::vector<Node> blocks;
  for (Node t : out)
    if (!wraps_another(t)) blocks.push_back(t);
  return blocks;
}

Node TableHeads::first_containing(const std::string& needle) const {
  const std::string low = text::lower(needle);
  for (const auto& [t, head] : heads_)
    if (head.find(low) != std::string::npos) return t;
  return {};
}

std::vector<Node> tables_starting(const docx_io::Document& doc, const std::string& prefix) {
  return TableHeads(doc).starting(prefix);
}

std::pair<Node, Node> practice_target(const docx_io::Document& doc) {
  auto sdts = docx_io::iter_sdts(doc.root);
  return {sdts.empty() ? Node() : sdts.front(), para_with(doc, "type in this box")};
}

std::string norm(const std::string& s) {
  // Every cell of a table is compared this way: ASCII text needs no regex, only its words
  // of letters and digits joined by single spaces.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out;
    out.reserve(s.size());
    // A gap is written only when another word follows, so no space leads or trails: "Joined/Left?"
    // gives "joined left".
    bool gap = false;
    for (char c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        if (gap && !out.empty()) out.push_back(' ');
        out.push_back(c);
        gap = false;
      } else {
        gap = true;
      }
    }
    return out;
  }
  // Non-ASCII characters act as separators here, just as punctuation does, so the result again
  // holds only ASCII words joined by single spaces.
  static const text::Regex other("[^a-z0-9]+");
  return text::trim(text::collapse_ws(other.sub(" ", text::lower(s))));
}

RowLabels::RowLabels(Node table) {
  for (Node r : rows(table)) {
    auto cs = cells(r);
    // A row without cells still takes a slot, so an index here is also the row's index in the
    // table.
    norm_.push_back(cs.empty() ? std::string() : norm(docx_io::cell_text(cs[0])));
  }
}

int RowLabels::find(const std::string& label) const {
  std::string want = norm(label);
  // An empty string is found in every text, so without this test a blank label would match some
  // row.
  if (want.empty()) return -1;
  int best = -1;
  size_t best_len = 0;
  for (size_t i = 0; i < norm_.size(); ++i) {
    const std::string& have = norm_[i];
    if (have.find(want) == std::string::npos) continue;
    // The shortest text is closest to a bare label: for "Industry", a row reading "Industry" (8)
    // beats "Industry sector" (15). On a tie the upper row stays.
    if (best < 0 || have.size() < best_len) {
      best = static_cast<int>(i);
      best_len = have.size();
    }
  }
  return best;
}

// Label order outranks length: a later variant is tried only when the earlier ones match no row.
int RowLabels::find_any(const std::vector<std::string>& labels) const {
  for (auto& l : labels)
    if (int r = find(l); r >= 0) return r;
  return -1;
}

int RowLabels::matter_row(const std::string& key) const {
  for (auto& [k, labels] : matter_fields())
    if (k == key) return find_any(labels);
  return -1;
}

int mrow(Node table, const std::string& key) { return RowLabels(table).matter_row(key); }

const std::vector<std::pair<std::string, std::vector<std::string>>>& matter_fields() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> f = {
      {"client", {"Name of client", "Client name"}},
      {"industry", {"Industry sector", "Industry"}},
      {"summary",
       {"Matter summary", "Matter description", "Summary of matter", "Summary of the matter",
        "Description of the matter"}},
      {"value", {"Deal value", "Matter value", "Value of the matter", "Deal/matter value"}},
      {"crossborder", {"Was it cross-border", "cross-border", "cross border"}},
      {"jurisdiction", {"Jurisdictions involved", "Jurisdiction involved", "Jurisdictions/countries"}},
      {"lead", {"Lead partner", "Lead lawyer", "Lead partners"}},
      {"team", {"Other key team members", "Other team members", "Key team members"}},
      {"firms", {"Other firms advising", "Other firms", "Other advisers", "Other advisors"}},
      {"dates", {"Start date", "Date of completion"}},
  };
  return f;
}

std::string get_textbox(Node p) {
  if (!p) return "";
  // The first box that holds text: after a round trip through another program an empty
  // box can come first.
  for (Node box : docx_io::iter(p, "w:txbxContent")) {
    std::vector<std::string> parts;
    for (Node q : docx_io::children(box, "w:p")) parts.push_back(docx_io::text_of(q));
    std::string t = text::trim(text::join(parts, " "));
    // Word often stores one text box twice, as a drawing and as a fallback copy, so stopping at
    // the first filled box keeps the text from doubling.
    if (!t.empty()) return t;
  }
  return "";
}

}  // namespace qv::legal500_old
