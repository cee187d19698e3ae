#include "support/support.h"
#include "util/fs.h"
#include "util/zip.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qv;

TEST(Zip, BoundsRefuseBombsBeforeInflating) {
  auto dir = test::temp_dir();
  test::write_zip(dir + "/bomb.zip", {{"a", std::string(2 << 20, '\0')}, {"b", std::string(2 << 20, '\0')}});
  zip::Limits tight;
  tight.max_entry_size = 1 << 20;
  try {
    zip::read_all(dir + "/bomb.zip", tight);
    FAIL();
  } catch (const zip::ZipError& e) {
    EXPECT_EQ(e.kind(), zip::ZipErrorKind::TooLarge);
  }
  zip::Limits total;
  total.max_total_size = 3 << 20;
  EXPECT_THROW(zip::read_all(dir + "/bomb.zip", total), zip::ZipError);
  zip::Limits few;
  few.max_entries = 1;
  EXPECT_THROW(zip::read_all(dir + "/bomb.zip", few), zip::ZipError);
  EXPECT_EQ(zip::read_all(dir + "/bomb.zip").size(), 2u);
}

TEST(Zip, TruncatedAndDuplicateArchivesAreDamaged) {
  auto dir = test::temp_dir();
  test::write_zip(dir + "/ok.zip", {{"word/document.xml", std::string(5000, 'x')}, {"b", "yy"}});
  std::string bytes = *fs::try_read_file(dir + "/ok.zip");
  fs::atomic_write(dir + "/cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(zip::read_all(dir + "/cut.zip"), zip::ZipError);
  EXPECT_FALSE(zip::has_entry(dir + "/cut.zip", "b"));
  // Duplicate names and encrypted entries, made with the usual tools.
  std::string cmd = "cd '" + dir +
                    "' && python3 -W ignore -c \"import zipfile; z=zipfile.ZipFile('dup.zip','w'); "
                    "z.writestr('a','1'); z.writestr('a','2'); z.close()\" && echo secret > s.txt && "
                    "zip -q -P pw enc.zip s.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* f : {"dup.zip", "enc.zip"}) {
    try {
      zip::read_all(dir + "/" + f);
      ADD_FAILURE() << f;
    } catch (const zip::ZipError& e) {
      EXPECT_EQ(e.kind(), zip::ZipErrorKind::Damaged) << f << ": " << e.what();
    }
  }
  EXPECT_TRUE(zip::has_entry(dir + "/ok.zip", "b"));
}
