/*
 * Handles UTF-8 by decoding one code point at a time and copying the bytes it came from, and
 * leaves non-ASCII case mapping and patterns to ICU. Trimming and stripping rest on two scans that
 * give byte offsets, one from each end. For patterns, run and find_all borrow a matcher from a
 * pool, point it at the UTF-8 text and copy the group offsets into a Match, while sub goes through
 * UTF-16. A Match keeps a pointer to its Regex for lookups by group name, so the Regex must
 * outlive it and stay in place.
 */
#include "util/text.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace qv::text {

namespace {

// Decodes one code point at `i`; invalid sequences yield U_SENTINEL (<0) and advance one byte.
inline UChar32 next_cp(std::string_view s, int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Byte offsets of a run of code points from `set` at the start / end of `s`.
size_t lead_len(std::string_view s, const std::u32string& set, bool ws) {
  // i moves only past code points that belong to the run, so the result lies on a character
  // boundary. An invalid byte belongs to no run and ends it. With ws true, set is ignored.
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t j = i;
    UChar32 c = next_cp(s, j);
    bool hit = c >= 0 && (ws ? is_space(static_cast<char32_t>(c))
                             : set.find(static_cast<char32_t>(c)) != std::u32string::npos);
    if (!hit) break;
    i = j;
  }
  return static_cast<size_t>(i);
}

// Mirror of lead_len, stepping back with U8_PREV. It gives s.size() when the last character is not
// in the run, and 0 when the whole text is.
size_t trail_start(std::string_view s, const std::u32string& set, bool ws) {
  auto i = static_cast<int32_t>(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  while (i > 0) {
    int32_t j = i;
    UChar32 c;
    U8_PREV(p, 0, j, c);
    bool hit = c >= 0 && (ws ? is_space(static_cast<char32_t>(c))
                             : set.find(static_cast<char32_t>(c)) != std::u32string::npos);
    if (!hit) break;
    i = j;
  }
  return static_cast<size_t>(i);
}

}  // namespace

bool is_space(char32_t c) {
  // ASCII's White_Space code points, without the property lookup
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

std::string trim(std::string_view s) {
  size_t b = lead_len(s, {}, true);
  // Keeps e from falling below b: for two spaces b is 2, and trail_start would return 0.
  if (b == s.size()) return {};
  size_t e = trail_start(s, {}, true);
  return std::string(s.substr(b, e - b));
}

std::string ltrim(std::string_view s) { return std::string(s.substr(lead_len(s, {}, true))); }
std::string rtrim(std::string_view s) { return std::string(s.substr(0, trail_start(s, {}, true))); }

std::string strip_chars(std::string_view s, std::string_view set) {
  // Decoded first, so that a multi-byte character in the set is compared whole and not byte by
  // byte.
  auto u = to_u32(set);
  size_t b = lead_len(s, u, false);
  if (b == s.size()) return {};
  size_t e = trail_start(s, u, false);
  return std::string(s.substr(b, e - b));
}

std::string lstrip_chars(std::string_view s, std::string_view set) {
  return std::string(s.substr(lead_len(s, to_u32(set), false)));
}

std::string rstrip_chars(std::string_view s, std::string_view set) {
  return std::string(s.substr(0, trail_start(s, to_u32(set), false)));
}

// ASCII bytes skip the decoder. In "a", space, tab, "b" the space writes one ' ' and sets in_ws,
// the tab then writes nothing, and "b" clears the flag: the result is "a b".
std::string collapse_ws(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  bool in_ws = false;
  while (i < n) {
    const char b = s[static_cast<size_t>(i)];
    if (static_cast<unsigned char>(b) < 0x80) {
      ++i;
      if (is_space(static_cast<char32_t>(b))) {
        if (!in_ws) out.push_back(' ');
        in_ws = true;
      } else {
        out.push_back(b);
        in_ws = false;
      }
      continue;
    }
    int32_t start = i;
    UChar32 c = next_cp(s, i);
    // in_ws stays as it was, so white space on both sides of a dropped byte still becomes one
    // space.
    if (c < 0) continue;  // drop invalid bytes
    if (is_space(static_cast<char32_t>(c))) {
      if (!in_ws) out.push_back(' ');
      in_ws = true;
    } else {
      out.append(s.substr(start, i - start));
      in_ws = false;
    }
  }
  return out;
}

namespace {
bool all_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}
}  // namespace

// Most texts are ASCII, where the root locale's mapping is the ASCII one: no round trip
// through UTF-16 for them.
std::string lower(std::string_view s) {
  if (all_ascii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return out;
  }
  auto u = to_icu(s);
  // The root locale keeps the result the same whatever language the system is set to; Turkish, for
  // one, maps "I" differently.
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
}

std::string upper(std::string_view s) {
  if (all_ascii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
    return out;
  }
  auto u = to_icu(s);
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would be found at pos again and again without moving on, so the text comes
  // back as one piece.
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t pos = 0;
  while (true) {
    size_t k = s.find(sep, pos);
    // What follows the last separator is added even when it is empty: "a,," split on "," gives
    // "a", "" and "", and an empty text gives one empty piece.
    if (k == std::string_view::npos) {
      out.emplace_back(s.substr(pos));
      break;
    }
    out.emplace_back(s.substr(pos, k - pos));
    pos = k + sep.size();
  }
  return out;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c = next_cp(s, i);
    // An invalid byte is skipped without ending the word, so the parts around it join.
    if (c < 0) continue;
    if (is_space(static_cast<char32_t>(c))) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // built in it.
      cur.clear();
    } else {
      cur.append(s.substr(start, i - start));
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}
// substr cuts the length to what is there, so a text shorter than p just compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The sizes are compared first: with a longer x the subtraction would wrap and substr would throw.
bool ends_with(std::string_view s, std::string_view x) {
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty `from` would match at pos without end.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t k = s.find(from, pos);
    if (k == std::string_view::npos) break;
    out.append(s.substr(pos, k - pos));
    out.append(to);
    // The search goes on behind the match in s, so inserted text is not searched again: "a" to
    // "aa" turns "aa" into "aaaa" and stops.
    pos = k + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

std::string sanitize_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c = next_cp(s, i);
    if (c >= 0) out.append(s.substr(start, i - start));
  }
  return out;
}

