/*
 * Checks how an input is sorted into a known form, and which inputs are turned away, before a
 * conversion starts. The tests write small Word files, zip archives or raw bytes into a temporary
 * directory and pass them to the detection functions. Word files are judged by their text and
 * content control tags, old binary files by phrases found in their bytes. The later tests cover
 * the two checks that raise ConvertError: opening a file, and making sure that a target has
 * something to fill.
 */
#include "convert/detect.h"
#include "doc_convert/detail.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::convert;
using qv::test::make_docx;
using qv::test::para;

namespace {
// The body is wrapped into a real Word file first, so each case goes through opening and parsing
// as well as the detection rules.
std::optional<std::string> fmt_of(const std::string& body) {
  auto dir = test::temp_dir();
  return detect_format_path(make_docx(dir, "f.docx", body));
}
}  // namespace

TEST(Detect, FormatOfWordFiles) {
  // The heading is split over two runs in one paragraph, so it is recognised only if run texts are
  // joined before the search.
  const std::string chambers_split = "<w:p><w:r><w:t>A1 Fi</w:t></w:r><w:r><w:t>rm name</w:t></w:r></w:p>";
  struct {
    std::string body;
    std::optional<std::string> fmt;
  } cases[] = {
      {test::sdt("input_firm_name", "x") + para("A1 Firm name"), "legal500"},
      {test::sdt("input_team_name", "x"), "legal500"},
      {chambers_split, "chambers"},
      {chambers_split + test::sdt("something", "y"), "chambers"},
      {para("A1 Firm") + para("name"), std::nullopt},  // paragraphs join without a space
      {para("Active key clients"), "legal500"},
      {para("Please select Practice Area"), "legal500"},
      {test::sdt("other", "z"), "legal500"},
      {para("A letter to a client"), std::nullopt},
  };
  // The cases also fix a precedence: a known input_ tag beats the "A1 Firm name" heading, that
  // heading beats an unknown tag, and an unknown tag alone still means legal500.
  for (auto& c : cases) EXPECT_EQ(fmt_of(c.body), c.fmt) << c.body;
}

TEST(Detect, FilesThatAreNotWordForms) {
  auto dir = test::temp_dir();
  fs::atomic_write(dir + "/a.pdf", "%PDF-1.7");
  fs::atomic_write(dir + "/legacy.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest");
  test::write_zip(dir + "/sheet.docx", {{"xl/workbook.xml", "<workbook/>"}});
  // The XML breaks off inside its first tag. Detection must answer with no format here, not throw.
  test::write_zip(dir + "/broken.docx", {{"word/document.xml", "<w:document"}});
  EXPECT_EQ(detect_format_path(dir + "/a.pdf"), std::nullopt);
  EXPECT_EQ(detect_format_path(dir + "/missing.docx"), std::nullopt);
  EXPECT_EQ(detect_format_path(dir + "/broken.docx"), std::nullopt);
  // The lead bytes decide, not the .xls ending, so the result is "legacy_doc".
  EXPECT_EQ(detect_format_path(dir + "/legacy.xls"), "legacy_doc");
  // A spreadsheet under a Word name is judged as a spreadsheet (not a referee sheet here).
  EXPECT_EQ(detect_format_path(dir + "/sheet.docx"), std::nullopt);
  auto word_as_xlsx = make_docx(dir, "form.xlsx", para("A1 Firm name"));
  EXPECT_EQ(detect_format_path(word_as_xlsx), "chambers");
  // This check goes by the name alone, ignoring case; the path need not exist, and .xlsx does not
  // match.
  EXPECT_TRUE(is_legacy_xls("/x/Referees.XLS"));
  EXPECT_FALSE(is_legacy_xls("/x/referees.xlsx"));
}

