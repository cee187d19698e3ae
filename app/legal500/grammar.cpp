/*
 * Splits the free text of Legal 500 entries into table cells, joins cells back into text, reads
 * matter headers, and supplies the control tags that identify uses to recognise a current form. A
 * firm entry goes through split_firm, which finds where the name ends, and then route_firm_rest,
 * which parts the role from the client. A person entry goes through split_person, where the word
 * lists and title pattern sort each piece into practice, office or dropped title. join_firm and
 * join_person build text that the matching splitter can take apart again. The patterns are
 * function-local statics built on first use, while the lists are namespace-level objects, so
 * static initialisers in other source files cannot count on them being ready.
 */
#include "legal500/grammar.h"

#include "docx_io/text.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace qv::legal500 {

using text::Regex;

// The kind is pasted into each tag unchanged, so a kind of "x" gives
// "input_x_matter_name_repeatable". The cross-border check box is the one tag without the
// "_repeatable" ending. identify looks for the name, industry, description, value, start and end
// tags, so changing their spelling here also changes which files count as the current form.
MatterTags matter_tags(std::string_view kind) {
  const std::string k(kind);
  MatterTags t;
  t.name = "input_" + k + "_matter_name_repeatable";
  t.industry = "input_" + k + "_matter_industry_repeatable";
  t.description = "input_" + k + "_matter_description_repeatable";
  t.value = "input_" + k + "_matter_deal_value_repeatable";
  t.cross = "checkbox_" + k + "_matter_cross_border";
  t.start = "input_" + k + "_matter_start_date_repeatable";
  t.end = "input_" + k + "_matter_end_date_repeatable";
  t.juris = "table_" + k + "_matter_jurisdiction_repeatable";
  t.lead = "table_" + k + "_matter_lead_partner_repeatable";
  t.team = "table_" + k + "_matter_other_key_team_members_repeatable";
  t.firms = "table_" + k + "_matter_other_firms_advising_members_repeatable";
  return t;
}

// One map per numbered slot, from a field key to the list of tags that may mark its control. The
// keys match those of LEADING_REPEAT, whose tags carry number 3 and the "_repeatable" ending.
const std::vector<SlotMap> LEADING_FIXED = {
    {{"name", {"input_leading_individual_1_name"}},
     {"location", {"input_leading_individual_1_location"}},
     {"ranked_prev", {"input_leading_individual_1_ranked_in_previous"}},
     {"supporting", {"input_leading_individual_1_supporting_info"}}},
    {{"name", {"input_leading_individual_2_name"}},
     // The printed form names this one control without the usual prefix.
     {"location", {"leading_individual_2_location", "input_leading_individual_2_location"}},
     {"ranked_prev", {"input_leading_individual_2_ranked_in_previous"}},
     {"supporting", {"input_leading_individual_2_supporting_info"}}},
};
const SlotMap LEADING_REPEAT = {
    {"name", {"input_leading_individual_3_name_repeatable"}},
    {"location", {"input_leading_individual_3_location_repeatable"}},
    {"ranked_prev", {"input_leading_individual_3_ranked_in_previous_repeatable"}},
    {"supporting", {"input_leading_individual_3_supporting_info_repeatable"}},
};
// Repeats the name tag of LEADING_REPEAT, so the two must change together. The same holds for
// NEXTGEN_INNER and RISING_INNER with their own maps, and identify takes any of the three as proof
// of a current form.
const char* const LEADING_INNER = "input_leading_individual_3_name_repeatable";

const std::vector<SlotMap> NEXTGEN_FIXED = {
    {{"name", {"input_next_gen_partner_1_name"}},
     {"location", {"input_next_gen_partner_1_location"}},
     {"supporting", {"input_next_gen_partner_1_supporting_info"}}},
};
const SlotMap NEXTGEN_REPEAT = {
    {"name", {"input_next_gen_partner_2_name_repeatable"}},
    {"location", {"input_next_gen_partner_2_location_repeatable"}},
    {"supporting", {"input_next_gen_partner_2_supporting_info_repeatable"}},
};
const char* const NEXTGEN_INNER = "input_next_gen_partner_2_name_repeatable";

const std::vector<SlotMap> RISING_FIXED = {
    {{"name", {"rising_star_1_name"}},
     {"location", {"rising_star_1_location"}},
     {"supporting", {"rising_star_1_supporting_info"}}},
};
const SlotMap RISING_REPEAT = {
    {"name", {"rising_star_2_name_repeatable"}},
    {"location", {"rising_star_2_location_repeatable"}},
    {"supporting", {"rising_star_2_supporting_info_repeatable"}},
};
const char* const RISING_INNER = "rising_star_2_name_repeatable";

