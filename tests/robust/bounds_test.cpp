// Small files that claim or expand to huge sizes: refused early with the "too large"
// sentence, never inflated into gigabytes. Peak memory and detection time are measured
// outside the tests (README, issue notes); here every bound is shown to hold and to refuse.
#include "convert/detect.h"
#include "convert/driver.h"
#include "convert/referee_sheets.h"
#include "docx_io/package.h"
#include "opc/xml.h"
#include "hostile.h"
#include "referees/referees.h"
#include "support/support.h"
#include "util/fs.h"
#include "util/zip.h"
#include "xlsx_io/xlsx_io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace qv;

namespace {

const char* const kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Just past the markup bound of a parsed part.
constexpr size_t kPast = xml::kMaxMarkup + 1;

// A referee workbook; `sheet_data` and `shared` go inside their parts as they are.
std::string workbook(const std::string& path, const std::string& sheet_data, const std::string& shared) {
  std::string wb = std::string("<workbook xmlns=\"") + kSml +
                   "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<sheets><sheet name=\"Referees\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/></Relationships>";
  std::string header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Title</t></is></c><c r=\"B1\" "
                       "t=\"inlineStr\"><is><t>First name</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Surname</t>"
                       "</is></c></row>";
  test::write_zip(path, {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                         {"xl/workbook.xml", wb},
                         {"xl/_rels/workbook.xml.rels", rels},
                         {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kSml + "\"><sheetData>" +
                                                          header + sheet_data + "</sheetData></worksheet>"},
                         {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kSml + "\">" + shared + "</sst>"}});
  return path;
}

// Sets the uncompressed size that the local and central headers of the archive's only
// entry declare.
void declare_size(const std::string& path, uint32_t size) {
  std::string bytes = *fs::try_read_file(path);
  auto patch = [&](const char* sig, size_t field) {
    size_t at = bytes.find(sig);
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + field], &size, 4);  // little-endian, as the format is
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  fs::atomic_write(path, bytes);
}

}  // namespace

// Each is a few hundred kilobytes on disk and expands past what any form holds.
TEST(Bounds, PackagesThatExpandAreRefusedAsTooLarge) {
  auto dir = test::temp_dir();
  struct Case {
    const char* what;
    std::string body;  // the Word body, or empty for a workbook
    std::string sheet;
    std::string shared;
  };
  const Case cases[] = {
      {"a body of empty paragraphs", repeat("<w:p/>", kPast), "", ""},
      {"one element with millions of attributes", "<w:p " + repeat("w:a=\"\" ", kPast) + "/>", "", ""},
      {"a sheet of empty rows", "", repeat("<row/>", kPast), ""},
      {"a shared-string table of empty strings", "", "", repeat("<si/>", kPast)},
  };
  const std::string blank = robust::sample("chambers_blank.docx");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path;
    if (!c.body.empty()) {
      path = test::make_docx(dir, "big.docx", c.body);
      EXPECT_LT(std::filesystem::file_size(path), 1u << 20);
      EXPECT_EQ(convert::detect_format_path(path), std::nullopt);
      try {
        docx_io::Document doc(path, docx_io::Document::MainOnly{});
        ADD_FAILURE() << "opened";
      } catch (const docx_io::PackageError& e) {
        EXPECT_EQ(e.kind(), docx_io::PackageErrorKind::TooLarge);
      }
      for (auto [src, tgt, which] : {std::tuple{path, blank, "SOURCE"}, std::tuple{blank, path, "TARGET"}}) {
        try {
          convert::convert(src, tgt, dir + "/out.docx");
          ADD_FAILURE() << "converted";
        } catch (const convert::ConvertError& e) {
          EXPECT_EQ(e.what(), convert::too_large_message(which));
        }
      }
    } else {
      path = workbook(dir + "/big.xlsx", c.sheet, c.shared);
      EXPECT_LT(std::filesystem::file_size(path), 1u << 20);
      EXPECT_EQ(convert::detect_format_path(path), std::nullopt);
      try {
        convert::read_referees(path);
        ADD_FAILURE() << "read";
      } catch (const convert::ConvertError& e) {
        EXPECT_EQ(e.what(), convert::too_large_message("SOURCE"));
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.docx"));
  }
  // Just under the bound, the same shapes still open.
  auto ok = test::make_docx(dir, "ok.docx", repeat("<w:p/>", 100000));
  EXPECT_NO_THROW(docx_io::Document(ok, docx_io::Document::MainOnly{}));
  EXPECT_EQ(referees::referee_format_path(workbook(dir + "/ok.xlsx", repeat("<row/>", 100000), "<si/>")),
            "legal500_ref");
}

// An entry whose headers declare another size than its data holds is refused without
// setting aside what it claims.
TEST(Bounds, AnEntryThatLiesAboutItsSizeIsDamaged) {
  auto dir = test::temp_dir();
  const std::string content(4096, 'x');
  struct Case {
    const char* what;
    uint32_t declared;
  } cases[] = {
      {"far more than its compressed data can hold", 100u << 20},
      {"more than it holds, within what it could", 8192},
      {"less than it holds", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir + "/lie.zip";
    test::write_zip(path, {{"word/document.xml", content}});
    declare_size(path, c.declared);
    try {
      zip::read_all(path);
      ADD_FAILURE() << "read";
    } catch (const zip::ZipError& e) {
      EXPECT_EQ(e.kind(), zip::ZipErrorKind::Damaged) << e.what();
    }
  }
}