bool is_utf8(std::string_view s) {
  const auto n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    // ASCII runs a word at a time
    uint64_t word;
    while (i + 8 <= n && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) i += 8;
    // The mask tests the top bit of eight bytes at once. The word loop stops before n when fewer
    // than eight bytes are left or when the word holds a byte of 0x80 or more; the code below then
    // takes one character, and the outer loop goes back to words.
    if (i >= n) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (next_cp(s, i) < 0) return false;
  }
  return true;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so this is enough room without growing.
  out.reserve(s.size());
  int32_t i = 0;
  const auto n = static_cast<int32_t>(s.size());
  while (i < n) {
    UChar32 c = next_cp(s, i);
    if (c >= 0) out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    uint8_t buf[4];
    int32_t k = 0;
    UBool err = false;
    U8_APPEND(buf, k, 4, static_cast<UChar32>(c), err);
    // U8_APPEND reports an error for surrogates and for values above U+10FFFF; those are left out.
    if (!err) out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(k));
  }
  return out;
}

size_t length(std::string_view s) { return to_u32(s).size(); }

std::optional<long> digits_value(std::string_view s) {
  auto u = to_u32(s);
  // The length is counted in code points, so "٢٠٢٤", eight bytes long, counts as four.
  if (u.empty() || u.size() > 18) return std::nullopt;
  long v = 0;
  for (char32_t c : u) {
    int32_t d = u_charDigitValue(static_cast<UChar32>(c));
    // u_charDigitValue gives -1 for anything but a decimal digit. Digits of any script add up the
    // same way: "٢٠٢٤" takes v through 2, 20, 202 and 2024.
    if (d < 0 || d > 9) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// ---------------------------------------------------------------- Regex

struct Regex::Impl {
  // Declared first and so destroyed last: the idle matchers refer to the pattern.
  std::unique_ptr<icu::RegexPattern> pat;
  // Making a matcher costs more than most matches: calls borrow an idle one.
  std::mutex mu;
  // Guarded by mu. It holds the matchers not in use and grows to at most the number that were out
  // at the same time.
  std::vector<std::unique_ptr<icu::RegexMatcher>> idle;

  struct Lent {
    // A Lent gives its matcher back when it leaves scope, on an early return or an exception too.
    // It must not outlive the Impl it points to.
    Impl* impl;
    std::unique_ptr<icu::RegexMatcher> m;
    ~Lent() {
      // m is null when ICU could not make a matcher; there is nothing to give back then.
      if (!m) return;
      std::lock_guard<std::mutex> lock(impl->mu);
      impl->idle.push_back(std::move(m));
    }
  };
  // Callers must test m before use. Lent has a destructor and a unique_ptr, so it can be neither
  // moved nor copied; both returns build it directly in the caller's variable.
  Lent borrow() {
    {
      std::lock_guard<std::mutex> lock(mu);
      // An idle matcher is still set to the input of its last use, so whoever borrows one must
      // reset it before matching.
      if (!idle.empty()) {
        auto m = std::move(idle.back());
        idle.pop_back();
        return Lent{this, std::move(m)};
      }
    }
    // Made outside the lock, so other threads can take and return matchers in the meantime.
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pat->matcher(st));
    if (U_FAILURE(st)) m.reset();
    return Lent{this, std::move(m)};
  }
};

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()), pattern_(pattern) {
  uint32_t f = 0;
  if (flags & kIgnoreCase) f |= UREGEX_CASE_INSENSITIVE;
  if (flags & kMultiline) f |= UREGEX_MULTILINE;
  if (flags & kDotAll) f |= UREGEX_DOTALL;
  UErrorCode st = U_ZERO_ERROR;
  UParseError pe;
  impl_->pat.reset(icu::RegexPattern::compile(to_icu(pattern), f, pe, st));
  // Throwing here means that a constructed Regex has a pattern, which borrow and group_index use
  // without a test.
  if (U_FAILURE(st)) throw std::invalid_argument("bad pattern: " + std::string(pattern));
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to destroy it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;

// Friend of Match: it fills the private fields from an ICU matcher, so the header needs no ICU
// types.
struct MatchBuilder {
  static Match make_native(icu::RegexMatcher& m, std::string_view text, const Regex* re);
};

namespace {

// The matcher reads the UTF-8 text in place; positions are byte offsets. Invalid UTF-8 is
// cleaned first, so offsets always refer to the text the match holds.
struct Utf8Input {
  std::string clean;
  std::string_view text;
  UText ut = UTEXT_INITIALIZER;
  // text views the caller's bytes when they are valid, so those must outlive this object;
  // otherwise it views clean.
  explicit Utf8Input(std::string_view s) : text(s) {
    if (!is_utf8(s)) {
      clean = sanitize_utf8(s);
      text = clean;
    }
    UErrorCode st = U_ZERO_ERROR;
    utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &st);
  }
  ~Utf8Input() { utext_close(&ut); }
  // A copy's text could still point into the clean of the object it was copied from.
  Utf8Input(const Utf8Input&) = delete;
  Utf8Input& operator=(const Utf8Input&) = delete;
};

}  // namespace