// Entries must be lower case and free of outer punctuation, because any_role_word lowers and
// strips each word before an exact comparison.
const std::vector<std::string> FIRM_ROLE_WORDS = {
    "the",         "a",          "an",          "lender",      "lenders",      "borrower",    "borrowers",
    "seller",      "sellers",    "buyer",       "buyers",      "purchaser",    "purchasers",  "vendor",
    "vendors",     "sponsor",    "sponsors",    "agent",       "agents",       "guarantor",   "guarantors",
    "counsel",     "co-counsel", "adviser",     "advisor",     "advisers",     "advisors",    "lawyer",
    "lawyers",     "local",      "sole",        "joint",       "issuer",       "issuers",     "underwriter",
    "underwriters", "arranger",  "arrangers",   "trustee",     "creditor",     "creditors",   "debtor",
    "debtors",     "shareholder", "shareholders", "consortium", "group",       "pool",        "manager",
    "managers",    "investor",   "investors",   "bidder",      "bidders",      "claimant",    "defendant",
    "respondent",  "applicant",  "of",          "to",          "and",
};

// Lower-case stems, looked up anywhere inside the lowered text: "financ" covers both "finance" and
// "financing". A short new stem can therefore also hit unrelated words.
const std::vector<std::string> PRACTICE_KW = {
    "financ",        "banking",       "corporate",     "m&a",          "merger",         "acquisition",
    "energy",        "infrastructure", "project",      "tax",          "dispute",        "litigat",
    "arbitrat",      "capital market", "real estate",  "real-estate",  "restructur",     "insolven",
    "antitrust",     "competition",   "employment",    "labour",       "labor",          "intellectual property",
    "regulat",       "compliance",    "private equity", "leverage",    "investigat",     "venture capital",
    "joint venture", "fund",          "investment",    "technology",   "tmt",            "media",
    "telecom",       "construction",  "environment",   "esg",          "data protection", "privacy",
    "aviation",      "shipping",      "maritime",      "insurance",    "healthcare",     "life science",
    "pharma",        "oil and gas",   "mining",        "securities",   "derivative",     "debt",
    "equity",        "white collar",  "white-collar",  "commercial",   "public law",     "structured",
    "markets",       "transport",     "special situation", "distressed",
};

// Compared as a whole with the output of norm_abbr, so an entry must be upper case, hold no blanks
// and write "and" as "&"; otherwise it could not match.
const std::vector<std::string> PRACTICE_ABBR = {
    "B&F", "P&F", "LEVFIN", "ACQFIN", "REF", "SF",   "AF",     "FINFUND", "FF",        "FINREG", "CORP", "M&A",
    "PE",  "VC",  "ECM",    "DCM",    "CM",  "FUNDS", "JV",    "LIT",     "ARB",       "LAI",    "WCC",  "INV",
    "REGINV", "E&I", "P&E", "O&G",    "POWER", "M&M", "INFRA", "TRANSPORT", "COMP",    "ANTITRUST", "TAX", "EMP",
    "IP/TECH", "IP", "TECH", "DP",    "PRIVACY", "ESG", "PUBLIC", "R&I",  "SS",        "DD",
};

// The full stop is left out on purpose: strip_entry_end decides separately whether it ends the
// entry or belongs to an abbreviation.
const char* const PERSON_TRAIL = " ,;:\u00A0\u2013\u2014-";

// Marks where a firm's name stops and the description of its role begins. The word boundaries keep
// the short alternatives from firing inside longer words, so "as" does not match in "Asset".
const Regex& firm_role_start_re() {
  static const Regex re(
      "\\b(?:is|was|are|were)\\b|\\b(?:advising|advised|advises|acting\\s+for|acted\\s+for|acts\\s+for|"
      "representing|represented|represents|counsel\\s+(?:to|for)|lawyers?\\s+(?:to|for)|"
      "advis(?:er|or)s?\\s+(?:to|for)|as)\\b",
      text::kIgnoreCase);
  return re;
}

