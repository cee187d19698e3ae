/*
 * Cuts free-text form answers into model values and renders model values back as answer text. The
 * cutting functions normalise white space, split on separators and then drop pieces that carry no
 * information; the rendering functions put the parts together in a shape the cutting side can read
 * again, such as "Yes - France, Spain" or "Completed. Start date: 3 May 2021". Answer words are
 * known in English and Polish for cross-border answers. The functions keep no state between calls
 * apart from their compiled patterns and the constant word lists, which are compared with
 * lower-cased text.
 */
#include "chambers/grammar.h"

#include "util/text.h"

#include <algorithm>

namespace qv::chambers {

using text::Regex;

// parse_cross tests the whole list and then each piece against these. "n/a" can match only as a
// whole list, because the later cut splits at the slash.
const std::vector<std::string> JURIS_SKIP = {"na",     "and",     "etc",   "others",     "various",
                                             "n/a",    "etc.",    "and others", "among others"};

// Entries must be lower-case: for ASCII answers parse_cross looks them up in lower-cased text
// before it tries the pattern. A name may stand here in two spellings, with accents and without.
const std::vector<std::string> AND_COUNTRIES = {
    "saint vincent and the grenadines",
    "heard island and mcdonald islands",
    "saint pierre and miquelon",
    "bosnia and herzegovina",
    "trinidad and tobago",
    "antigua and barbuda",
    "saint kitts and nevis",
    "sao tome and principe",
    "são tomé and príncipe",
    "turks and caicos",
    "wallis and futuna",
    "england and wales",
    "bonaire, sint eustatius and saba",
};

// Entries must be lower-case, since looks_boilerplate lowers the text but not the phrase.
const std::vector<std::string> BOILERPLATE = {
    "your first sentence should tell us",
    "work highlights should be succinct",
    "you can use the rest of your write",
};

namespace {

// The characters stripped around list pieces.
constexpr std::string_view kDotWs = " .\t\r\n";
// Stands in for a protected " and " while a country list is cut.
constexpr char kShield = '\0';

bool one_of(const std::string& v, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

bool is_alnum(char32_t c) {
  static const Regex re(R"([\p{L}\p{N}])");
  return static_cast<bool>(re.fullmatch(text::from_u32(std::u32string(1, c))));
}

// A prefix test that expects lower-cased text; it does not check that the word ends there.
bool starts_yes(const std::string& low) { return text::starts_with(low, "yes") || text::starts_with(low, "tak"); }
bool starts_no(const std::string& low) { return text::starts_with(low, "no") || text::starts_with(low, "nie"); }

}  // namespace

// Works on code points, so that the letter test beside "and" sees whole characters. Separators are
// dropped but parentheses are kept, and blank pieces are left for split_people to discard: "Ann,
// and Ben" gives "Ann", " " and " Ben".
std::vector<std::string> split_people_parts(std::string_view s) {
  const std::u32string u = text::to_u32(s);
  std::vector<std::string> out;
  std::u32string cur;
  int depth = 0;
  auto lower_is = [](char32_t c, char32_t want) { return c == want || c == want - 32; };
  for (size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c == U'(') {
      ++depth;
    } else if (c == U')') {
      // Held at zero, so a stray ")" does not stop the cuts that follow it.
      depth = std::max(0, depth - 1);
    } else if (depth == 0) {
      if (c == U',' || c == U';' || c == U'&') {
        out.push_back(text::from_u32(cur));
        cur.clear();
        continue;
      }
      // The length test comes first because it guards the reads of the next two characters. "and"
      // must have no letter or digit on either side, which keeps "Sandra" and "Anderson" whole.
      if (i + 3 <= u.size() && lower_is(u[i], U'a') && lower_is(u[i + 1], U'n') && lower_is(u[i + 2], U'd') &&
          (i == 0 || !is_alnum(u[i - 1])) && (i + 3 == u.size() || !is_alnum(u[i + 3]))) {
        out.push_back(text::from_u32(cur));
        cur.clear();
        // With the loop's own step this passes the three letters of "and".
        i += 2;
        continue;
      }
    }
    cur.push_back(c);
  }
  out.push_back(text::from_u32(cur));
  return out;
}

std::vector<std::string> split_people(std::string_view val) {
  std::vector<std::string> out;
  if (val.empty()) return out;
  for (const auto& line : text::split(val, "\n")) {
    for (const auto& raw : split_people_parts(line)) {
      std::string piece = text::trim(raw);
      if (piece.empty()) continue;
      // "Ann, (Partner), Ben" gives "Ann (Partner)" and "Ben". The list runs on across lines, so a
      // bracket at the start of a line joins the last entry of the line before. With no entry yet,
      // the piece stands alone.
      if (piece[0] == '(' && !out.empty())
        out.back() = text::trim(out.back() + " " + piece);
      else
        out.push_back(piece);
    }
  }
  return out;
}

std::string cross_text(std::string_view val) {
  static const Regex answer_word(R"(^(yes|no|tak|nie)\b[\s.,:;–—-]*)", text::kIgnoreCase);
  const std::string whole = text::strip_chars(text::collapse_ws(text::trim(val)), " \t\r\n");
  if (whole.empty()) return {};
  std::string rest = whole;
  // Peels off leading answer words one at a time, so "Yes. No." ends up empty. A pass can only
  // remove characters, so the loop ends. The peeled text serves the test alone: an answer with
  // more to say is returned whole, "Yes" included.
  for (;;) {
    std::string next = text::strip_chars(answer_word.sub("", rest, 1), kDotWs);
    if (next == rest) break;
    rest = next;
  }
  if (rest.empty() || model::is_na(rest)) return {};
  return whole;
}

// The list is what follows an "includ..." word, or else what follows a leading yes; other answers
// give no list. "Yes, including Bosnia and Herzegovina, France and others" leaves "Bosnia and
// Herzegovina, France and others", whose last piece is skipped, so the result is true with two
// places. A bare "Yes" gives true with no places.
std::pair<bool, std::vector<std::string>> parse_cross(std::string_view val) {
  static const Regex includ(R"(\binclud\w*\b\s*:?\s*)", text::kIgnoreCase);
  static const Regex yes_word(R"(^(yes|tak)\b[\s.,:;–—-]*)", text::kIgnoreCase);
  static const Regex and_word(R"(\s+and\s+)", text::kIgnoreCase);
  static const Regex cut(R"(\s*(?:,|;|/|&|\band\b)\s*)", text::kIgnoreCase);
  static const Regex lead_phrase(
      R"(^(?:this|that|it|the)?\s*(?:matter|case|dispute)?\s*(?:involv\w+|includ\w+|concern\w+|cover\w+|relat\w+\s+to)\s+)",
      text::kIgnoreCase);
  static const Regex not_a_place(R"(\bjurisdictions?\b|\bworldwide\b|\bcountries\b|\binclud\w*\b)",
                                 text::kIgnoreCase);
  static const std::vector<Regex> countries = [] {
    std::vector<Regex> v;
    for (const auto& c : AND_COUNTRIES) v.emplace_back(text::regex_escape(c), text::kIgnoreCase);
    return v;
  }();

  const std::string t = text::collapse_ws(text::trim(val));
  if (t.empty()) return {false, {}};
  const std::string low = text::lower(t);

  // In ASCII text a pattern's word shows in the lower-cased text or nowhere: a plain search
  // settles most answers without the patterns.
  const bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // Answers yes for text beyond ASCII, which leaves the decision to the pattern.
  auto may_hold = [&](const std::string& lowered, std::initializer_list<const char*> words) {
    return !ascii || std::any_of(words.begin(), words.end(), [&](const char* w) { return text::contains(lowered, w); });
  };
  std::string list;
  if (auto m = may_hold(low, {"includ"}) ? includ.search(t) : text::Match()) {
    list = t.substr(m.end());
  } else if (starts_yes(low)) {
    list = yes_word.sub("", t, 1);
  }
  // "Yes - N/A" would otherwise be cut at the slash into the places "N" and "A".
  {
    const std::string whole = text::lower(text::strip_chars(text::collapse_ws(list), kDotWs));
    if (std::find(JURIS_SKIP.begin(), JURIS_SKIP.end(), whole) != JURIS_SKIP.end()) list.clear();
  }

  // Every such name holds "and": a list without it needs none of the patterns. In ASCII
  // text a name shows in the lower-cased text or nowhere, which a plain search settles.
  std::string low_list = text::lower(list);
  if (text::contains(low_list, "and")) {
    // `countries` is built from AND_COUNTRIES in the same order, so one index serves both.
    for (size_t i = 0; i < countries.size(); ++i) {
      if (ascii && low_list.find(AND_COUNTRIES[i]) == std::string::npos) continue;
      auto m = countries[i].search(list);
      if (!m) continue;
      // "England and Wales, France" becomes "England", the shield, "Wales, France", so the cut
      // below finds the comma but no "and" inside the name.
      std::string inner = and_word.sub(std::string(" ") + kShield + " ", m.group(0));
      list = list.substr(0, m.start()) + inner + list.substr(m.end());
      low_list = text::lower(list);
    }
  }

  std::vector<std::string> juris;
  for (auto piece : cut.split(list)) {
    // The shield turns back into "and" before the piece is compared or kept, so it does not reach
    // the jurisdictions gathered here.
    piece = text::strip_chars(text::replace_all(piece, std::string(1, kShield), "and"), kDotWs);
    // Drops a lead-in such as "This matter involves " from "This matter involves Poland", leaving
    // the place.
    if (may_hold(text::lower(piece), {"involv", "includ", "concern", "cover", "relat"}))
      piece = lead_phrase.sub("", piece, 1);
    piece = text::trim(piece);
    if (piece.empty()) continue;
    const std::string pl = text::lower(piece);
    if (std::find(JURIS_SKIP.begin(), JURIS_SKIP.end(), pl) != JURIS_SKIP.end()) continue;
    if (one_of(pl, {"no", "yes", "nie", "tak"})) continue;
    if (may_hold(pl, {"jurisdiction", "worldwide", "countries", "includ"}) && not_a_place.test(piece)) continue;
    juris.push_back(piece);
  }
  // When every piece was dropped, the phrase itself is kept: "Yes - worldwide" names no place, yet
  // gives "worldwide" and not an empty list. A phrase that is only an answer word still gives
  // nothing.
  if (juris.empty()) {
    std::string phrase = text::strip_chars(text::collapse_ws(list), kDotWs);
    if (!phrase.empty() && !one_of(text::lower(phrase), {"no", "nie", "yes", "tak"})) juris.push_back(phrase);
  }
  bool flag = !juris.empty() || (starts_yes(low) && !starts_no(low));
  return {flag, juris};
}

// The first source that has something wins: the answer as written, the jurisdictions, then the
// flag. "No" is written only for a matter with a client or a description, so an unused matter gets
// an empty answer.
std::string format_cross(const model::Matter& m) {
  static const Regex answer_word(R"(^(yes|no|tak|nie)\b)", text::kIgnoreCase);
  const std::string kept = text::trim(m.cross_border_text);
  // Text that already opens with an answer word stays as it is; "Germany" becomes "Yes - Germany".
  if (!kept.empty() && !model::is_na(kept)) return answer_word.match(kept) ? kept : "Yes - " + kept;
  std::vector<std::string> js;
  for (const auto& j : m.jurisdictions) {
    std::string t = text::trim(j);
    if (!t.empty() && !model::is_na(t)) js.push_back(t);
  }
  if (!js.empty()) return "Yes - " + text::join(js, ", ");
  if (m.cross_border) return "Yes";
  if (!m.client_name.empty() || !m.description.empty()) return "No";
  return {};
}

std::vector<std::string> split_firms(std::string_view val) {
  static const Regex chunks(R"([\n;]+)");
  // A full stop ends a firm only between a lower-case letter, apostrophe or closing bracket and a
  // capital: "Smith Law. Brown LLP" is two firms, while "A.B. Law" stays one. Commas do not cut,
  // as they may set off a firm's role.
  static const Regex sentence(R"((?<=[a-z'’)])\.\s+(?=[A-Z]))");
  static const Regex lead_and(R"(^(?:and|&)\s+)", text::kIgnoreCase);
  std::vector<std::string> out;
  if (val.empty()) return out;
  for (const auto& chunk : chunks.split(val)) {
    for (const auto& piece : sentence.split(chunk)) {
      std::string p = text::strip_chars(lead_and.sub("", text::trim(piece), 1), " .");
      if (!p.empty()) out.push_back(p);
    }
  }
  return out;
}

std::string firm_commas(std::string_view s) {
  // The dash needs white space on both sides, so a hyphenated firm name is untouched. Only the
  // first such dash becomes a comma.
  static const Regex dash(R"(\s[–-]\s)");
  if (auto m = dash.search(s))
    return text::trim(s.substr(0, m.start())) + ", " + text::trim(s.substr(m.end()));
  return text::trim(s);
}

// Lifts the start date out and joins the text on either side of it. "Completed. Start date: 3 May
// 2021. Appeal pending" gives "3 May 2021" and "Completed. Appeal pending". Dots inside
// "03.05.2021" do not end the date, since a dot must be followed by white space or the end. White
// space is collapsed last because a line feed marks the date's end.
std::pair<std::string, std::string> parse_status_dates(std::string_view val) {
  // A line feed ends the date; only a written-out "Start date" is taken.
  static const Regex start_re(R"(\bstart\s*date\b\s*[:\-–—]?\s*([^\n]+?)(?=\.\s|\.\z|[;\n]|\z))",
                              text::kIgnoreCase);
  static const Regex lead_punct(R"(^[.;\s]+)");
  std::string t = text::trim(val);
  std::string start;
  if (auto m = start_re.search(t)) {
    start = text::strip_chars(m.group(1), " .,;");
    std::string after = lead_punct.sub("", t.substr(m.end()), 1);
    t = text::rtrim(t.substr(0, m.start())) + " " + text::trim(after);
  }
  return {start, text::strip_chars(text::collapse_ws(t), " .,;")};
}

std::string format_dates_status(const model::Matter& m) {
  // The end date is used only when there is no status.
  std::string first = text::trim(m.status.empty() ? m.end_date : m.status);
  if (!m.start_date.empty())
    first = first.empty() ? "Start date: " + m.start_date : first + ". Start date: " + m.start_date;
  return text::trim(first);
}

bool looks_boilerplate(std::string_view t) {
  const std::string low = text::lower(t);
  return std::any_of(BOILERPLATE.begin(), BOILERPLATE.end(), [&](const std::string& p) { return text::contains(low, p); });
}

// A client name is enough. A description counts only if it is not the blank form's own guidance.
bool real_matter(const model::Matter& m) {
  if (!m.client_name.empty()) return true;
  return !m.description.empty() && !looks_boilerplate(m.description);
}

// Takes whole English words or letters only; anything else, "tak" included, gives "".
std::string yn_short(std::string_view v) {
  const std::string t = text::lower(text::trim(v));
  if (t == "yes" || t == "y") return "Y";
  if (t == "no" || t == "n") return "N";
  return {};
}

}  // namespace qv::chambers
