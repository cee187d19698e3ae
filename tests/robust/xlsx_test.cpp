// Hostile referee spreadsheets: absurd sizes and references give bounded work and a
// clear outcome, never a crash or undefined arithmetic.
#include "convert/referee_sheets.h"
#include "hostile.h"
#include "referees/referees.h"
#include "support/support.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace qv;

namespace {

// Default namespace of the workbook, worksheet and sst roots, so the row and cell fragments passed
// in need no prefix.
const char* const kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A one-sheet workbook; `sheet_target` is the relationship target of the sheet.
std::string workbook(const std::string& dir, const std::string& sheet_data, const std::string& shared = "",
                     const std::string& sheet_target = "worksheets/sheet1.xml", const std::string& dimension = "A1") {
  std::string ct =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  std::string wb = std::string("<workbook xmlns=\"") + kSml +
                   "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<sheets><sheet name=\"Referees\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"" + sheet_target + "\"/></Relationships>";
  // sheet_data and dimension are pasted in as raw XML. The tests rely on this to plant broken
  // bytes and absurd numbers, so nothing here may escape or correct them.
  std::string sheet = std::string("<worksheet xmlns=\"") + kSml + "\"><dimension ref=\"" + dimension +
                      "\"/><sheetData>" + sheet_data + "</sheetData></worksheet>";
  // The sheet is stored under this name whatever sheet_target says. A target that points elsewhere
  // therefore leaves a readable sheet in the package that must not be picked up by accident.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"[Content_Types].xml", ct}, {"xl/workbook.xml", wb}, {"xl/_rels/workbook.xml.rels", rels},
      {"xl/worksheets/sheet1.xml", sheet}};
  if (!shared.empty()) entries.emplace_back("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kSml + "\">" + shared + "</sst>");
  // The name is fixed, so another call with the same dir replaces the earlier book. Tests that
  // build several books in one folder finish with each before making the next.
  std::string path = dir + "/book.xlsx";
  test::write_zip(path, entries);
  return path;
}

// An inline string carries its own text, so the cell needs no sharedStrings part. Neither argument
// is escaped.
std::string inline_cell(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Tests that use this header expect the sheet to be recognised as legal500_ref.
const std::string kHeader = "<row r=\"1\">" + inline_cell("A1", "Title") + inline_cell("B1", "First name") +
                            inline_cell("C1", "Surname") + inline_cell("D1", "Company name") + "</row>";

}  // namespace

TEST(HostileXlsx, HugeDimensionAndFarCellsStayCheap) {
  auto dir = test::temp_dir();
  // The dimension claims the whole grid; the one referee sits in the last row and a far column.
  std::string far = "<row r=\"1048576\">" + inline_cell("A1048576", "Dr") + inline_cell("B1048576", "Ann") +
                    inline_cell("C1048576", "Lee") + inline_cell("XFD1048576", "edge") + "</row>";
  // XFD is column 24*676 + 6*26 + 4 = 16384, so with 1048576 rows the claimed grid has about 17
  // billion cells. Reserving space by the dimension, or filling the gap between rows 1 and
  // 1048576, would run out of time or memory here.
  auto path = workbook(dir, kHeader + far, "", "worksheets/sheet1.xml", "A1:XFD1048576");
  auto [fmt, refs] = convert::read_referees(path);
  EXPECT_EQ(fmt, "legal500_ref");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].at("surname"), "Lee");

  // Written into the same sheet as a target, saved and read back.
  auto rec = convert::convert_referees(path, path, dir + "/out.xlsx");
  // The target already has a referee in the last row of the grid, which leaves no row below it.
  // How many referees come back is left open; the first must still be Lee.
  auto [fmt2, again] = convert::read_referees(dir + "/out.xlsx");
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again[0].at("surname"), "Lee");
}