// Group 1 is everything after the leftmost verb or preposition up to the end of the text. In
// "counsel to Acme Corp" the match begins at "counsel to" and group 1 is "Acme Corp".
const Regex& firm_advised_re() {
  static const Regex re(
      "\\b(?:advising|advised|advises|acting\\s+for|acted\\s+for|acts\\s+for|representing|represented|"
      "represents|counsel\\s+to|counsel\\s+for|lawyers?\\s+to|lawyers?\\s+for|advis(?:er|or)s?\\s+to|"
      "advis(?:er|or)s?\\s+for|to|for)\\s+(.+)$",
      text::kIgnoreCase);
  return re;
}

// White space is required on both sides, so a hyphenated name such as "Smith-Jones" is not cut.
const Regex& spaced_dash_re() {
  static const Regex re("\\s[\u2013\u2014-]\\s");
  return re;
}

const Regex& person_title_re() {
  static const Regex re(
      "\\b(?:of\\s+counsel|managing\\s+associate|senior\\s+associate|junior\\s+associate|trainee|associate|"
      "partner|counsel|director|principal|consultant|paralegal|solicitor|attorney|barrister|fee\\s+earner)\\b",
      text::kIgnoreCase);
  return re;
}

// The boundary after "matter" rejects "Publishable matters", and the hyphen in "non-publishable"
// may be missing.
const Regex& matter_hdr_re() {
  static const Regex re("^(?:publishable|non-?publishable|confidential)\\s+matter\\b", text::kIgnoreCase);
  return re;
}

const Regex& matter_label_re() {
  static const Regex re("^((?:publishable|non-?publishable|confidential)\\s+matter)\\b", text::kIgnoreCase);
  return re;
}

const Regex& matter_num_re() {
  static const Regex re("^(?:publishable|non-?publishable|confidential)\\s+matter\\s+(\\d+)\\b",
                        text::kIgnoreCase);
  return re;
}

// The number is optional but a colon or dash is not, so "Publishable matter 3" alone has no title.
// Dot-all mode lets a title run over several lines, which cell_text joins with "\n".
const Regex& matter_title_re() {
  static const Regex re(
      "^(?:publishable|non-?publishable|confidential)\\s+matter\\s*\\d*\\s*[\u2014:\u2013-]\\s*(.+)$",
      text::kIgnoreCase | text::kDotAll);
  return re;
}

