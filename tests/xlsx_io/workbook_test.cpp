/*
 * Tests the reading and editing of .xlsx workbooks against packages built by make_xlsx. The
 * editing tests open such a package as a Workbook, change cells with set_cell and save to another
 * file, then check the raw XML through member or reopen the file and read its rows through view.
 * Others cover column references, file recognition and the kind of error a bad file gives. Rows
 * are numbered from 1 and columns from 0, so set_cell("S", 12, 2, ...) writes C12.
 */
#include "xlsx_io/xlsx_io.h"

#include "docx_io/package.h"
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"
#include "xlsx_io/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qv;
using namespace qv::test;
using xlsx_io::Workbook;

namespace {

using Cells = std::map<long, std::string>;

// A missing part yields a marker text that names it, so a later search for expected XML fails as a
// normal check.
std::string member(const std::string& path, const std::string& name) {
  for (auto& [n, d] : read_zip(path))
    if (n == name) return d;
  return "<missing " + name + ">";
}

// Row number -> cells, for compact comparisons.
std::map<long long, Cells> view(Workbook& wb, const std::string& sheet) {
  std::map<long long, Cells> out;
  for (auto& r : wb.rows(sheet)) out[r.num] = r.cells;
  return out;
}

}  // namespace

TEST(ColumnRefs, LettersAndIndexesAreInverse) {
  // Letters count in base 26 without a zero: ZZ is 26 * 26 + 26 - 1 = 701, and AAA follows as 702.
  // XFD, 16383, is the last column Excel allows.
  const std::pair<const char*, long> cases[] = {{"A1", 0},   {"B7", 1},    {"b7", 1},    {"Z3", 25}, {"AA1", 26},
                                                {"aa1", 26}, {"ZZ9", 701}, {"AAA1", 702}, {"XFD1", 16383}};
  for (auto [ref, idx] : cases) {
    EXPECT_EQ(xlsx_io::col_to_idx(ref), idx) << ref;
    std::string letters(ref);
    while (std::isdigit(static_cast<unsigned char>(letters.back()))) letters.pop_back();
    if (std::isupper(static_cast<unsigned char>(letters[0]))) {
      EXPECT_EQ(xlsx_io::idx_to_col(idx), letters);
    }
  }
  // The range runs past XFD, so the refusal of huge columns tested below must not begin at Excel's
  // own limit.
  for (long i = 0; i < 20000; ++i) ASSERT_EQ(xlsx_io::col_to_idx(xlsx_io::idx_to_col(i) + "1"), i);
  // No letters, or a column no sheet can have, is not a column.
  EXPECT_EQ(xlsx_io::col_to_idx("17"), -1);
  EXPECT_EQ(xlsx_io::col_to_idx(""), -1);
  // Twenty letters exceed a 64-bit index, so the conversion has to give up rather than wrap round.
  EXPECT_EQ(xlsx_io::col_to_idx("ZZZZZZZZZZZZZZZZZZZZ1"), -1);
}

TEST(IsXlsx, OnlyZipWithWorkbookPart) {
  std::string dir = temp_dir();
  EXPECT_TRUE(xlsx_io::is_xlsx(make_xlsx(dir, "a.xlsx", {{"S", sheet_data({})}})));
  // A spreadsheet under a Word name is still a spreadsheet.
  EXPECT_TRUE(xlsx_io::is_xlsx(make_xlsx(dir, "a.docx", {{"S", sheet_data({})}})));
  // A Word document is a zip as well, so neither the zip format nor the file name is enough; the
  // contents decide.
  EXPECT_FALSE(xlsx_io::is_xlsx(make_docx(dir, "w.xlsx", para("x"))));
  fs::atomic_write(dir + "/t.xlsx", "just text");
  EXPECT_FALSE(xlsx_io::is_xlsx(dir + "/t.xlsx"));
  EXPECT_FALSE(xlsx_io::is_xlsx(dir + "/missing.xlsx"));
}