Match MatchBuilder::make_native(icu::RegexMatcher& m, std::string_view text, const Regex* re) {
  Match out;
  UErrorCode st = U_ZERO_ERROR;
  // groupCount leaves out group 0, the whole match, hence <=. Each round adds one span, so
  // spans_[g] belongs to group g.
  for (int32_t g = 0; g <= m.groupCount(); ++g) {
    int64_t s = m.start64(g, st), e = m.end64(g, st);
    if (U_FAILURE(st) || s < 0) {
      out.spans_.emplace_back(-1, -1);
      // ICU calls do nothing once st holds a failure, so without this reset the groups that follow
      // would be lost too.
      st = U_ZERO_ERROR;
    } else {
      out.spans_.emplace_back(static_cast<long>(s), static_cast<long>(e));
    }
  }
  out.matched_ = true;
  // A copy, so that the match can outlive the input; find_all makes one for each match.
  out.text_ = std::string(text);
  out.re_ = re;
  return out;
}

// Mode 0 searches from `from`, mode 1 matches at the start, and any other mode needs the whole
// text; the last two do not use `from`.
Match Regex::run(std::string_view s, size_t from, int mode) const {
  Utf8Input in(s);
  // `from` may equal the size, where an empty match is still possible. When s held invalid bytes,
  // it counts in the cleaned text.
  if (from > in.text.size()) return {};
  auto lent = impl_->borrow();
  if (!lent.m) return {};
  icu::RegexMatcher& m = *lent.m;
  UErrorCode st = U_ZERO_ERROR;
  m.reset(&in.ut);
  bool ok = false;
  if (mode == 0) {
    ok = m.find(static_cast<int64_t>(from), st);
  } else if (mode == 1) {
    ok = m.lookingAt(st);
  } else {
    ok = m.matches(st);
  }
  if (U_FAILURE(st) || !ok) return {};
  return MatchBuilder::make_native(m, in.text, this);
}

