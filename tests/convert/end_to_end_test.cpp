// Whole conversions through the driver on the bundled sample forms.
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "legal500/legal500.h"
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace qv;
using namespace qv::convert;

namespace stdfs = std::filesystem;

namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// Every content-control id in the output is unique, and every r:id / r:embed resolves.
void expect_sound_package(const std::string& path) {
  docx_io::Document doc(path);
  std::set<std::string> ids;
  for (auto sdt : docx_io::iter_sdts(doc.root)) {
    auto id = docx_io::sdt_pr(sdt).child("w:id").attribute("w:val");
    if (id) {
      EXPECT_TRUE(ids.insert(id.value()).second) << "duplicate content-control id " << id.value();
    }
  }
  for (auto e : docx_io::iter_all(doc.root))
    for (const char* a : {"r:id", "r:embed"})
      if (auto attr = e.attribute(a)) {
        EXPECT_TRUE(doc.rels.count(attr.value())) << a << "=" << attr.value();
      }
  if (test::office_available()) {
    std::string err;
    EXPECT_TRUE(test::office_opens(path, &err)) << err;
  }
}

}  // namespace

TEST(EndToEnd, Legal500CarryForward) {
  auto dir = test::temp_dir();
  auto src = sample("legal500_filled.docx");
  std::string before = *fs::try_read_file(src);
  auto out = dir + "/out.docx";
  auto rep = convert::convert(src, sample("legal500_blank.docx"), out);
  EXPECT_EQ(rep.direction, "Legal 500 → Legal 500 (carry-forward / new year)");
  ASSERT_FALSE(rep.warnings.empty());
  EXPECT_EQ(rep.warnings.front().rfind("CARRY-FORWARD:", 0), 0u);
  EXPECT_EQ(rep.summary.size(), 5u);
  EXPECT_EQ(*fs::try_read_file(src), before);  // the source is never written
  expect_sound_package(out);

  docx_io::Document a(src), b(out);
  auto ma = legal500::read(a), mb = legal500::read(b);
  EXPECT_EQ(mb.firm.name, ma.firm.name);
  EXPECT_EQ(mb.matters_publishable.size(), ma.matters_publishable.size());
  EXPECT_EQ(mb.matters_confidential.size(), ma.matters_confidential.size());
  EXPECT_EQ(model::all_lawyers(mb).size(), model::all_lawyers(ma).size());
  EXPECT_EQ(mb.clients.publishable.size(), ma.clients.publishable.size());
}

TEST(EndToEnd, EmptySourceStillProducesOutputWithWarningFirst) {
  auto dir = test::temp_dir();
  auto out = dir + "/out.docx";
  auto rep = convert::convert(sample("legal500_blank.docx"), sample("legal500_blank.docx"), out);
  ASSERT_FALSE(rep.warnings.empty());
  EXPECT_EQ(rep.warnings.front(), "WARNING: the source file looks EMPTY — did you select a FILLED last-year form?");
  EXPECT_TRUE(stdfs::exists(out));
}
