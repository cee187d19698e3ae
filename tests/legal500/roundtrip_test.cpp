// The filled sample, written into the blank template, reads back as it was read.
#include "forms.h"

#include "legal500/legal500.h"
#include "model/model.h"
#include "support/office.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace qv::legal500 {
namespace {

const std::string kSamples = std::string(QV_SOURCE_DIR) + "/samples/";

// The model as JSON, less what a write into this form does not carry back.
nlohmann::ordered_json comparable(const model::Model& m) {
  auto j = model::to_json(m);
  for (const char* list : {"matters_publishable", "matters_confidential"}) {
    for (auto& matter : j[list]) {
      // Press URLs are taken out of the description on reading and not written back;
      // several jurisdiction rows come back as one row.
      matter.erase("other_info");
      matter.erase("jurisdictions");
    }
  }
  return j;
}

TEST(Legal500RoundTrip, FilledSampleIntoBlankTemplate) {
  docx_io::Document source(kSamples + "legal500_filled.docx");
  auto model = read(source);
  // The sample must exercise every part of the form.
  ASSERT_EQ(model.matters_publishable.size(), 3u);
  ASSERT_EQ(model.matters_confidential.size(), 2u);
  ASSERT_EQ(model.lawyers.leading_individuals.size(), 4u);
  ASSERT_EQ(model.lawyers.next_gen.size(), 2u);
  ASSERT_EQ(model.lawyers.rising_stars.size(), 1u);
  ASSERT_FALSE(model.matters_publishable[0].other_info.empty());
  ASSERT_TRUE(model::has_rich(model.matters_publishable[0].description_rich));
  ASSERT_TRUE(model.matters_publishable[0].cross_border);
  ASSERT_FALSE(model.matters_publishable[1].cross_border);

  auto out = test::temp_dir() + "/out.docx";
  {
    docx_io::Document target(kSamples + "legal500_blank.docx");
    std::vector<std::string> report;
    write(target, model, report);
    EXPECT_TRUE(report.empty());
    target.save(out);
  }

  docx_io::Document back(out);
  auto again = read(back);
  EXPECT_EQ(comparable(again).dump(2), comparable(model).dump(2));
  for (size_t i = 0; i < model.matters_publishable.size(); ++i) {
    const auto& a = model.matters_publishable[i];
    const auto& b = again.matters_publishable[i];
    ASSERT_TRUE(model::has_rich(b.description_rich));
    EXPECT_EQ(b.description_rich->paragraphs.size(), a.description_rich->paragraphs.size());
  }

  auto ids = test::l500::control_ids(back);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

  if (!test::office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string error;
  EXPECT_TRUE(test::office_opens(out, &error)) << error;
}

}  // namespace
}  // namespace qv::legal500