TEST(HostileXlsx, RowNumbersPastTheGridDoNotOverflow) {
  auto dir = test::temp_dir();
  // The largest row number the file can spell, then rows that follow it without numbers.
  std::string rows = "<row r=\"9223372036854775807\">" + inline_cell("A1", "Title") + inline_cell("B1", "First name") +
                     inline_cell("C1", "Surname") + "</row><row>" + inline_cell("A2", "Mr") + inline_cell("B2", "Bo") +
                     inline_cell("C2", "Ng") + "</row><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
  auto path = workbook(dir, rows);
  xlsx_io::Workbook wb(path);
  auto read = wb.rows("Referees");
  // The first row claims 2^63-1, so counting on from it would overflow a signed 64-bit number. The
  // rows must still come out with strictly rising numbers, which leaves no room for the first to
  // keep its claimed value.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_LT(read[0].num, read[1].num);
  EXPECT_LT(read[1].num, read[2].num);
  auto refs = referees::read(wb);
  // The row holding just "x" gives no referee, so Bo Ng is the single result.
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].at("surname"), "Ng");
  // A target whose header sits there: writing below it must not wrap around.
  EXPECT_EQ(referees::write(wb, refs), 1);
  wb.save(dir + "/out.xlsx");
  xlsx_io::Workbook out(dir + "/out.xlsx");
  EXPECT_FALSE(out.rows("Referees").empty());
}

TEST(HostileXlsx, SharedStringIndexOutOfRangeReadsEmpty) {
  auto dir = test::temp_dir();
  std::string shared = "<si><t>Title</t></si><si><t>First name</t></si><si><t>Surname</t></si><si><t>Kim</t></si>";
  // idx is pasted in as text, so a cell can carry an index that is negative, too large or padded
  // with spaces.
  auto s = [](const char* ref, const char* idx) {
    return std::string("<c r=\"") + ref + "\" t=\"s\"><v>" + idx + "</v></c>";
  };
  // Four shared strings make 0 to 3 the valid indexes. Row 2 tries 4, one past the end, and -1.
  // Row 3 tries a number too big for 32 bits and then 2^64, which would wrap to 0 and read as
  // "Title" if it were cut to 64 bits. " 3 " must still find Kim.
  std::string rows = "<row r=\"1\">" + s("A1", "0") + s("B1", "1") + s("C1", "2") + "</row>" + "<row r=\"2\">" +
                     s("A2", "4") + s("B2", "-1") + s("C2", "3") + "</row>" + "<row r=\"3\">" + s("A3", "99999999999") +
                     s("B3", "18446744073709551616") + s("C3", " 3 ") + "</row>";
  auto path = workbook(dir, rows, shared);
  auto [fmt, refs] = convert::read_referees(path);
  ASSERT_EQ(refs.size(), 2u);
  // A cell that reads empty leaves its key out of the referee altogether, so the test counts keys
  // instead of comparing with "".
  EXPECT_EQ(refs[0].count("title"), 0u);
  EXPECT_EQ(refs[0].count("first_name"), 0u);
  EXPECT_EQ(refs[0].at("surname"), "Kim");
  EXPECT_EQ(refs[1].at("surname"), "Kim");
}

TEST(HostileXlsx, SheetTargetsOutsideThePackageFindNothing) {
  auto dir = test::temp_dir();
  // The first and third targets climb above the package root from xl/, the second from the root
  // itself.
  for (const char* target : {"../../../etc/passwd", "/../sheet1.xml", "worksheets/../../../x.xml"}) {
    SCOPED_TRACE(target);
    auto path = workbook(dir, kHeader, "", target);
    xlsx_io::Workbook wb(path);
    // A target that leads nowhere is not an error: the workbook opens and its sheet has no rows.
    EXPECT_TRUE(wb.rows("Referees").empty());
    EXPECT_EQ(referees::referee_format_path(path), std::nullopt);
  }
  // An absolute target inside the package still finds the sheet.
  auto path = workbook(dir, kHeader, "", "/xl/worksheets/sheet1.xml");
  EXPECT_EQ(referees::referee_format_path(path), "legal500_ref");
}

