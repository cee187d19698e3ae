/*
 * Checks that what the writer puts into an older form comes back through the reader after a save
 * to disk. Each test writes a model into a document, saves it, opens the saved file as a new
 * Document and reads that, so the package on disk is tested and not just the tree in memory. The
 * sources are a pair of sample files and two small forms built in code. Where an office program is
 * available, the saved file must open there as well.
 */
#include "fixture.h"
#include "identify/identify.h"
#include "legal500_old/legal500_old.h"
#include "support/office.h"

#include <gtest/gtest.h>

namespace qv::legal500_old {
namespace {

const std::string kFilled = std::string(QV_SOURCE_DIR) + "/samples/legal500_old_filled.docx";
const std::string kBlank = std::string(QV_SOURCE_DIR) + "/samples/legal500_old_blank.docx";

TEST(OldRoundTrip, FilledSampleWrittenIntoTheBlankReadsBackEqual) {
  docx_io::Document src(kFilled);
  ASSERT_EQ(identify::identify(src).variant, identify::Variant::Older);
  auto model = read(src);
  ASSERT_EQ(model.matters_publishable.size(), 2u);
  ASSERT_EQ(model.lawyers.leading_individuals.size(), 3u);
  EXPECT_EQ(model.firm.practice_area, "Banking and finance");
  EXPECT_EQ(model.firm.jurisdiction, "United Kingdom");

  docx_io::Document target(kBlank);
  ASSERT_EQ(identify::identify(target).variant, identify::Variant::Older);
  // The second list holds the matter fields for which the target has no label. It must be empty
  // here, or a field could be lost on the way and the comparison below would fail.
  EXPECT_TRUE(matter_coverage(target).second.empty());
  std::vector<std::string> report;
  write(target, model, report);
  // front() is evaluated only if the check fails, that is when the report has an entry, so an
  // empty report is not touched.
  EXPECT_TRUE(report.empty()) << report.front();
  std::string out = test::temp_dir() + "/out.docx";
  target.save(out);

  docx_io::Document back(out);
  EXPECT_EQ(model::to_json(read(back)).dump(2), model::to_json(model).dump(2));
  if (test::office_available()) {
    std::string err;
    EXPECT_TRUE(test::office_opens(out, &err)) << err;
  }
}

TEST(OldRoundTrip, ATargetWithOnlyActiveKeyClientsIsAnOlderFormAndIsFilled) {
  auto doc = test::doc_of(test::para("Active key clients – publishable clients") +
                          test::table({{"Client", "New?"}, {"", ""}}));
  ASSERT_EQ(identify::identify(*doc).variant, identify::Variant::Older);
  model::Model m;
  // The form has one blank client row for two clients, so a row has to be added. The stored
  // answers are normalised when written: "new" comes back as "Yes" and an empty answer as "No".
  m.clients.publishable = {{"Nordic Shipping", "new"}, {"Fjord Bank", ""}};
  std::vector<std::string> report;
  write(*doc, m, report);
  std::string out = test::temp_dir() + "/clients.docx";
  doc->save(out);
  docx_io::Document back(out);
  auto read_back = read(back);
  ASSERT_EQ(read_back.clients.publishable.size(), 2u);
  EXPECT_EQ(read_back.clients.publishable[0].new_, "Yes");
  EXPECT_EQ(read_back.clients.publishable[1].new_, "No");
  if (test::office_available()) {
    std::string err;
    EXPECT_TRUE(test::office_opens(out, &err)) << err;
  }
}

// One lawyer block sits in a table cell and one matter block in a content control, with two
// entries for each. The second entry needs a copy made beside its original at that depth, and the
// reader must then find both.
TEST(OldRoundTrip, BlocksNestedInACellOrControlAreCopiedInPlace) {
  std::string lawyer = test::lawyer_table("Partner: leading partner 1", {"", "", ""}, "");
  test::MatterRows rows;
  // A table cell has to end with a paragraph, hence the empty one after the nested table.
  std::string body = "<w:tbl><w:tr><w:tc>" + lawyer + test::para("") + "</w:tc></w:tr></w:tbl>" +
                     "<w:sdt><w:sdtPr><w:tag w:val=\"x\"/></w:sdtPr><w:sdtContent>" + test::matter_table(rows) +
                     test::para("") + "</w:sdtContent></w:sdt>";
  auto doc = test::doc_of(body);
  model::Model m;
  model::Person a, b;
  a.name = "A";
  b.name = "B";
  m.lawyers.leading_individuals = {a, b};
  model::Matter x, y;
  x.client_name = "X";
  y.client_name = "Y";
  m.matters_publishable = {x, y};
  std::vector<std::string> report;
  write(*doc, m, report);
  std::string out = test::temp_dir() + "/nested.docx";
  doc->save(out);
  docx_io::Document back(out);
  auto r = read(back);
  ASSERT_EQ(r.lawyers.leading_individuals.size(), 2u);
  EXPECT_EQ(r.lawyers.leading_individuals[1].name, "B");
  ASSERT_EQ(r.matters_publishable.size(), 2u);
  EXPECT_EQ(r.matters_publishable[1].client_name, "Y");
  if (test::office_available()) {
    std::string err;
    EXPECT_TRUE(test::office_opens(out, &err)) << err;
  }
}

}  // namespace
}  // namespace qv::legal500_old