TEST(WorkbookOpen, FailuresCarryTheirKind) {
  std::string dir = temp_dir();
  // Opens the file and reads its first sheet, so errors raised on opening and errors raised on
  // first use of a sheet both end in the same catch.
  auto kind_of = [](const std::string& path) {
    try {
      Workbook wb(path);
      wb.rows(wb.sheets().at(0));
    } catch (const xlsx_io::WorkbookError& e) {
      return e.kind();
    }
    ADD_FAILURE() << path << " opened";
    // Reached when nothing was thrown. No case below expects Damaged, so the comparison fails too.
    return xlsx_io::WorkbookErrorKind::Damaged;
  };
  fs::atomic_write(dir + "/t.xlsx", "not a zip");
  EXPECT_EQ(kind_of(dir + "/t.xlsx"), xlsx_io::WorkbookErrorKind::NotZip);
  EXPECT_EQ(kind_of(make_docx(dir, "w.docx", para("x"))), xlsx_io::WorkbookErrorKind::MissingWorkbook);
  EXPECT_EQ(kind_of(make_xlsx(dir, "ss.xlsx", {{"S", sheet_data({})}}, {"<t>unclosed"})),
            xlsx_io::WorkbookErrorKind::Xml);
  // A broken sheet is found when it is first used.
  EXPECT_EQ(kind_of(make_xlsx(dir, "sh.xlsx", {{"S", "<sheetData><row></sheetData>"}})),
            xlsx_io::WorkbookErrorKind::Xml);
}

TEST(WorkbookOpen, SheetTargetsResolveToMembers) {
  std::string dir = temp_dir();
  // The first sheet lives in sheet2.xml, so a path derived from the sheet's position would be
  // wrong. The three targets are relative to xl/, absolute, and already prefixed with xl/; all
  // must resolve to names without a leading slash or a doubled xl/.
  auto path = make_xlsx(dir, "t.xlsx",
                        {{"Rel", sheet_data({text_row(1, {"rel"})}), "worksheets/sheet2.xml"},
                         {"Abs", sheet_data({text_row(1, {"abs"})}), "/xl/worksheets/other.xml"},
                         {"Full", sheet_data({text_row(1, {"full"})}), "xl/worksheets/third.xml"}});
  Workbook wb(path);
  EXPECT_EQ(wb.sheets(), (std::vector<std::string>{"Rel", "Abs", "Full"}));
  EXPECT_EQ(wb.sheet_path("Rel"), "xl/worksheets/sheet2.xml");
  EXPECT_EQ(wb.sheet_path("Abs"), "xl/worksheets/other.xml");
  EXPECT_EQ(wb.sheet_path("Full"), "xl/worksheets/third.xml");
  EXPECT_EQ(view(wb, "Abs")[1][0], "abs");
  EXPECT_TRUE(wb.rows("No such sheet").empty());
}

TEST(RowView, CellValuesByType) {
  std::string dir = temp_dir();
  // Shared strings: rich runs joined, empty run, a phonetic reading left out.
  std::vector<std::string> sst = {"<r><t>Smi</t></r><r><rPr><b/></rPr><t>th</t></r>", "<t/>", "<t>Jones</t>",
                                  "<t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh>", "<t> Smith </t>"};
  std::string data = sheet_data({
      "<row r=\"3\">"
      "<c r=\"A3\" t=\"s\"><v>0</v></c>"          // rich runs
      "<c r=\"B3\" t=\"s\"><v>1</v></c>"          // empty text: left out
      "<c r=\"C3\" t=\"s\"><v>7</v></c>"          // index past the table
      "<c r=\"D3\" t=\"s\"><v>x</v></c>"          // not a number
      "<c r=\"E3\" t=\"s\"/>"                     // no value
      "<c r=\"F3\" t=\"s\"><v>3</v></c>"          // phonetic guide
      "<c r=\"G3\" t=\"s\"><v>4</v></c>"          // trimmed
      "<c r=\"H3\"><v>2079460123</v></c>"         // number
      "<c r=\"I3\" t=\"b\"><v>1</v></c>"          // boolean
      "<c r=\"J3\" t=\"str\"><f>A3</f><v>Smith</v></c>"  // cached formula result
      "<c r=\"K3\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
      "<c r=\"L3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">   </t></is></c>"  // blank
      "<c r=\"M3\" t=\"inlineStr\"/>"
      "<c r=\"N3\" t=\"inlineStr\"><is><t>first</t></is></c><c r=\"N3\" t=\"s\"><v>2</v></c>"  // later wins
      "</row>",
      "<row r=\"4\"><c r=\"A4\" s=\"1\"/></row>",  // no value at all: listed, empty
  });
  Workbook wb(make_xlsx(dir, "t.xlsx", {{"S", data}}, sst));
  // The empty entry counts too; dropping it would shift the later indexes, and cell F3 would no
  // longer find entry 3.
  ASSERT_EQ(wb.shared_strings().size(), 5u);
  EXPECT_EQ(wb.shared_strings()[0], "Smith");
  EXPECT_EQ(wb.shared_strings()[3], "東京");
  auto rows = wb.rows("S");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].num, 3);
  // Columns 1 to 4, 11 and 12 are absent: empty or blank text and unusable indexes leave no key,
  // instead of a key with an empty string. Index 7 lies outside the five entries, and x is no
  // number.
  EXPECT_EQ(rows[0].cells, (Cells{{0, "Smith"},
                                  {5, "東京"},
                                  {6, "Smith"},
                                  {7, "2079460123"},
                                  {8, "1"},
                                  {9, "Smith"},
                                  {10, "inline"},
                                  {13, "Jones"}}));
  EXPECT_EQ(rows[1].num, 4);
  EXPECT_TRUE(rows[1].cells.empty());
}

