/*
 * Finds the structure of the form in its tables: field codes such as "D5" in a row's first cell,
 * matter headings, and the answer rows under the codes. TableIndex reads the first cells and
 * headings once, and the overloads that take it share that work, while those that take a body
 * either build an index or read the tables directly. walk_simple_fields ties the parts together:
 * it pairs codes with answers, tracks which section the rows belong to and, for a code that lost
 * its number, asks recover_code to find it from labels learnt elsewhere in the same document. Fast
 * checks on ASCII characters come before the patterns and must agree with them.
 */
#include "chambers/layout.h"

#include "docx_io/text.h"
#include "util/text.h"

#include <algorithm>
#include <set>

namespace qv::chambers {

using text::Regex;

// The codes that learn_field_codes and walk_simple_fields pass over. is_special spells out the
// same five by hand, so a change here must be made there too.
const std::vector<std::string> SPECIAL = {"A4", "B8", "B9", "D0", "E0"};
const std::vector<std::string> HEADS_NEEDLE = {"Head or Heads", "Department Head"};

// The order here is the order of the labels in both lists that coverage returns.
const std::vector<std::pair<std::string, std::string>> COVERAGE_LABELS = {
    {"B1", "Department name"},
    {"B2", "Number of partners"},
    {"B3", "Number of other lawyers"},
    {"B8", "Hires / departures"},
    {"B9", "Ranked lawyers"},
    {"C2", "Feedback on rankings"},
    {"D0", "Publishable clients"},
    {"E0", "Confidential clients"},
    {"D5", "Lead lawyer"},
    {"D6", "Other team members"},
    {"D7", "Other firms advising"},
    {"D8", "Date / status"},
    {"D9", "Other information (press coverage)"},
};

bool is_special(std::string_view code) {
  // SPECIAL, without a search: every row with a code asks
  return code.size() == 2 && ((code[1] == '0' && (code[0] == 'D' || code[0] == 'E')) ||
                              (code[0] == 'A' && code[1] == '4') || (code[0] == 'B' && (code[1] == '8' || code[1] == '9')));
}

// Covers D1 to D9 and E1 to E9. The client lists D0 and E0 are outside it, and so is a longer code
// such as "D10".
bool is_matter_code(std::string_view code) {
  return code.size() == 2 && (code[0] == 'D' || code[0] == 'E') && code[1] >= '1' && code[1] <= '9';
}

// A row without a cell gives "", which keeps the texts in TableIndex in step with the rows.
std::string first_cell_text(Node row) {
  Node first = row.child("w:tc");
  return first ? docx_io::cell_text(first) : std::string();
}

namespace {
bool ascii_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// The code must open the text as a capital A to E with one or two digits and then a word boundary:
// "B1: Name" gives "B1" and "B10 Heads" gives "B10", while "B1x" and "B123" give nothing.
std::optional<std::string> field_code(std::string_view text) {
  static const Regex code_re(R"(^([A-E]\d{1,2})\b)");
  // Most first cells settle on their first ASCII characters; the pattern decides the rest
  // (digits and word characters beyond ASCII).
  if (text.empty() || text[0] < 'A' || text[0] > 'E') return std::nullopt;
  // Counts the letter and at most two digits, so it ends at 1, 2 or 3.
  size_t n = 1;
  while (n < 3 && n < text.size() && ascii_digit(text[n])) ++n;
  if (n > 1) {
    if (n == text.size()) return std::string(text);
    const auto next = static_cast<unsigned char>(text[n]);
    if (next < 0x80) {
      // a word character after the digits leaves no boundary, however few digits are taken
      if (ascii_word(static_cast<char>(next))) return std::nullopt;
      return std::string(text.substr(0, n));
    }
  } else if (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80) {
    return std::nullopt;
  }
  if (auto m = code_re.match(text)) return m.group(1);
  return std::nullopt;
}

namespace {
std::string one_line(std::string_view text) { return text::trim(text::replace_all(text, "\n", " ")); }
}  // namespace

// "Non-publishable matter 2: Project X" gives the confidential section, number "2" and title
// "Project X". The number stays text. Two cheap tests run before the pattern, and they may let a
// wrong row through but must not turn a real heading away.
std::optional<MatterHeading> matter_heading(std::string_view text) {
  static const Regex title_re(
      R"(^(?<kind>publishable|non-?publishable|confidential)\s+matter\s+(?<num>\d+)\s*[:.–—-]?\s*(?<title>.*)$)",
      text::kIgnoreCase | text::kDotAll);
  // Every heading holds "matter" (no other character folds to these letters), and few rows do.
  static const auto has_matter = [](std::string_view t) {
    for (size_t i = 0; i + 6 <= t.size(); ++i) {
      size_t k = 0;
      while (k < 6 && (t[i + k] | 0x20) == "matter"[k]) ++k;
      if (k == 6) return true;
    }
    return false;
  };
  // A heading starts with its kind: a row that starts with any other ASCII character is none.
  static const auto may_start_kind = [](std::string_view t) {
    size_t i = t.find_first_not_of(" \t\r\n\v\f");
    if (i == std::string_view::npos) return false;
    unsigned char c = static_cast<unsigned char>(t[i]);
    // A first character beyond ASCII may be white space that the pattern accepts, so it passes.
    return c >= 0x80 || ((c | 0x20) == 'p' || (c | 0x20) == 'n' || (c | 0x20) == 'c');
  };
  if (!may_start_kind(text) || !has_matter(text)) return std::nullopt;
  // Line breaks become spaces first, so a heading broken over two lines still matches.
  auto m = title_re.match(one_line(text));
  if (!m) return std::nullopt;
  MatterHeading h;
  // Only the kind that begins with "publishable" is public; "non-publishable" begins otherwise and
  // falls in with "confidential".
  h.section = text::starts_with(text::lower(m.group("kind")), "publishable") ? Section::Pub : Section::Conf;
  h.number = m.group("num");
  h.title = m.group("title");
  return h;
}

// Gives labels a common form for lookup: "Department name:" followed by a line of guidance gives
// "department name". Both routes through the function must yield the same key, or a label learnt
// by one would not be found by the other.
std::string label_key(std::string_view label) {
  static const Regex non_alnum(R"([^a-z0-9]+)");
  const std::string_view first = label.substr(0, std::min(label.find('\n'), label.size()));
  // Lower-case, runs of anything but a-z and 0-9 to one space, by hand while the text is
  // ASCII. The key keeps 40 characters, so the rest of a long label is never read; a
  // character beyond ASCII before then may lower-case to ASCII letters: the pattern decides.
  char key[41];
  size_t n = 0;
  bool gap = false;
  for (char c : first) {
    if (n >= 40) break;
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::string whole = text::strip_chars(non_alnum.sub(" ", text::lower(first)), " ");
      return whole.substr(0, std::min<size_t>(whole.size(), 40));  // only ASCII is left: bytes are characters
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // The space is written only once another character follows, so the key has no leading space
      // and none for a trailing run. With 39 characters held, the space and the letter bring the
      // count to 41, hence the buffer's size and the cut to 40 at the end.
      if (gap && n > 0) key[n++] = ' ';
      gap = false;
      key[n++] = c;
    } else {
      gap = true;
    }
  }
  return std::string(key, std::min<size_t>(n, 40));
}

// The first table in document order whose top left cell contains one of the needles, compared with
// case; an empty Node if there is none.
Node find_table(const TableIndex& index, const std::vector<std::string>& needles) {
  for (const auto& tbl : index.tables) {
    if (tbl.rows.empty()) continue;
    for (const auto& n : needles)
      if (text::contains(tbl.first[0], n)) return tbl.tbl;
  }
  return {};
}

Node find_table(Node body, const std::vector<std::string>& needles) {
  for (Node tbl : docx_io::iter_tables(body)) {
    auto rows = docx_io::table_rows(tbl);
    if (rows.empty()) continue;
    const std::string t = first_cell_text(rows[0]);
    for (const auto& n : needles)
      if (text::contains(t, n)) return tbl;
  }
  return {};
}

// Gives the row after the header, which equals rows.size() when the header is the last row, so a
// caller must check the bound. With `contains` the label may stand anywhere in the row's joined
// cells; otherwise the first cell, trimmed, must equal it exactly.
std::optional<size_t> data_start_index(const std::vector<Node>& rows, std::string_view label, bool contains) {
  for (size_t i = 0; i < rows.size(); ++i) {
    auto cells = docx_io::row_cells(rows[i]);
    if (cells.empty()) continue;
    bool header = false;
    if (contains) {
      std::vector<std::string> texts;
      for (Node c : cells) texts.push_back(docx_io::cell_text(c));
      header = text::contains(text::join(texts, " "), label);
    } else {
      header = text::trim(docx_io::cell_text(cells[0])) == label;
    }
    if (header) return i + 1;
  }
  return std::nullopt;
}

// rows, first and heading run in parallel: entry i of each describes the same row, and the walks
// below rely on it.
TableIndex::TableIndex(Node body) {
  for (Node tbl : docx_io::iter_tables(body)) {
    Table t{tbl, docx_io::table_rows(tbl), {}, {}};
    t.first.reserve(t.rows.size());
    for (Node r : t.rows) {
      t.first.push_back(first_cell_text(r));
      t.heading.push_back(matter_heading(t.first.back()));
    }
    tables.push_back(std::move(t));
  }
}

LabelMap learn_field_codes(Node body) { return learn_field_codes(TableIndex(body)); }

// Maps a label to its codes in order of appearance, without repeats: "D5 Lead lawyer" and "E5 Lead
// lawyer" give "lead lawyer" with D5 and E5. Special codes are left out, so recover_code cannot
// return one from this map.
LabelMap learn_field_codes(const TableIndex& index) {
  LabelMap known;
  for (const auto& tbl : index.tables) {
    for (const std::string& t : tbl.first) {
      auto code = field_code(t);
      if (!code || is_special(*code)) continue;
      std::string key = label_key(std::string_view(t).substr(code->size()));
      if (key.empty()) continue;
      auto& codes = known[key];
      if (std::find(codes.begin(), codes.end(), *code) == codes.end()) codes.push_back(*code);
    }
  }
  return known;
}

// The label finds the candidates and the surviving letter picks among them: "E Lead lawyer" finds
// D5 and E5 and gives E5. If several share the letter, the first learnt wins; if none does,
// nothing is guessed.
std::optional<std::string> recover_code(std::string_view text, const LabelMap& known) {
  static const Regex bare_re(R"(^([A-E])\s+(\S.*)$)", text::kDotAll);
  if (known.empty()) return std::nullopt;
  const std::string trimmed = text::trim(text);
  // a lone capital A to E, then white space (ASCII or not)
  if (trimmed.size() < 3 || trimmed[0] < 'A' || trimmed[0] > 'E') return std::nullopt;
  const auto second = static_cast<unsigned char>(trimmed[1]);
  if (second < 0x80 && second != ' ' && (second < '\t' || second > '\r')) return std::nullopt;
  auto m = bare_re.match(trimmed);
  if (!m) return std::nullopt;
  auto it = known.find(label_key(m.group(2)));
  if (it == known.end()) return std::nullopt;
  const std::string letter = m.group(1);
  for (const auto& code : it->second)
    if (code.compare(0, 1, letter) == 0) return code;
  return std::nullopt;
}

std::vector<FieldEntry> walk_simple_fields(Node body) { return walk_simple_fields(TableIndex(body)); }

namespace {
// Whether `text` may be a code that lost its number ("E Lead lawyer"): past white space, a
// capital A to E, then white space. False only where recover_code finds nothing.
bool may_lack_number(std::string_view text) {
  auto ascii_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t i = 0;
  while (i < text.size() && ascii_space(text[i])) ++i;
  // Three bytes are the least a letter, a space and a label need; the test also guards the reads
  // below.
  if (text.size() - i < 3) return false;
  if (static_cast<unsigned char>(text[i]) >= 0x80) return true;  // other white space: recover_code decides
  if (text[i] < 'A' || text[i] > 'E') return false;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  return second >= 0x80 || ascii_space(static_cast<char>(second));
}
}  // namespace

std::vector<FieldEntry> walk_simple_fields(const TableIndex& index) {
  std::optional<LabelMap> known;  // learnt at the first row that may need it; most forms have none
  std::vector<FieldEntry> out;
  // The section carries over from row to row and from table to table until another heading changes
  // it. Rows before the first heading count as publishable.
  Section section = Section::Pub;
  for (const auto& tbl : index.tables) {
    const auto& rows = tbl.rows;
    const auto& texts = tbl.first;
    size_t i = 0;
    while (i < rows.size()) {
      const std::string& t = texts[i];
      if (const auto& h = tbl.heading[i]) section = h->section;
      auto code = field_code(t);
      if (!code && may_lack_number(t)) {
        if (!known) known = learn_field_codes(index);
        code = recover_code(t, *known);
      }
      if (!code || is_special(*code)) {
        ++i;
        continue;
      }
      FieldEntry e{*code, Node(), rows[i], section};
      // The next row is the answer unless it opens with a code of its own; then this field has no
      // answer and `answer` stays an empty Node.
      if (i + 1 < rows.size() && !field_code(texts[i + 1])) e.answer = rows[i + 1];
      out.push_back(e);
      // An answer row is stepped over, so its text is not examined as a field or a heading.
      i += e.answer ? 2 : 1;
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> matter_headings(Node body, bool publishable) {
  return matter_headings(TableIndex(body), publishable);
}

// Keeps document order and strips punctuation around the title, so a heading with nothing but a
// dash after its number gives an empty title.
std::vector<std::pair<std::string, std::string>> matter_headings(const TableIndex& index, bool publishable) {
  const Section want = publishable ? Section::Pub : Section::Conf;
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& tbl : index.tables)
    for (const auto& h : tbl.heading)
      if (h && h->section == want) out.emplace_back(h->number, text::strip_chars(h->title, " .;:-–—"));
  return out;
}

// The first list holds the labels found, the second those lacking. Codes are read as written, so a
// row that lost its number does not count as present.
std::pair<std::vector<std::string>, std::vector<std::string>> coverage(Node body) {
  std::set<std::string> present;
  for (Node tbl : docx_io::iter_tables(body))
    for (Node row : docx_io::table_rows(tbl))
      if (auto code = field_code(first_cell_text(row))) present.insert(text::upper(*code));
  // B9 also counts as present when its phrase occurs anywhere in the body text, even if no row
  // carries the code.
  if (text::contains(text::lower(docx_io::body_text(body)), text::lower(LAWYERS_NEEDLE))) present.insert("B9");
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const auto& [code, label] : COVERAGE_LABELS) (present.count(code) ? out.first : out.second).push_back(label);
  return out;
}

}  // namespace qv::chambers