TEST(Detect, UnsupportedChambersVariants) {
  auto dir = test::temp_dir();
  // The ordinary "A1 Firm name" heading is present too, and the variant must still be found.
  docx_io::Document bar(make_docx(dir, "bar.docx", para("Name of Set") + para("A1 Firm name")));
  EXPECT_EQ(unsupported_variant(bar), "Chambers Bar (barristers)");
  docx_io::Document lpo(make_docx(dir, "lpo.docx", para("Delivery Centre")));
  EXPECT_EQ(unsupported_variant(lpo), "Chambers LPO (legal process outsourcing)");
  docx_io::Document plain(make_docx(dir, "p.docx", para("Firm")));
  EXPECT_EQ(unsupported_variant(plain), std::nullopt);
}

TEST(Detect, SniffLegacyBytes) {
  auto dir = test::temp_dir();
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Puts a zero byte after each character, which is little-endian UTF-16 for plain ASCII. The zero
  // is added as a char because a "\0" literal would append nothing.
  auto utf16 = [](const std::string& s) {
    std::string o;
    for (char c : s) o += std::string(1, c) + '\0';
    return o;
  };
  // Variant phrases go before the A1 heading. "delivery centre" needs "outsourcing" beside it to
  // count, unlike in a Word file, where it is enough alone. Text stored with one or two bytes per
  // character must both be found.
  struct {
    std::string bytes;
    std::optional<std::string> out;
  } cases[] = {
      {ole + "Name of set ... A1 Firm name", "unsupported:Bar (barristers)"},
      {ole + "delivery centre for outsourcing", "unsupported:LPO"},
      {ole + "delivery centre", std::nullopt},
      {ole + "Network name", "unsupported:Legal Networks"},
      {ole + utf16("A1 Firm name"), "chambers"},
      {ole + "Firm name ... Best known for", "chambers"},
      {ole + "Non-Publishable Matter 1", "legal500"},
      {ole + "Leading partner ... supporting information", "legal500"},
      {ole + "\xE9\xFF random", std::nullopt},
  };
  int i = 0;
  for (auto& c : cases) {
    auto p = dir + "/f" + std::to_string(i++) + ".doc";
    fs::atomic_write(p, c.bytes);
    EXPECT_EQ(sniff_legacy_doc(p), c.out) << c.bytes;
  }
  EXPECT_EQ(sniff_legacy_doc(dir + "/nope.doc"), std::nullopt);
}

TEST(Detect, OpenDocMessages) {
  auto dir = test::temp_dir();
  fs::atomic_write(dir + "/x.docx", "%PDF");
  // If nothing is thrown, FAIL reports it and leaves the test, so the handler cannot hide a
  // missing error.
  try {
    open_doc(dir + "/x.docx", "TARGET");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(),
                 "The TARGET file is not a valid Word document — it may be a PDF or a corrupt/locked file. Open it in "
                 "Word and 'Save As' .docx, then try again.");
  }
  fs::atomic_write(dir + "/old.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // Has to stay alive through the open_doc call below, which is expected to fail and to name the
  // file's role at the start of its message.
  doc_convert::detail::Overrides no_converters({});
  try {
    open_doc(dir + "/old.doc", "SOURCE");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SOURCE file: ", 0), 0u) << e.what();
  }
}

// Either an old form's text or a single known tag makes a Legal 500 target fillable. "Leading
// partners" offers neither and is refused for both forms, while "chambers_ref" accepts the same
// document.
TEST(Detect, FillableTargetChecks) {
  auto dir = test::temp_dir();
  docx_io::Document old_form(make_docx(dir, "old.docx", para("Active key clients")));
  EXPECT_NO_THROW(assert_fillable_target(old_form, "legal500"));
  docx_io::Document team_only(make_docx(dir, "team.docx", test::sdt("input_team_name", "")));
  EXPECT_NO_THROW(assert_fillable_target(team_only, "legal500"));
  docx_io::Document stripped(make_docx(dir, "s.docx", para("Leading partners")));
  EXPECT_THROW(assert_fillable_target(stripped, "legal500"), ConvertError);
  try {
    assert_fillable_target(stripped, "chambers");
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(),
                 "The TARGET is not the official fillable Chambers submission template, so the result would be "
                 "empty. Choose the blank Chambers submission form.");
  }
  EXPECT_NO_THROW(assert_fillable_target(stripped, "chambers_ref"));
}