TEST(RowView, RowsAndCellsWithoutReferenceFollowThePreviousOne) {
  std::string dir = temp_dir();
  // Without r, a row is one after the previous row and a cell one column after the previous cell:
  // the first row is 1, the cell after C5 is D5, and the row after 5 is 6.
  std::string data = sheet_data({
      "<row><c t=\"inlineStr\"><is><t>a1</t></is></c><c t=\"inlineStr\"><is><t>b1</t></is></c></row>",
      "<row r=\"5\"><c r=\"C5\" t=\"inlineStr\"><is><t>c5</t></is></c><c t=\"inlineStr\"><is><t>d5</t></is></c></row>",
      "<row><c t=\"inlineStr\"><is><t>a6</t></is></c></row>",
  });
  Workbook wb(make_xlsx(dir, "t.xlsx", {{"S", data}}));
  EXPECT_EQ(view(wb, "S"), (std::map<long long, Cells>{{1, {{0, "a1"}, {1, "b1"}}},
                                                       {5, {{2, "c5"}, {3, "d5"}}},
                                                       {6, {{0, "a6"}}}}));
  // Writing into a cell found by position keeps the positional layout.
  wb.set_cell("S", 6, 0, "A6");
  wb.set_cell("S", 6, 1, "B6");
  // Row 3 goes between the unnumbered row 1 and row 5. The unnumbered last row must still read as
  // 6 afterwards, since it follows row 5.
  wb.set_cell("S", 3, 0, "A3");
  std::string out = dir + "/out.xlsx";
  wb.save(out);
  Workbook back(out);
  EXPECT_EQ(view(back, "S"), (std::map<long long, Cells>{{1, {{0, "a1"}, {1, "b1"}}},
                                                         {3, {{0, "A3"}}},
                                                         {5, {{2, "c5"}, {3, "d5"}}},
                                                         {6, {{0, "A6"}, {1, "B6"}}}}));
}

TEST(SetCell, InsertsRowsAndCellsInOrder) {
  std::string dir = temp_dir();
  std::string data = sheet_data({
      text_row(2, {"a2"}),
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>a4</t></is></c>"
      "<c r=\"D4\" t=\"inlineStr\"><is><t>d4</t></is></c></row>",
      text_row(10, {"a10"}),
  });
  std::string src = make_xlsx(dir, "t.xlsx", {{"S", data}});
  std::string before = fs::read_file(src);
  Workbook wb(src);
  wb.set_cell("S", 12, 2, "Jones");     // past the last row
  wb.set_cell("S", 4, 1, "between");    // between A and D
  wb.set_cell("S", 4, 5, "after");      // after D
  wb.set_cell("S", 3, 0, "new row 3");  // between rows 2 and 4
  wb.set_cell("S", 1, 27, "first");     // before every row, column AB
  wb.set_cell("S", 2, 0, " padded ");   // overwrite
  std::string out = dir + "/out.xlsx";
  wb.save(out);
  EXPECT_EQ(fs::read_file(src), before);  // the opened file is never written

  std::string xml = member(out, "xl/worksheets/sheet1.xml");
  // Used in two ways: its result orders two fragments by offset, and called alone it just checks
  // that the fragment is present.
  auto pos = [&](const std::string& s) {
    size_t p = xml.find(s);
    EXPECT_NE(p, std::string::npos) << s;
    return p;
  };
  // The file format wants rows and cells in ascending order, so the order is checked in the text
  // itself; the reopened view is a map and would hide a wrong one.
  EXPECT_LT(pos("<row r=\"1\">"), pos("<row r=\"2\">"));
  EXPECT_LT(pos("<row r=\"2\">"), pos("<row r=\"3\">"));
  EXPECT_LT(pos("<row r=\"3\">"), pos("<row r=\"4\">"));
  EXPECT_LT(pos("<row r=\"10\">"), pos("<row r=\"12\">"));
  EXPECT_LT(pos("r=\"A4\""), pos("r=\"B4\""));
  EXPECT_LT(pos("r=\"B4\""), pos("r=\"D4\""));
  EXPECT_LT(pos("r=\"D4\""), pos("r=\"F4\""));
  // Text is written as an inline string, and xml:space keeps leading and trailing spaces from
  // being dropped.
  pos("<c r=\"C12\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Jones</t></is></c>");
  pos("<c r=\"AB1\"");

  Workbook back(out);
  auto v = view(back, "S");
  EXPECT_EQ(v[12], (Cells{{2, "Jones"}}));
  EXPECT_EQ(v[4], (Cells{{0, "a4"}, {1, "between"}, {3, "d4"}, {5, "after"}}));
  EXPECT_EQ(v[1], (Cells{{27, "first"}}));
  EXPECT_EQ(v[3], (Cells{{0, "new row 3"}}));
  EXPECT_EQ(v[2], (Cells{{0, "padded"}}));  // the row view trims; the cell keeps the spaces
  pos("<t xml:space=\"preserve\"> padded </t>");
}