namespace {

// Stripped from the ends of a word before the role lookup, so "(lenders," is still found as
// "lenders".
constexpr std::string_view kWordPunct = ".,()'\u2019";

bool contains_word(const std::vector<std::string>& list, std::string_view w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

// Decodes to a code point, so an accented capital is tested as one letter and not as its first
// byte. Empty text gives 0, which is neither upper nor lower case.
char32_t first_char(std::string_view s) {
  auto u = text::to_u32(s);
  return u.empty() ? 0 : u.front();
}

bool any_role_word(std::string_view s) {
  for (const auto& w : text::words(s)) {
    if (contains_word(FIRM_ROLE_WORDS, text::lower(text::strip_chars(w, kWordPunct)))) return true;
  }
  return false;
}

// The position is clamped because substr throws when it lies beyond the end of the text.
std::string after(std::string_view s, size_t pos) { return std::string(s.substr(std::min(pos, s.size()))); }

// The pieces of "(a) (b, c)" between their brackets, trimmed, blank ones left out, joined.
std::string paren_contents(std::string_view groups) {
  // Matches groups with no brackets inside them, so "(a) (b, c)" yields "a, b, c".
  static const Regex inner("\\(([^()]*)\\)");
  std::vector<std::string> parts;
  for (const auto& m : inner.find_all(groups)) {
    auto t = text::trim(m.group(1));
    if (!t.empty()) parts.push_back(t);
  }
  return text::join(parts, ", ");
}

// The lazy first group leaves the whole run of closing groups to the second: "Jane Doe (London)
// (Tax)" gives "Jane Doe" and " (London) (Tax)". Nested brackets do not fit the pattern, and
// split_person then falls back to commas.
const Regex& trailing_parens_re() {
  static const Regex re("^(.*?)((?:\\s*\\([^()]*\\))+)\\s*$");
  return re;
}

// Names ending in parenthesised parts; a text without "(" has none, and most entries skip
// the pattern, whose backtracking is the dearest part of splitting them.
text::Match trailing_parens(std::string_view s) {
  return s.find('(') == std::string_view::npos ? text::Match() : trailing_parens_re().fullmatch(s);
}

// Whether a spaced dash could stand in `s`: it needs one of the dashes at all.
bool has_dash(std::string_view s) {
  return s.find('-') != std::string_view::npos || s.find("\u2013") != std::string_view::npos ||
         s.find("\u2014") != std::string_view::npos;
}

}  // namespace

// Returns the first match that starts outside round brackets, or nullopt. In "Foo (counsel to X)
// advising Y" the match at "counsel to" is passed over, since one bracket is open before it, and
// "advising" is returned. An empty match moves the search on by one, as it would otherwise be
// found again forever.
std::optional<text::Match> depth0(std::string_view s, const Regex& re) {
  // Match by match, stopping at the first: most texts have no brackets before it.
  for (auto m = re.search(s); m; m = re.search(s, m.end() > m.start() ? m.end() : m.end() + 1)) {
    auto head = s.substr(0, m.start());
    // This compares counts and does not track nesting, so after a stray bracket no match qualifies
    // until the counts are equal again.
    if (std::count(head.begin(), head.end(), '(') == std::count(head.begin(), head.end(), ')')) return m;
    if (m.end() >= s.size()) break;
  }
  return std::nullopt;
}

// A lower-case first letter is enough; otherwise one role word anywhere will do. "Local counsel"
// is a role, "Warsaw" is not, and empty text is not.
bool looks_like_role(std::string_view s) {
  auto t = text::trim(s);
  if (t.empty()) return false;
  if (u_islower(static_cast<UChar32>(first_char(t)))) return true;
  return any_role_word(t);
}

// Returns the role and the party advised. "was acting for Acme Corp" loses "was", then splits into
// "acting" and "Acme Corp". "counsel to the lenders" names nobody, so it stays whole as the role
// with an empty party.
std::pair<std::string, std::string> route_firm_rest(std::string_view rest) {
  static const Regex lead_verb("^(?:is|was|are|were)\\s+", text::kIgnoreCase);
  static const Regex article("^(?:the|a|an)\\s+", text::kIgnoreCase);
  static const Regex tail_prep("\\s(?:to|for)$", text::kIgnoreCase);
  constexpr std::string_view edge = " .,;";

  // Collapsing white space also removes line breaks, which the final ".+" of firm_advised_re would
  // not cross.
  auto r = text::collapse_ws(text::strip_chars(rest, edge));
  if (r.empty()) return {"", ""};
  auto core = lead_verb.sub("", r, 1);
  auto m = firm_advised_re().search(core);
  if (!m) return {core, ""};
  auto party = text::strip_chars(m.group(1), edge);
  auto bare = text::trim(article.sub("", party, 1));
  auto first = text::words(bare);
  // The text counts as a named party only when it begins with a capital and holds no role word, so
  // "Lenders" stays part of the role.
  bool named = !first.empty() && u_isupper(static_cast<UChar32>(first_char(first.front()))) && !any_role_word(party);
  if (!named) return {core, ""};
  auto role = text::strip_chars(core.substr(0, m.start(1)), edge);
  // The cut leaves the preposition on the role, as in "counsel to", and this removes it because
  // join_firm writes its own "to".
  role = tail_prep.sub("", role, 1);
  return {role, party};
}

// Returns firm, role and party advised. The separators are tried in order: a role phrase outside
// brackets, a spaced dash, closing brackets that read as a role, then the first comma. "and Foo
// LLP – counsel to Acme Corp;" loses "and" and ";", is cut at the dash, and gives "Foo LLP",
// "counsel" and "Acme Corp".
std::array<std::string, 3> split_firm(std::string_view entry) {
  static const Regex lead_and("^(?:and|&)\\s+", text::kIgnoreCase);
  static const Regex paren_form("^(.+?)\\s*\\((.+)\\)\\s*$");

  auto s = text::collapse_ws(text::trim(entry));
  s = text::rstrip_chars(text::trim(lead_and.sub("", s, 1)), " .;");
  if (s.empty()) return {"", "", ""};

  auto role = depth0(s, firm_role_start_re());
  auto dash = has_dash(s) ? depth0(s, spaced_dash_re()) : std::nullopt;
  auto paren = s.find('(') == std::string::npos ? text::Match() : paren_form.fullmatch(s);
  bool paren_role = paren && (firm_role_start_re().test(paren.group(2)) || looks_like_role(paren.group(2)));

  std::string firm, rest;
  auto comma = s.find(',');
  // Whichever comes first wins: a dash after the role phrase belongs to the description, while a
  // dash before it is the real separator. The phrase itself stays in the rest, because
  // route_firm_rest needs its verb.
  if (role && !(dash && dash->start() < role->start())) {
    firm = s.substr(0, role->start());
    rest = after(s, role->start());
  } else if (dash) {
    firm = s.substr(0, dash->start());
    rest = after(s, dash->end());
  } else if (paren_role) {
    firm = paren.group(1);
    rest = paren.group(2);
  } else if (comma != std::string::npos && looks_like_role(after(s, comma + 1))) {
    // The role test protects commas inside names: "Foo LLP, local counsel" is split, "Foo, Bar &
    // Partners" is not.
    firm = s.substr(0, comma);
    rest = after(s, comma + 1);
  } else {
    firm = s;
  }
  firm = text::trim(text::rstrip_chars(text::trim(firm), ","));
  rest = text::trim(rest);
  // An entry that opens with its role, such as "advising Acme", has no name before the cut, so the
  // whole text is kept in the firm cell and nothing is lost.
  if (firm.empty()) return {s, "", ""};
  if (rest.empty()) return {firm, "", ""};
  auto [details, advising] = route_firm_rest(rest);
  return {firm, details, advising};
}

// Takes firm, role and party in that order; missing or blank cells drop out together with their
// separator. "Foo LLP", "counsel" and "Acme Corp" become "Foo LLP – counsel to Acme Corp", which
// split_firm cuts back into the same three.
std::string join_firm(const std::vector<std::string>& cells) {
  auto cell = [&](size_t i) { return i < cells.size() ? text::trim(cells[i]) : std::string(); };
  std::string out = cell(0);
  if (auto role = cell(1); !role.empty()) out = out.empty() ? role : out + " \u2013 " + role;
  if (auto adv = cell(2); !adv.empty()) out = out.empty() ? "to " + adv : out + " to " + adv;
  return text::trim(out);
}

std::string norm_abbr(std::string_view s) {
  static const Regex and_word("\\sand\\s", text::kIgnoreCase);
  static const Regex space("\\s+");
  // "and" has to be replaced before the blanks go, since its pattern needs white space on both
  // sides. "M and A" and "m & a" both end as "M&A".
  return text::upper(space.sub("", and_word.sub("&", s)));
}

bool is_practice(std::string_view part) {
  // Abbreviations must equal the whole part, because two letters such as "PE" would turn up inside
  // ordinary words and names.
  if (contains_word(PRACTICE_ABBR, norm_abbr(part))) return true;
  auto low = text::lower(part);
  // Plain substrings on purpose: "Intermediate" counts through "media".
  return std::any_of(PRACTICE_KW.begin(), PRACTICE_KW.end(),
                     [&](const std::string& kw) { return low.find(kw) != std::string::npos; });
}

// A practice outranks a title, so split_person keeps "Tax partner" as a practice and drops a plain
// "partner".
bool is_title(std::string_view part) { return person_title_re().test(part) && !is_practice(part); }

std::string strip_entry_end(std::string_view input) {
  auto s = text::strip_chars(input, PERSON_TRAIL);
  while (text::ends_with(s, ".")) {
    std::string head = s.substr(0, s.size() - 1);
    std::string last;
    auto u = text::to_u32(head);
    // The last word stays empty when a blank or comma precedes the full stop, and the length test
    // below then leaves that stop in place.
    if (!u.empty() && !text::is_space(u.back()) && u.back() != U',') {
      size_t i = u.size();
      while (i > 0 && !text::is_space(u[i - 1]) && u[i - 1] != U',') --i;
      last = text::from_u32(u.substr(i));
    }
    // A full stop after "Jr" or "S.A" belongs to the word; after ")" or a long word it ends the entry.
    if (text::ends_with(head, ")") || (text::length(last) >= 4 && last.find('.') == std::string::npos)) {
      s = text::strip_chars(head, PERSON_TRAIL);
    } else {
      break;
    }
  }
  return s;
}

// Returns name, offices and practices. "Jane Doe (partner, Warsaw, Tax)." gives "Jane Doe",
// "Warsaw" and "Tax": the title is dropped, and whatever is not a known practice counts as an
// office.
std::array<std::string, 3> split_person(std::string_view entry) {
  auto s = strip_entry_end(text::collapse_ws(text::trim(entry)));
  if (s.empty()) return {"", "", ""};

  std::string name, parts;
  if (auto m = trailing_parens(s)) {
    name = text::trim(m.group(1));
    parts = paren_contents(m.group(2));
  } else {
    auto pieces = text::split(s, ",");
    for (auto& p : pieces) p = text::trim(p);
    bool described = pieces.size() >= 2 && std::any_of(pieces.begin() + 1, pieces.end(), [](const std::string& p) {
                       return is_title(p) || is_practice(p);
                     });
    // Without a title or practice after the comma, the comma is part of the name.
    if (!described) return {s, "", ""};
    name = pieces.front();
    // Joined with commas again so that the loop below handles this form and the bracketed one
    // alike.
    parts = text::join(std::vector<std::string>(pieces.begin() + 1, pieces.end()), ",");
  }

  std::vector<std::string> offices, practices;
  for (const auto& piece : text::split(parts, ",")) {
    auto p = strip_entry_end(text::trim(piece));
    if (p.empty() || is_title(p)) continue;
    (is_practice(p) ? practices : offices).push_back(p);
  }
  return {strip_entry_end(name), text::join(offices, ", "), text::join(practices, ", ")};
}

// Cells come in as name, office, practice, but the practice is written first: "Jane Doe",
// "Warsaw", "Tax" become "Jane Doe (Tax, Warsaw)". split_person sorts by content and not by
// position, so it restores the same cells.
std::string join_person(const std::vector<std::string>& cells) {
  auto cell = [&](size_t i) { return i < cells.size() ? text::trim(cells[i]) : std::string(); };
  auto name = strip_entry_end(cell(0));
  std::string base = name, extra;
  // Brackets already in the name cell are merged into the one group written at the end: "Jane Doe
  // (Berlin)" with "Warsaw" and "Tax" gives "Jane Doe (Berlin, Tax, Warsaw)".
  if (auto m = trailing_parens(name)) {
    base = text::trim(m.group(1));
    extra = paren_contents(m.group(2));
  }
  std::vector<std::string> collected;
  for (auto& part : {extra, cell(2), cell(1)}) {
    if (!part.empty()) collected.push_back(part);
  }
  if (collected.empty()) return base;
  return text::trim(base + " (" + text::join(collected, ", ") + ")");
}

std::string strip_cross_marker(std::string_view input) {
  static const Regex marker("^(?:yes|no|tak|nie)\\b[\\s.,:;\u2013\u2014-]*", text::kIgnoreCase);
  auto s = text::trim(input);
  // Repeats until nothing changes, as answers can be stacked: "Yes. No – Poland." becomes "No –
  // Poland" and then "Poland". The word boundary leaves "Norway" alone, and a bare "Yes" ends as
  // empty text.
  for (;;) {
    auto next = text::strip_chars(marker.sub("", s, 1), " .\t\r\n");
    if (next == s) return s;
    s = next;
  }
}

// Accepts a row itself or anything that contains one, and gives a null node when there is no row.
docx_io::Node first_row(docx_io::Node item) {
  if (docx_io::is(item, "w:tr")) return item;
  return item.find_node([](docx_io::Node n) { return docx_io::is(n, "w:tr"); });
}

docx_io::Node matter_header_cell(docx_io::Node item) {
  auto table = item.find_node([](docx_io::Node e) { return docx_io::is(e, "w:tbl"); });
  if (!table) return {};
  auto row = table.child("w:tr");
  auto cell = row.child("w:tc");
  // One check covers a missing row too, since child on a null pugixml node returns null. Only
  // direct children are followed, so a row or cell wrapped in a content control is not found.
  if (!cell) return {};
  if (!matter_hdr_re().match(text::trim(docx_io::cell_text(cell)))) return {};
  return cell;
}

std::string read_matter_number(std::string_view header_text) {
  auto m = matter_num_re().match(text::trim(header_text));
  return m ? m.group(1) : "";
}

std::string read_matter_title_text(std::string_view header_text) {
  auto m = matter_title_re().match(text::trim(header_text));
  return m ? text::trim(m.group(1)) : "";
}

// White space is collapsed first, so a label broken over two lines comes back on one; its letter
// case is kept.
std::string matter_header_label(std::string_view header_text) {
  auto m = matter_label_re().match(text::trim(text::collapse_ws(header_text)));
  return m ? text::trim(m.group(1)) : "";
}

// "Publishable matter", "3" and "Project X" give "Publishable matter 3: Project X", from which the
// three readers above recover each part. Without a title the colon is left out.
std::string format_matter_header(std::string_view label, std::string_view number, std::string_view title) {
  std::string out = std::string(label) + " " + std::string(number);
  if (!title.empty()) out += ": " + std::string(title);
  return out;
}

}  // namespace qv::legal500
