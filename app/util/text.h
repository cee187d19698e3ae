// Unicode text helpers over ICU. All strings are UTF-8.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::text {

// Unicode white space (tab, LF, CR, space, U+00A0 and the other space separators).
// The zero-width space U+200B is not white space.
bool is_space(char32_t c);

std::string trim(std::string_view s);
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
// Every run of white space becomes one space (no trim).
std::string collapse_ws(std::string_view s);
// Full Unicode case mappings ("ß" -> "SS", "İ" -> "i̇").
std::string lower(std::string_view s);
std::string upper(std::string_view s);
// Remove characters of `set` (a UTF-8 string of code points) from both ends / the end only.
std::string strip_chars(std::string_view s, std::string_view set);
std::string rstrip_chars(std::string_view s, std::string_view set);
std::string lstrip_chars(std::string_view s, std::string_view set);
// Split on a separator, keeping empty pieces.
std::vector<std::string> split(std::string_view s, std::string_view sep);
// Split on runs of white space, dropping empty pieces.
std::vector<std::string> words(std::string_view s);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool contains(std::string_view hay, std::string_view needle);
bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
// Replace every occurrence of `from` by `to` (plain text).
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
// Drops bytes that are not valid UTF-8.
std::string sanitize_utf8(std::string_view bytes);
// True when sanitize_utf8 would drop nothing; quick on ASCII.
bool is_utf8(std::string_view bytes);
// Decode UTF-8 to code points (invalid bytes dropped) and back.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);
// Number of code points.
size_t length(std::string_view s);
// Value of a string of Unicode decimal digits ("2024", "٢٠٢٤"); nullopt otherwise.
std::optional<long> digits_value(std::string_view s);

class Regex;
struct MatchBuilder;

// One match: groups as UTF-8 strings, positions as UTF-8 byte offsets into the searched text.
class Match {
 public:
  explicit operator bool() const { return matched_; }
  // Group text; "" for a group that did not take part.
  std::string group(int n = 0) const;
  std::string group(std::string_view name) const;
  bool has_group(int n) const;
  size_t start(int n = 0) const;
  size_t end(int n = 0) const;
  int group_count() const { return static_cast<int>(spans_.size()) - 1; }

 private:
  friend class Regex;
  friend struct MatchBuilder;
  bool matched_ = false;
  std::string text_;  // copy of the searched text
  std::vector<std::pair<long, long>> spans_;  // byte offsets, -1 when the group did not take part
  const Regex* re_ = nullptr;
};

enum RegexFlags : unsigned {
  kNone = 0,
  kIgnoreCase = 1,
  kMultiline = 2,
  kDotAll = 4,
};

// A compiled pattern (Perl-style syntax, Unicode classes). Compile once, reuse:
// keep Regex objects as function-local statics. Safe to use from several threads.
class Regex {
 public:
  explicit Regex(std::string_view pattern, unsigned flags = kNone);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  Regex(Regex&&) noexcept;

  // Leftmost match anywhere at or after byte offset `from`.
  Match search(std::string_view s, size_t from = 0) const;
  // Match that must begin at the start of the text.
  Match match(std::string_view s) const;
  // Match that must cover the whole text.
  Match fullmatch(std::string_view s) const;
  bool test(std::string_view s) const { return static_cast<bool>(search(s)); }
  std::vector<Match> find_all(std::string_view s) const;
  // Replace every match; the replacement may use $1, ${name} (ICU syntax); count 0 = all.
  std::string sub(std::string_view replacement, std::string_view s, int count = 0) const;
  // Split on matches (groups not included).
  std::vector<std::string> split(std::string_view s) const;
  int group_index(std::string_view name) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string pattern_;
  Match run(std::string_view s, size_t from, int mode) const;
};

// Escape a literal for use inside a pattern.
std::string regex_escape(std::string_view s);

}  // namespace qv::text