TEST(SetCell, KeepsStyleAndEmptyValueLeavesCellEmpty) {
  std::string dir = temp_dir();
  std::string data = sheet_data({"<row r=\"5\" spans=\"1:3\"><c r=\"A5\" s=\"1\"><v>42</v></c>"
                                 "<c r=\"B5\" s=\"1\" t=\"s\"><v>0</v></c>"
                                 "<c r=\"C5\" s=\"1\"><f>A5*2</f><v>84</v></c></row>"});
  Workbook wb(make_xlsx(dir, "t.xlsx", {{"S", data}}, {"<t>old</t>"}));
  wb.set_cell("S", 5, 0, "");
  wb.set_cell("S", 5, 1, "0161 496 0456");
  wb.set_cell("S", 5, 2, "formula replaced");
  std::string out = dir + "/out.xlsx";
  wb.save(out);
  std::string xml = member(out, "xl/worksheets/sheet1.xml");
  EXPECT_NE(xml.find("<row r=\"5\" spans=\"1:3\">"), std::string::npos);
  // The empty text strips the value but leaves the cell element, as its style would be lost with
  // it.
  EXPECT_NE(xml.find("<c r=\"A5\" s=\"1\" />"), std::string::npos) << xml;
  // The old t="s" must go, or the new text would be taken as an index into the shared table; s="1"
  // stays.
  EXPECT_NE(xml.find("<c r=\"B5\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">0161 496 0456</t></is></c>"),
            std::string::npos)
      << xml;
  // A formula left beside the new text would let a recalculation put a computed result back.
  EXPECT_EQ(xml.find("<f>"), std::string::npos);
  // The shared-string table is left alone.
  EXPECT_NE(member(out, "xl/sharedStrings.xml").find("<t>old</t>"), std::string::npos);
}

TEST(Save, UntouchedMembersByteForByteAndDeclarationsKept) {
  std::string dir = temp_dir();
  // x14ac is used by an attribute, xr only by mc:Ignorable.
  std::string body = "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>" +
                     sheet_data({text_row(1, {"Title", "Surname"})}) +
                     "<mc:AlternateContent><mc:Choice Requires=\"x14ac\"><pageMargins left=\"1\"/></mc:Choice>"
                     "</mc:AlternateContent>";
  // Sheet Two is never asked for, so its part has to come through unchanged along with the styles
  // and the relationships.
  std::string src = make_xlsx(dir, "t.xlsx", {{"One", body}, {"Two", sheet_data({text_row(1, {"x"})})}});
  auto before = read_zip(src);
  Workbook wb(src);
  wb.set_cell("One", 2, 1, "Okonkwo & <Vale>");
  std::string out = dir + "/out.xlsx";
  wb.save(out);

  auto after = read_zip(out);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);  // archive order kept
    if (before[i].first != "xl/worksheets/sheet1.xml") {
      EXPECT_EQ(after[i].second, before[i].second) << before[i].first;
    }
  }
  std::string xml = member(out, "xl/worksheets/sheet1.xml");
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  ASSERT_EQ(xml.compare(0, decl.size(), decl), 0);
  // The worksheet start tag without its closing bracket, so the checks below cannot be met by text
  // further down.
  std::string root = xml.substr(decl.size(), xml.find('>', decl.size()) - decl.size());
  // rfind with position 0 is a starts-with test. It requires the main namespace to stay the
  // default one, not to move to a prefix; the search for <x: further down checks the same for
  // elements.
  EXPECT_EQ(root.rfind("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"", 0), 0u)
      << root;
  // A prefix listed in mc:Ignorable but no longer declared makes the file invalid for Excel, so xr
  // must survive although the sheet body never uses it.
  for (const char* d : {"xmlns:mc=", "xmlns:x14ac=", "xmlns:xr=", "mc:Ignorable=\"x14ac xr\""})
    EXPECT_NE(root.find(d), std::string::npos) << d << " in " << root;
  EXPECT_NE(xml.find("x14ac:dyDescent=\"0.25\""), std::string::npos);
  EXPECT_NE(xml.find("<mc:AlternateContent>"), std::string::npos);
  EXPECT_NE(xml.find("Okonkwo &amp; &lt;Vale&gt;"), std::string::npos);
  EXPECT_EQ(xml.find("<x:"), std::string::npos);

  Workbook back(out);
  EXPECT_EQ(view(back, "One")[2], (Cells{{1, "Okonkwo & <Vale>"}}));
}

TEST(Save, SheetOnlyReadIsStillRewrittenAndReadsTheSame) {
  std::string dir = temp_dir();
  std::string src = make_xlsx(dir, "t.xlsx", {{"S", sheet_data({text_row(3, {"a", "", "c"})})}});
  Workbook wb(src);
  auto rows = view(wb, "S");
  std::string out = dir + "/out.xlsx";
  wb.save(out);
  // The bytes differ although nothing was set: reading a sheet is enough to have it written out
  // afresh, so callers cannot count on byte equality for a sheet they have read.
  EXPECT_NE(member(out, "xl/worksheets/sheet1.xml"), member(src, "xl/worksheets/sheet1.xml"));
  Workbook back(out);
  EXPECT_EQ(view(back, "S"), rows);
  // Saving twice gives the same package content.
  std::string out2 = dir + "/out2.xlsx";
  wb.save(out2);
  EXPECT_EQ(read_zip(out2), read_zip(out));
}

TEST(Save, FailureLeavesNoTemporaryFileAndOutputUntouched) {
  std::string dir = temp_dir();
  Workbook wb(make_xlsx(dir, "t.xlsx", {{"S", sheet_data({})}}));
  wb.set_cell("S", 1, 0, "x");
  // A folder in the way: the rename over it fails.
  std::string blocked = dir + "/blocked.xlsx";
  std::filesystem::create_directory(blocked);
  std::ofstream(blocked + "/keep") << "k";
  EXPECT_THROW(wb.save(blocked), docx_io::SaveError);
  EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
  EXPECT_TRUE(std::filesystem::exists(blocked + "/keep"));
  // A missing folder.
  EXPECT_THROW(wb.save(dir + "/no/such/folder/out.xlsx"), docx_io::SaveError);
  // An existing file is replaced.
  std::string out = dir + "/out.xlsx";
  fs::atomic_write(out, "old");
  // The same Workbook saves after two failures, so a failed save must leave its state usable.
  wb.save(out);
  EXPECT_TRUE(xlsx_io::is_xlsx(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
}

TEST(Save, OfficeAndOpenpyxlOpenTheResult) {
  std::string dir = temp_dir();
  std::string body = "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>" +
                     sheet_data({text_row(1, {"Title", "First Name"}), "<row r=\"2\"><c r=\"B2\" s=\"1\"/></row>"});
  Workbook wb(make_xlsx(dir, "t.xlsx", {{"Referees", body}}));
  // B2 exists with a style and no value, A2 has to be inserted before it, and row 7 is new, so the
  // three calls cover filling, inserting and adding a row.
  wb.set_cell("Referees", 2, 1, "Harriet");
  wb.set_cell("Referees", 2, 0, "Ms");
  wb.set_cell("Referees", 7, 3, "020 7946 0123");
  std::string out = dir + "/out.xlsx";
  wb.save(out);

  // GTEST_SKIP returns from the test, so it comes after the save, which is thus exercised on
  // machines without these tools.
  if (!qv::test::host_tools_available()) GTEST_SKIP() << "python3 is not available here";
  std::string log;
  ASSERT_TRUE(run_python("import openpyxl\n"
                         "ws = openpyxl.load_workbook(r'''" + out + "''')['Referees']\n"
                         "print(repr(ws['A2'].value), repr(ws['B2'].value), repr(ws['D7'].value))\n",
                         log))
      << log;
  // repr puts quotes round strings, so this also proves that the phone number stayed text and kept
  // its leading zero.
  EXPECT_EQ(log, "'Ms' 'Harriet' '020 7946 0123'\n");
  if (!office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  std::string err;
  EXPECT_TRUE(office_opens(out, &err)) << err;
}
