// The sample forms end to end: read the filled form, write it into the blank one, save,
// read the result back, and let LibreOffice open it.
#include "chambers/chambers.h"
#include "chambers/layout.h"
#include "docx_io/format.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "support/office.h"
#include "support/support.h"
#include "util/text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv::chambers {
namespace {

using Strings = std::vector<std::string>;

std::string sample(const std::string& name) {
  return std::string(QV_SOURCE_DIR) + "/samples/" + name;
}

// Lists travel as literal bullet lines, so plain texts compare without the bullets.
void unbullet(nlohmann::ordered_json& j) {
  // The group keeps the line break that stood before the bullet, so "a\n • b" becomes "a\nb". The
  // \s* also takes line breaks, so a blank line in front of a bullet goes too; both sides of a
  // comparison must pass through here.
  static const text::Regex bullet(R"((^|\n)\s*• )");
  if (j.is_string()) j = bullet.sub("$1", j.get<std::string>());
  // Arrays and objects are walked by reference, so strings change in place at any depth. Object
  // keys stay as they are.
  if (j.is_structured())
    for (auto& v : j) unbullet(v);
}

// Returns the first cell of the row below the first heading that starts with the prefix, or an
// empty node if there is none, so callers must test the result. The last row is not tried as a
// heading because no answer can follow it; the i + 1 form also copes with a table without rows.
Node answer_cell(Node body, const std::string& heading_prefix) {
  for (Node tbl : docx_io::iter_tables(body)) {
    auto rows = docx_io::table_rows(tbl);
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      if (text::starts_with(first_cell_text(rows[i]), heading_prefix)) return docx_io::row_cells(rows[i + 1])[0];
  }
  return {};
}

TEST(ChambersSamples, FilledFormReads) {
  docx_io::Document doc(sample("chambers_filled.docx"));
  auto m = read(doc);
  EXPECT_EQ(m.firm.name, "Kestrel Whitlow Sp.k.");
  EXPECT_EQ(m.department.num_partners, "9");
  EXPECT_EQ(m.firm.contact.email, "marta.wisniewska@kestrelwhitlow.example");
  EXPECT_EQ(m.department.heads.size(), 2u);
  EXPECT_EQ(m.lawyers.leading_individuals.size(), 5u);
  EXPECT_EQ(m.clients.publishable.size(), 4u);
  EXPECT_EQ(m.clients.confidential.size(), 2u);

  // These counts are asserted, not just expected, because the indexing below would run out of
  // bounds on a shorter list.
  ASSERT_EQ(m.matters_publishable.size(), 4u);
  ASSERT_EQ(m.matters_confidential.size(), 2u);
  const auto& first = m.matters_publishable[0];
  EXPECT_EQ(first.title, "Acquisition financing for Baltic Rail");
  EXPECT_EQ(first.jurisdictions, (Strings{"Lithuania", "Latvia", "Estonia"}));
  EXPECT_EQ(first.other_team, (Strings{"Anna Nowak", "Piotr Zieliński", "Sandra Alexander"}));
  EXPECT_EQ(first.start_date, "September 2024");
  // The press list is optional, so its presence is asserted before it is dereferenced.
  ASSERT_TRUE(first.other_info_press);
  ASSERT_EQ(first.other_info_press->size(), 1u);
  EXPECT_EQ(first.other_info_press->at(0).line,
            "“Kestrel Whitlow guides Baltic Rail financing”, The Lawyer, 3 May 2025");
  // The block whose lead-partner code lost its digit is still read.
  EXPECT_EQ(m.matters_publishable[1].lead_lawyer, (Strings{"Helena Marsh", "Tomasz Brzeziński"}));
  // A matter with a number but no title still takes its place in the list.
  EXPECT_EQ(m.matters_publishable[3].number, "4");
  EXPECT_EQ(m.matters_publishable[3].title, "");
  EXPECT_EQ(m.matters_confidential[0].title, "Project Heron");
  ASSERT_TRUE(model::has_rich(m.department.best_known_for_rich));
}

TEST(ChambersSamples, BlankTemplateIsEmptyAndComplete) {
  docx_io::Document doc(sample("chambers_blank.docx"));
  EXPECT_TRUE(model::is_empty(read(doc)));
  EXPECT_TRUE(template_coverage(doc).empty());
}

// Headings for A1, B2, B3 and D5 and both client tables are there, so the report names just the
// other fields, in a fixed order.
TEST(ChambersSamples, TemplateLackingFieldsReportsThem) {
  auto path = qv::test::make_docx(
      qv::test::temp_dir(), "partial.docx",
      qv::test::table({{"A1 Firm"}, {""}, {"B2 Partners"}, {""}, {"B3 Others"}, {""}, {"D0 Clients"}, {"E0 Clients"},
                       {"D5 Lead lawyer"}, {""}}));
  docx_io::Document doc(path);
  EXPECT_EQ(template_coverage(doc), (Strings{"Department name", "Hires / departures", "Ranked lawyers",
                                             "Feedback on rankings", "Other team members", "Other firms advising",
                                             "Date / status", "Other information (press coverage)"}));
}

TEST(ChambersSamples, RoundTripThroughBlankForm) {
  docx_io::Document src(sample("chambers_filled.docx"));
  const auto m = read(src);
  docx_io::Document dst(sample("chambers_blank.docx"));
  Strings report;
  {
    // The colour map taken from the source has to be in place while write runs. The braces end its
    // life before the output is saved and read back.
    docx_io::ColorMapScope colours(docx_io::build_color_map(src));
    write(dst, m, report);
  }
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty report.
  EXPECT_TRUE(report.empty()) << report.front();
  EXPECT_FALSE(docx_io::settings().active_font);
  docx_io::set_min_cell_margins(dst.body);
  const std::string out = qv::test::temp_dir() + "/out.docx";
  dst.save(out);

  docx_io::Document back(out);
  // Both models are compared as JSON text, so every field that to_json emits takes part, and the
  // indent of 1 puts a difference on its own line.
  auto want = model::to_json(m), got = model::to_json(read(back));
  unbullet(want);
  unbullet(got);
  EXPECT_EQ(got.dump(1), want.dump(1));

  // The client name keeps its house colour in the matter, not in the clients table.
  Node client = answer_cell(back.body, "D1 ");
  ASSERT_TRUE(client);
  EXPECT_STREQ(client.child("w:p").child("w:r").child("w:rPr").child("w:color").attribute("w:val").value(), "1F4E79");
  EXPECT_TRUE(docx_io::iter(find_table(back.body, {"D0"}), "w:color").empty());
  for (Node r : docx_io::iter(client, "w:r"))
    EXPECT_STREQ(r.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");

  // The picture of the second matter arrived as a part of the output.
  bool picture = false;
  // The embed attribute holds a relationship id. The relationship gives a target relative to the
  // word folder, hence the prefix before the part is looked up.
  for (Node blip : docx_io::iter(back.body, "a:blip")) {
    auto it = back.rels.find(blip.attribute("r:embed").value());
    picture = picture || (it != back.rels.end() && back.part("word/" + it->second));
  }
  EXPECT_TRUE(picture);

  // The skip leaves the test at once, so it stands after the checks that need no LibreOffice.
  if (!qv::test::office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string error;
  EXPECT_TRUE(qv::test::office_opens(out, &error)) << error;
}

}  // namespace
}  // namespace qv::chambers
