/*
 * Checks ZIP reading and writing on archives built in temporary folders: size limits, damage,
 * parts compressed piece by piece, and streams left in their archive until needed. Failures are
 * told apart by the kind a ZipError carries, such as TooLarge, Damaged or Changed. Two tests
 * finish with command-line tools; where those cannot run, the test skips from that point on, after
 * its earlier checks have been made.
 */
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"
#include "util/zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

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
  // Each entry is 2 MiB and fits under 3 MiB alone; it is the sum of 4 MiB that breaks the limit.
  total.max_total_size = 3 << 20;
  EXPECT_THROW(zip::read_all(dir + "/bomb.zip", total), zip::ZipError);
  zip::Limits few;
  few.max_entries = 1;
  EXPECT_THROW(zip::read_all(dir + "/bomb.zip", few), zip::ZipError);
  // The default limits accept the same archive, so the refusals above come from the tightened
  // values.
  EXPECT_EQ(zip::read_all(dir + "/bomb.zip").size(), 2u);
}

TEST(Zip, TruncatedAndDuplicateArchivesAreDamaged) {
  auto dir = test::temp_dir();
  test::write_zip(dir + "/ok.zip", {{"word/document.xml", std::string(5000, 'x')}, {"b", "yy"}});
  std::string bytes = *fs::try_read_file(dir + "/ok.zip");
  // A ZIP ends with the record that locates its directory, so half a file has lost the index to
  // its entries.
  fs::atomic_write(dir + "/cut.zip", bytes.substr(0, bytes.size() / 2));
  EXPECT_THROW(zip::read_all(dir + "/cut.zip"), zip::ZipError);
  // Asking for an entry in a damaged archive answers false, where read_all throws.
  EXPECT_FALSE(zip::has_entry(dir + "/cut.zip", "b"));
  // Duplicate names and encrypted entries, made with the usual tools.
  if (!qv::test::host_tools_available()) GTEST_SKIP() << "python3 and zip are not available here";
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

// A part compressed while it is produced is stored as written and checks out with
// other tools (its size and CRC are the archive's to verify).
TEST(Zip, DeflatedWhileProducedReadsBackAndTests) {
  auto dir = test::temp_dir();
  std::string text;
  // The varying numbers keep the paragraphs from being identical. About 105,000 rounds reach 3
  // MiB, so i * 7919 stays below 900 million and within int.
  for (int i = 0; text.size() < (3u << 20); ++i) text += "<w:p>paragraph " + std::to_string(i * 7919) + "</w:p>";
  zip::Deflater d("word/document.xml");
  // The odd step makes pieces end in the middle of tags, and substr shortens the last one to what
  // remains.
  for (size_t at = 0; at < text.size(); at += 70001) d.write(std::string_view(text).substr(at, 70001));
  zip::Entry main = d.finish();
  // finish returns the data already compressed, so its size is well below that of the text.
  EXPECT_LT(main.data.size(), text.size() / 3);
  zip::Deflater none("empty.xml");
  zip::Entry empty = none.finish();
  zip::Entry plain{"b.txt", "plain"};
  zip::write_all(dir + "/out.zip", {&plain, &main, &empty});

  auto back = zip::read_all(dir + "/out.zip");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].name, "word/document.xml");
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text.
  EXPECT_TRUE(back[1].data == text);
  EXPECT_EQ(back[2].data, "");
  EXPECT_EQ(back[0].data, "plain");
  if (!qv::test::host_tools_available()) GTEST_SKIP() << "unzip is not available here";
  EXPECT_EQ(std::system(("unzip -tqq '" + dir + "/out.zip'").c_str()), 0);
}

// A stream left in its archive is read when it is needed: through its reader while that
// lives, then from the file opened again, and only while the file is the version first read.
TEST(Zip, WaitingStreamsComeFromTheVersionFirstRead) {
  auto dir = test::temp_dir();
  const std::string pic(40000, 'p');
  test::write_zip(dir + "/a.zip", {{"media/p.png", pic}});
  test::write_zip(dir + "/b.zip", {{"media/p.png", std::string(30000, 'q')}});
  // Rewritten changes the contents of the same file, while Replaced renames a different file over
  // its path.
  enum How { Kept, Rewritten, Replaced, Deleted };
  for (How how : {Kept, Rewritten, Replaced, Deleted}) {
    SCOPED_TRACE(how);
    const std::string src = dir + "/src.zip";
    // Each round starts from a new copy, as the round before may have changed or removed it.
    fs::atomic_write(src, fs::read_file(dir + "/a.zip"));
    std::optional<zip::Stored> w;
    {
      zip::Reader r(src);
      EXPECT_FALSE(r.waiting("media/none.png"));
      w = r.waiting("media/p.png");
      ASSERT_TRUE(w);
      // No bytes are held yet, so the reads below have to go back to the archive.
      EXPECT_FALSE(w->bytes);
      EXPECT_EQ(zip::inflate(*w, "p"), pic);  // through the open reader
    }
    std::error_code ec;
    if (how == Rewritten) std::ofstream(src, std::ios::binary | std::ios::trunc) << *fs::try_read_file(dir + "/b.zip");
    if (how == Replaced) {
      std::filesystem::copy_file(dir + "/b.zip", src + ".new");
      std::filesystem::rename(src + ".new", src, ec);
    }
    if (how == Deleted) std::filesystem::remove(src, ec);
    ASSERT_FALSE(ec) << ec.message();
    if (how == Kept) {
      EXPECT_TRUE(zip::intact(*w));
      // The entry's own data is empty; its content comes from the stored stream, after the reader
      // has closed.
      zip::Entry e{"media/p.png", "", std::nullopt, *w};
      zip::write_all(dir + "/out.zip", {&e});
      auto back = zip::read_all(dir + "/out.zip");
      ASSERT_EQ(back.size(), 1u);
      EXPECT_TRUE(back[0].data == pic);
      continue;
    }
    // The unary plus turns both lambdas into the same function pointer type, without which the
    // list has no common element type.
    for (auto read : {+[](const zip::Stored& s) { zip::raw(s); }, +[](const zip::Stored& s) { zip::intact(s); }}) {
      try {
        read(*w);
        ADD_FAILURE() << "read";
      } catch (const zip::ZipError& e) {
        // Even intact throws here instead of returning false, and a deleted file counts as changed
        // too.
        EXPECT_EQ(e.kind(), zip::ZipErrorKind::Changed) << e.what();
      }
    }
  }
}