TEST(HostileXlsx, InvalidUtf8IsDroppedOnTheWayThrough) {
  auto dir = test::temp_dir();
  // 0xff cannot occur in UTF-8, and 0xc3 opens a two-byte sequence that the tag after it cuts
  // short. Dropping both leaves "Kim".
  std::string shared = "<si><t>Title</t></si><si><t>First name</t></si><si><t>Surname</t></si><si><t>K\xffim\xc3</t></si>";
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c>"
                     "</row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>D\xe2\x82r</t></is></c>"
                     "<c r=\"C2\" t=\"s\"><v>3</v></c></row>";
  // The title holds the first two bytes of a three-byte sequence, cut short by "r". The "r" must
  // survive, giving "Dr". The title is an inline string and the surname a shared one, so both ways
  // of storing text are covered.
  auto path = workbook(dir, rows, shared);
  auto [fmt, refs] = convert::read_referees(path);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].at("surname"), "Kim");
  EXPECT_EQ(refs[0].at("title"), "Dr");
  (void)referees::to_json(refs).dump();  // strict dump throws on broken UTF-8

  convert::convert_referees(path, path, dir + "/out.xlsx");
  for (const auto& [entry, data] : test::read_zip(dir + "/out.xlsx"))
    if (entry.find("worksheets/") != std::string::npos) {
      // sanitize_utf8 returns its input unchanged just when there is nothing to drop. The source
      // was also the target, so text kept from the old sheet is checked along with text newly
      // written.
      EXPECT_EQ(text::sanitize_utf8(data), data) << entry;
    }
  EXPECT_EQ(convert::read_referees(dir + "/out.xlsx").second.at(0).at("surname"), "Kim");
}

// Writing places each row by its number, whatever the order of the writes, and a whole
// sheet of referees is written row by row without rescanning the rows above.
TEST(HostileXlsx, WritesKeepRowsInOrder) {
  auto dir = test::temp_dir();
  const std::string existing = "<row r=\"2\">" + inline_cell("A2", "two") + "</row><row r=\"7\">" +
                               inline_cell("A7", "seven") + "</row>";
  // Rows 2 and 7 exist beforehand. The second case goes upwards, so 9 lands after both, 5 between
  // them and 1 before them. The third overwrites 7 and 2 and fills the gaps around them out of
  // order.
  struct Case {
    const char* what;
    std::vector<long long> rows;
  } cases[] = {
      {"ascending below", {8, 9, 10}},
      {"descending across", {9, 5, 1}},
      {"into existing rows and between them", {7, 2, 10, 4, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    xlsx_io::Workbook wb(workbook(dir, existing));
    // Columns count from 0, so 1 is column B. The old text in column A stays untouched and can be
    // checked below.
    for (long long r : c.rows) wb.set_cell("Referees", r, 1, "w" + std::to_string(r));
    wb.save(dir + "/out.xlsx");
    xlsx_io::Workbook out(dir + "/out.xlsx");
    auto rows = out.rows("Referees");
    // The set sorts the rows and merges repeats: the third case wants 2, 3, 4, 7 and 10, five rows
    // and not seven. The size check that follows keeps the iterator from running past the end.
    std::set<long long> want(c.rows.begin(), c.rows.end());
    want.insert({2, 7});
    ASSERT_EQ(rows.size(), want.size());
    auto it = want.begin();
    for (const auto& row : rows) {
      EXPECT_EQ(row.num, *it++);
      if (std::count(c.rows.begin(), c.rows.end(), row.num)) {
        EXPECT_EQ(row.cells.at(1), "w" + std::to_string(row.num));
      }
      if (row.num == 2 || row.num == 7) {
        EXPECT_EQ(row.cells.at(0), row.num == 2 ? "two" : "seven");
      }
    }
  }

  // Twenty thousand referees through the referee writer, saved and read back.
  std::vector<referees::Referee> many;
  for (int i = 0; i < 20000; ++i)
    many.push_back({{"title", "Dr"}, {"first_name", "Ann" + std::to_string(i)}, {"surname", "Lee"}});
  xlsx_io::Workbook wb(workbook(dir, kHeader));
  EXPECT_EQ(referees::write(wb, many), 20000);
  wb.save(dir + "/many.xlsx");
  auto back = convert::read_referees(dir + "/many.xlsx").second;
  ASSERT_EQ(back.size(), 20000u);
  // The last name shows that the order held and that no row was lost on the way.
  EXPECT_EQ(back.back().at("first_name"), "Ann19999");
}
