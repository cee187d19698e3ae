/*
 * Checks the two ends of a conversion that need no full form: the refusals of convert and the
 * changes prepare_for_legal500 makes to a model. The refusal cases compare whole messages or a
 * telling part of them, since the text tells the user which file to change. The model case builds
 * matters with different gaps and checks each one after a single call.
 */
#include "convert/driver.h"
#include "docx_io/text.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qv;
using namespace qv::convert;
using qv::test::make_docx;
using qv::test::para;

namespace stdfs = std::filesystem;

namespace {
// Only ConvertError is turned into text; another exception escapes and fails the test. The fixed
// string for no error cannot match an expected message, so a conversion that wrongly succeeds is
// noticed.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ConvertError& e) {
    return e.what();
  }
  return "(no error)";
}
}  // namespace

TEST(Driver, RefusalsComeBeforeAnythingIsOpened) {
  auto dir = test::temp_dir();
  auto chambers = make_docx(dir, "c.docx", para("A1 Firm name"));
  auto bar = make_docx(dir, "bar.docx", para("Name of set"));
  auto letter = make_docx(dir, "letter.docx", para("Dear Sir"));
  auto out = dir + "/out.docx";
  // Neither file exists and both names end in .xls in some case, so the check works on names alone
  // and reports the source first.
  EXPECT_EQ(message_of([&] { convert::convert(dir + "/a.xls", dir + "/b.XLS", out); }),
            "Old binary Excel (.xls) is not supported. Open the SOURCE spreadsheet in Excel and 'Save As' .xlsx "
            "(Excel Workbook), then try again.");
  // The target does not exist: the unsupported source is refused before the target is opened.
  EXPECT_EQ(message_of([&] { convert::convert(bar, dir + "/missing.docx", out); }),
            "The SOURCE looks like a Chambers Bar (barristers) submission form. Quorvane currently supports law-firm "
            "Chambers / Legal 500 submissions — the Chambers Bar (barristers) format is not yet supported.");
  EXPECT_EQ(message_of([&] { convert::convert(letter, chambers, out); }),
            "Could not recognise the SOURCE file format (is it a Chambers or Legal 500 form?).");
  EXPECT_EQ(message_of([&] { convert::convert(chambers, letter, out); }),
            "Could not recognise the TARGET file format (is it a Chambers or Legal 500 form?).");
  // A tag alone is enough to be detected as Legal 500, so this file passes recognition and is
  // stopped by the later check for fillable fields.
  auto stripped = make_docx(dir, "stripped.docx", test::sdt("some_tag", ""));
  EXPECT_NE(message_of([&] { convert::convert(chambers, stripped, out); }).find("not a fillable Legal 500"),
            std::string::npos);
  // None of the refused calls above may leave an output behind.
  EXPECT_FALSE(stdfs::exists(out));
}

TEST(Driver, PrepareForLegal500) {
  model::Model m = model::blank_canonical();
  m.department.rankings_feedback = "Feedback";
  auto with = [](const std::string& desc, const std::string& info, const std::string& status, const std::string& end) {
    model::Matter mt = model::blank_matter();
    mt.description = desc;
    mt.other_info = info;
    mt.status = status;
    mt.end_date = end;
    return mt;
  };
  // The trailing spaces must go before the extra text is added, and with no end date the status
  // takes its place.
  m.matters_publishable.push_back(with("Advised.  ", "See article", "Ongoing", ""));
  // " N/A. " counts as no information despite the spaces and full stop, so nothing is added, and
  // the existing end date "2025" is not replaced by the status.
  m.matters_publishable.push_back(with("Advised.", " N/A. ", "Ongoing", "2025"));
  // With no description the added text must stand alone, without blank lines before it. This also
  // shows that confidential matters are treated.
  m.matters_confidential.push_back(with("", "Link", "", ""));
  // A rich description with a trailing blank paragraph.
  model::RichText rich;
  // The paragraph list refers to nodes inside the holder, so each paragraph is first copied into
  // the holder and the returned node is what gets listed.
  rich.paragraphs.push_back(rich.holder->append_copy(docx_io::make_paragraph("Advised.")));
  rich.paragraphs.push_back(rich.holder->append_copy(docx_io::make_paragraph(" ")));
  m.matters_publishable[0].description_rich = rich;

  prepare_for_legal500(m);
  // Plain and rich feedback must both be cleared, or the two would disagree.
  EXPECT_EQ(m.department.rankings_feedback, "");
  EXPECT_FALSE(m.department.rankings_feedback_rich);
  const auto& a = m.matters_publishable[0];
  EXPECT_EQ(a.description, "Advised.\n\nAdditional information: See article");
  EXPECT_EQ(a.end_date, "Ongoing");
  // Two paragraphs went in and two come out: the trailing blank one is dropped and the additional
  // information is added as a new one.
  ASSERT_EQ(a.description_rich->paragraphs.size(), 2u);
  EXPECT_EQ(docx_io::paragraphs_text({a.description_rich->paragraphs[1]}), "Additional information: See article");
  EXPECT_EQ(m.matters_publishable[1].description, "Advised.");
  EXPECT_EQ(m.matters_publishable[1].end_date, "2025");
  EXPECT_EQ(m.matters_confidential[0].description, "Additional information: Link");
}