Match Regex::search(std::string_view s, size_t from) const { return run(s, from, 0); }
Match Regex::match(std::string_view s) const { return run(s, 0, 1); }
Match Regex::fullmatch(std::string_view s) const { return run(s, 0, 2); }

std::vector<Match> Regex::find_all(std::string_view s) const {
  Utf8Input in(s);
  std::vector<Match> out;
  auto lent = impl_->borrow();
  if (!lent.m) return out;
  UErrorCode st = U_ZERO_ERROR;
  lent.m->reset(&in.ut);
  while (lent.m->find(st) && U_SUCCESS(st)) out.push_back(MatchBuilder::make_native(*lent.m, in.text, this));
  return out;
}

std::string Regex::sub(std::string_view replacement, std::string_view s, int count) const {
  // Most calls replace nothing: a search on the UTF-8 as it is tells, without converting the
  // text there and back.
  if (!search(s)) return is_utf8(s) ? std::string(s) : sanitize_utf8(s);
  // Cleaned first because fromUTF8 would turn invalid bytes into U+FFFD where the other methods
  // drop them.
  auto u = to_icu(sanitize_utf8(s));
  UErrorCode st = U_ZERO_ERROR;
  auto lent = impl_->borrow();
  if (!lent.m) return std::string(s);
  icu::RegexMatcher* m = lent.m.get();
  // The matcher refers to u without copying it, so u has to live until appendTail is done.
  m->reset(u);
  icu::UnicodeString rep = to_icu(replacement);
  icu::UnicodeString result;
  int n = 0;
  while (m->find(st) && U_SUCCESS(st)) {
    m->appendReplacement(result, rep, st);
    // A replacement that names a group the pattern lacks fails here, and the text comes back
    // unchanged.
    if (U_FAILURE(st)) return std::string(s);
    // With count 0 the test stops at its first half and there is no limit. With count 2 the loop
    // ends after the second match, and appendTail copies the rest as it is.
    if (count > 0 && ++n >= count) break;
  }
  m->appendTail(result);
  return from_icu(result);
}

std::vector<std::string> Regex::split(std::string_view s) const {
  std::vector<std::string> out;
  // Cleaned here so that the offsets from find_all fit the string the pieces are cut from.
  std::string clean = sanitize_utf8(s);
  size_t pos = 0;
  for (const auto& m : find_all(clean)) {
    // An empty match right where the last match ended would add an empty piece, so it is passed
    // over.
    if (m.end() == m.start() && m.start() == pos && pos != 0) continue;
    out.push_back(clean.substr(pos, m.start() - pos));
    pos = m.end();
  }
  // The tail is added even when empty: "a,b," split on "," gives "a", "b" and "".
  out.push_back(clean.substr(pos));
  return out;
}

int Regex::group_index(std::string_view name) const {
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = impl_->pat->groupNumberFromName(to_icu(name), st);
  // has_group refuses -1, so group() returns "" for an unknown name.
  return U_FAILURE(st) ? -1 : n;
}

std::string Match::group(int n) const {
  if (!has_group(n)) return {};
  auto [b, e] = spans_[static_cast<size_t>(n)];
  return text_.substr(static_cast<size_t>(b), static_cast<size_t>(e - b));
}

std::string Match::group(std::string_view name) const {
  // re_ is null in a Match that did not match.
  if (!re_) return {};
  return group(re_->group_index(name));
}

bool Match::has_group(int n) const {
  // The range is tested before spans_ is indexed. A first offset of -1 marks a group that took no
  // part.
  return matched_ && n >= 0 && static_cast<size_t>(n) < spans_.size() && spans_[static_cast<size_t>(n)].first >= 0;
}

size_t Match::start(int n) const { return has_group(n) ? static_cast<size_t>(spans_[static_cast<size_t>(n)].first) : std::string::npos; }
size_t Match::end(int n) const { return has_group(n) ? static_cast<size_t>(spans_[static_cast<size_t>(n)].second) : std::string::npos; }

std::string regex_escape(std::string_view s) {
  static const std::string_view special = R"(\^$.|?*+()[]{}-/#&~ )";
  std::string out;
  // Going byte by byte is enough: the special characters are ASCII, and the bytes of longer UTF-8
  // sequences are all 0x80 or more. So "1+1" gets one backslash, before the plus.
  for (char c : s) {
    if (special.find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace qv::text
