#include "util/text.h"

#include <gtest/gtest.h>

using namespace qv::text;

TEST(Text, TrimUnicodeSpaceButNotZeroWidth) {
  EXPECT_EQ(trim("\u00a0 abc\t\n\u2003"), "abc");
  EXPECT_EQ(trim("\u200babc\u200b"), "\u200babc\u200b");
  EXPECT_EQ(trim(" \u00a0 "), "");
  EXPECT_EQ(collapse_ws("a \u00a0\n b"), "a b");
}

TEST(Text, FullCaseMapping) {
  EXPECT_EQ(upper("straße"), "STRASSE");
  EXPECT_EQ(lower("İ"), "i\u0307");
  EXPECT_EQ(lower("ŁÓDŹ"), "łódź");
  // ASCII text takes a shorter road to the same result
  EXPECT_EQ(lower(std::string("A1 [Z]@\t\0x", 10)), std::string("a1 [z]@\t\0x", 10));
  EXPECT_EQ(upper("a-z {q}~"), "A-Z {Q}~");
}

TEST(Text, StripSplitWords) {
  EXPECT_EQ(strip_chars(".,abc,.", ".,"), "abc");
  EXPECT_EQ(rstrip_chars(".abc.;", ".;"), ".abc");
  EXPECT_EQ(strip_chars("–x–", "–"), "x");
  EXPECT_EQ(split("a,,b,", ","), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(words("  a \u00a0b\n"), (std::vector<std::string>{"a", "b"}));
}

// The quick check agrees with what cleaning would drop, inside and across ASCII words.
TEST(Text, Utf8CheckAgreesWithSanitize) {
  const std::string cases[] = {"",
                               "plain ascii, longer than one eight-byte word",
                               "Zürich – 東京 😀",
                               "sixteen ascii b\xc3",          // cut after a lead byte
                               "abcdefgh\xc0\xafijk",          // overlong "/"
                               "abc\xed\xa0\x80" "def",         // an encoded surrogate
                               "0123456789abcde\xff" "0123456789"};  // past the first words
  for (const auto& s : cases) EXPECT_EQ(is_utf8(s), sanitize_utf8(s) == s) << s;
  EXPECT_TRUE(is_utf8(cases[2]));
  EXPECT_FALSE(is_utf8(cases[6]));
}

TEST(Regex, UnicodeClassesAndGroups) {
  static const Regex re(R"((?<word>\w+)\s+(\d+))");
  auto m = re.search("→ Zürich\u00a0٣ rest");
  ASSERT_TRUE(m);
  EXPECT_EQ(m.group("word"), "Zürich");
  EXPECT_EQ(m.group(2), "٣");
  EXPECT_EQ(m.start(), std::string("→ ").size());
  EXPECT_FALSE(Regex("\\s").test("\u200b"));
}

TEST(Regex, MatchModesCaseFoldingAndLookBehind) {
  static const Regex re("straße", kIgnoreCase);
  EXPECT_TRUE(re.fullmatch("STRAßE"));
  EXPECT_TRUE(Regex("abc").match("abcdef"));
  EXPECT_FALSE(Regex("bcd").match("abcdef"));
  EXPECT_FALSE(Regex("abc").fullmatch("abcdef"));
  EXPECT_EQ(Regex("(?<=a)b").sub("X", "ab cb"), "aX cb");
  // Bytes that are not UTF-8 leave the result, whether anything is replaced or not.
  EXPECT_EQ(Regex("q").sub("X", "a\xff b"), "a b");
  EXPECT_EQ(Regex("b").sub("X", "a\xff b"), "a X");
  EXPECT_EQ(Regex("^x*").sub("-", "ab"), "-ab");  // an empty match still replaces
  EXPECT_TRUE(Regex("\\bcat\\b").test("a cat."));
  EXPECT_FALSE(Regex("\\bcat\\b").test("concatenate"));
  EXPECT_EQ(Regex("\\s*,\\s*").split("a , b,c"), (std::vector<std::string>{"a", "b", "c"}));
}
