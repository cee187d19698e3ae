/*
 * Follows referee spreadsheets from header text to converted file. Header cells are first mapped
 * to field names, the mapped columns decide whether a sheet is Chambers or Legal 500, and rows are
 * then read into Referee records and written under the header of a target. The conversion tests
 * run that whole chain and compare the exact summary and warning texts, including their order.
 * Workbooks are built in temporary directories, apart from the last test, which uses the samples
 * folder and lets openpyxl and LibreOffice open the results when they are installed.
 */
#include "referees/referees.h"

#include "convert/detect.h"
#include "convert/driver.h"
#include "convert/errors.h"
#include "convert/referee_sheets.h"
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"
#include "xlsx_io/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qv;
using namespace qv::test;
using referees::Referee;
using xlsx_io::Workbook;

namespace {

// The order matters as much as the names: tests address cells by zero-based position, so surname
// is 2, job title is 3 and email is 7. Moving a column here breaks the expected maps of the
// writing test.
const std::vector<std::string> kL500Header = {"Title",        "Referee First Name", "Referee Surname",
                                              "Job Title",    "Company Name",       "Industry/Sector",
                                              "Location (Country)", "Email"};
// Seventeen columns, which is why the conversion tests build rows with std::vector<std::string>
// row(17). The indexes they fill follow this order: 6 and 7 are the address lines, 12 is the
// telephone and 16 is the last column, "Also Referee For".
const std::vector<std::string> kChambersHeader = {
    "Title",          "First Name", "Surname",  "Job Title", "Company Name", "Industry Sector",
    "Address Line 1", "Address Line 2", "Town", "Postcode",  "Country",      "Email",
    "Telephone",      "Referring Lawyer(s)", "Client or Non-Client?", "Work Highlight Referee?", "Also Referee For"};

// The header sits in row 3, so callers number their data rows from 4. The row number is part of
// each text_row, and nothing here shifts or checks it.
std::string l500_sheet(const std::string& dir, const std::string& file, const std::vector<std::string>& data_rows) {
  std::vector<std::string> rows = {text_row(1, {"Step 1 – Firm name:"}), text_row(3, kL500Header)};
  rows.insert(rows.end(), data_rows.begin(), data_rows.end());
  return make_xlsx(dir, file, {{"Referees", sheet_data(rows)}});
}

// The header sits in row 4, so data rows start at 5. The instruction sheet comes first and must
// not mention a surname, because the first sheet that does is taken as the data sheet and the real
// one behind it would be missed.
std::string chambers_sheet(const std::string& dir, const std::string& file, const std::vector<std::string>& data_rows) {
  std::vector<std::string> rows = {text_row(4, kChambersHeader)};
  rows.insert(rows.end(), data_rows.begin(), data_rows.end());
  return make_xlsx(dir, file, {{"Instructions", sheet_data({text_row(1, {"Fill in one referee per row."})})},
                               {"Referees", sheet_data(rows)}});
}

// Just ConvertError is turned into text; another exception type escapes and fails the calling
// test. The "<no error>" marker makes a call that wrongly succeeds show up as a plain mismatch in
// the comparison.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const convert::ConvertError& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace

// Several headers contain the phrases of two fields, and the expected value records which one
// wins. "Job Title" also contains "title" yet gives job_title, "Surname (job title)" gives
// surname, and "First name and surname" gives first_name. Changing the order of the rules
// therefore changes results even when the phrases stay the same. "Company" alone matches nothing,
// while "Company Name" does.
TEST(HeaderMatching, RuleOrderDecides) {
  const std::pair<const char*, const char*> cases[] = {
      {"Job Title", "job_title"},
      {"  TITLE ", "title"},
      {"Referee First Name", "first_name"},
      {"Referee Surname", "surname"},
      {"Company Name", "company"},
      {"Industry/Sector", "industry"},
      {"Sector", "industry"},
      {"Address Line 1", "address1"},
      {"Address line 2", "address2"},
      {"Town / City", "town"},
      {"ZIP code", "postcode"},
      {"Location (Country)", "country"},
      {"Email address", "email"},
      {"Direct phone", "phone"},
      {"Referring Lawyer(s)", "referring_lawyer"},
      {"Client or Non-Client?", "client_type"},
      {"Client/Non-client", "client_type"},
      {"Work Highlight Referee?", "work_highlight"},
      {"Also Referee For", "also_referee_for"},
      {"Additional practice areas", "also_referee_for"},
      {"First name and surname", "first_name"},
      {"Surname (job title)", "surname"},
      {"ÉMAIL", nullptr},  // no phrase; full case mapping does not invent one
      {"Company", nullptr},
      {"   ", nullptr},
      {"", nullptr},
  };
  for (auto [header, field] : cases) {
    auto got = referees::field_for_header(header);
    if (field) {
      EXPECT_EQ(got.value_or("<none>"), field) << header;
    } else {
      // The message operands are evaluated only when the expectation fails, which is when got
      // holds a value, so the dereference never touches an empty optional.
      EXPECT_FALSE(got) << header << " -> " << *got;
    }
  }
}

TEST(Recognition, FormatFollowsHeaderColumns) {
  std::string dir = temp_dir();
  auto fmt = [&](const std::string& file, const std::vector<XlsxSheet>& sheets) {
    Workbook wb(make_xlsx(dir, file, sheets));
    return referees::referee_format(wb).value_or("<none>");
  };
  // The header is taken by value, so the shared constant stays unchanged and each call starts
  // again from the eight Legal 500 columns.
  auto with = [](std::vector<std::string> h, const std::string& extra) {
    h.push_back(extra);
    return h;
  };
  EXPECT_EQ(fmt("l5.xlsx", {{"S", sheet_data({text_row(2, kL500Header)})}}), "legal500_ref");
  EXPECT_EQ(fmt("ch.xlsx", {{"S", sheet_data({text_row(2, with(kL500Header, "Telephone"))})}}), "chambers_ref");
  // One of these columns on its own is enough to turn a Legal 500 header into a Chambers one, so
  // the format hangs on the presence of extra columns and not on how many there are.
  for (const char* marker : {"Address Line 1", "Client or Non-Client?", "Work Highlight Referee?", "Referring Lawyer"})
    EXPECT_EQ(fmt("m.xlsx", {{"S", sheet_data({text_row(2, with(kL500Header, marker))})}}), "chambers_ref") << marker;
  // No Title column: not a header.
  EXPECT_EQ(fmt("nt.xlsx", {{"S", sheet_data({text_row(1, {"First Name", "Surname", "Job Title"})})}}), "<none>");
  // The first sheet that mentions a surname is the data sheet, header or not.
  EXPECT_EQ(fmt("ins.xlsx", {{"Read me", sheet_data({text_row(1, {"Enter the referee surname in column C"})})},
                             {"Referees", sheet_data({text_row(2, kL500Header)})}}),
            "<none>");
  EXPECT_EQ(fmt("ins2.xlsx", {{"Read me", sheet_data({text_row(1, {"One referee per row"})})},
                              {"Referees", sheet_data({text_row(2, kL500Header)})}}),
            "legal500_ref");
  EXPECT_EQ(fmt("none.xlsx", {}), "<none>");

  // Row 1 of the data sheet mentions a surname but has no title column, so the search has to go on
  // down the same sheet until row 6. The "Read me" sheet has no surname in it and is passed over.
  Workbook wb(make_xlsx(dir, "h.xlsx", {{"Read me", sheet_data({text_row(1, {"x"})})},
                                        {"Referees", sheet_data({text_row(1, {"Referee surname"}),
                                                                 text_row(6, with(kL500Header, "Title"))})}}));
  auto h = referees::find_header(wb);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->sheet, "Referees");
  EXPECT_EQ(h->row, 6);
  ASSERT_EQ(h->columns.size(), 9u);  // every matched cell, the repeated Title too
  EXPECT_EQ(h->columns[1], (std::pair<long, std::string>{1, "first_name"}));
  EXPECT_EQ(h->columns[8], (std::pair<long, std::string>{8, "title"}));
}

// A row counts as a referee when it has a name or a company. Row 4 holds just an email and is
// dropped, row 5 is kept for its company, and the missing row 6 does not end the table, so row 7
// is still read. Row 1 looks like a referee but lies above the header, so it is ignored.
TEST(Reading, KeepsRowsThatNameSomeone) {
  std::string dir = temp_dir();
  auto header = kL500Header;
  header.push_back("Company Name (group)");  // a second company column: the later one wins
  std::string path = make_xlsx(dir, "r.xlsx",
                               {{"S", sheet_data({text_row(1, {"Ms", "Above", "Header"}), text_row(2, header),
                                                  text_row(3, {"Ms", "Ada", "Quill", "", "Inner Co", "", "", "", "Outer Co"}),
                                                  text_row(4, {"", "", "", "", "", "", "", "only@mail.example"}),
                                                  text_row(5, {"", "", "", "", " Only Co "}),
                                                  text_row(7, {"", "", "Solo"})})}});
  Workbook wb(path);
  auto refs = referees::read(wb);
  ASSERT_EQ(refs.size(), 3u);
  // Blank cells leave no key behind, so the job title, industry, country and email are absent here
  // rather than present with empty text. The comparison with a whole Referee would fail on a stray
  // empty entry.
  EXPECT_EQ(refs[0], (Referee{{"title", "Ms"}, {"first_name", "Ada"}, {"surname", "Quill"}, {"company", "Outer Co"}}));
  EXPECT_EQ(refs[1], (Referee{{"company", "Only Co"}}));
  EXPECT_EQ(refs[2], (Referee{{"surname", "Solo"}}));
  // Keys come out in field order, with title first and company last, which is not alphabetical. A
  // JSON type that sorts its keys would fail here.
  EXPECT_EQ(referees::to_json(refs).dump(),
            R"([{"title":"Ms","first_name":"Ada","surname":"Quill","company":"Outer Co"},{"company":"Only Co"},)"
            R"({"surname":"Solo"}])");
}

// Gaps in the source are closed up: referees from rows 5, 9 and 10 land in rows 4, 5 and 6, right
// under the target's header in row 3. The target's old referees fill rows 4 to 8, so rows 7 and 8
// must end up cleared as well.
TEST(Writing, FillsRowsDirectlyBelowTheHeader) {
  std::string dir = temp_dir();
  // Source referees in rows 5, 9 and 10.
  std::string src = chambers_sheet(dir, "src.xlsx",
                                   {text_row(5, {"Ms", "Ann", "One"}), text_row(9, {"Mr", "Ben", "Two"}),
                                    text_row(10, {"Dr", "Cy", "Three"})});
  // A target that already lists five referees, with a repeated Email column.
  auto header = kL500Header;
  // On writing, the first of two columns for the same field is the one filled: the email is
  // expected at index 7 and nothing at index 8. Reading works the other way round, where the later
  // column wins.
  header.push_back("Email (second)");
  std::vector<std::string> old_rows = {text_row(3, header)};
  for (int i = 1; i <= 5; ++i)
    old_rows.push_back(text_row(3 + i, {"Old", "First" + std::to_string(i), "Last" + std::to_string(i), "Old job"}));
  old_rows.push_back(text_row(12, {"", "", "", "Return by 1 March"}));  // a note under the table
  std::string tgt = make_xlsx(dir, "tgt.xlsx", {{"Referees", sheet_data(old_rows)}});

  Workbook s(src);
  auto refs = referees::read(s);
  ASSERT_EQ(refs.size(), 3u);
  refs[1]["email"] = "ben@two.example";
  Workbook t(tgt);
  EXPECT_EQ(referees::write(t, refs), 3);
  std::map<long long, std::map<long, std::string>> got;
  // Indexing the map creates an empty entry for an absent row, so the checks on rows 7 and 8 pass
  // whether a cleared row is removed or merely left without cells.
  for (auto& r : t.rows("Referees")) got[r.num] = r.cells;
  // Old referees leave nothing behind: not beside the new values, not in the rows below.
  EXPECT_EQ(got[4], (std::map<long, std::string>{{0, "Ms"}, {1, "Ann"}, {2, "One"}}));
  EXPECT_EQ(got[5], (std::map<long, std::string>{{0, "Mr"}, {1, "Ben"}, {2, "Two"}, {7, "ben@two.example"}}));
  EXPECT_EQ(got[6], (std::map<long, std::string>{{0, "Dr"}, {1, "Cy"}, {2, "Three"}}));
  EXPECT_TRUE(got[7].empty());
  EXPECT_TRUE(got[8].empty());
  // The note stands in the job title column, below the old referees. Clearing must stop short of
  // it, so wiping everything beneath the header would be wrong.
  EXPECT_EQ(got[12], (std::map<long, std::string>{{3, "Return by 1 March"}}));

  Workbook no_header(make_xlsx(dir, "n.xlsx", {{"S", sheet_data({text_row(1, {"nothing"})})}}));
  // Without a header there is nowhere to put the referees; the result is a count of zero and not
  // an exception.
  EXPECT_EQ(referees::write(no_header, refs), 0);
}

// The result is one merged list for all the referees, in a fixed order and with readable labels in
// place of field names. The two address lines collapse into a single "address", and "telephone"
// comes after "postcode" although the first referee has a phone and the postcode turns up on the
// third.
TEST(DroppedFields, ChambersOnlyValuesForLegal500) {
  std::vector<Referee> refs = {
      {{"surname", "A"}, {"address2", "Floor 3"}, {"phone", "020 7946 0000"}},
      {{"surname", "B"}, {"address1", "1 Road"}, {"work_highlight", "Y"}, {"also_referee_for", "Tax"}},
      {{"surname", "C"}, {"referring_lawyer", "X"}, {"client_type", "Client"}, {"town", "Leeds"},
       {"postcode", "LS1"}},
  };
  EXPECT_EQ(referees::dropped_fields(refs, "legal500_ref"),
            (std::vector<std::string>{"address", "town", "postcode", "telephone", "referring lawyer(s)",
                                      "client/non-client", "work-highlight flag", "also-referee-for"}));
  // Chambers has a column for each of these fields, so the same referees lose nothing. The next
  // line shows the other way to get an empty list: a Legal 500 target, but values that fit its
  // columns.
  EXPECT_TRUE(referees::dropped_fields(refs, "chambers_ref").empty());
  EXPECT_TRUE(referees::dropped_fields({{{"surname", "A"}, {"email", "a@b.example"}}}, "legal500_ref").empty());
}

TEST(Convert, ChambersToLegal500ReportsDroppedFieldsThenSteps) {
  std::string dir = temp_dir();
  // Five of the seventeen cells are filled. Title, first name and surname have a Legal 500 column,
  // which gives the 3 answers checked below; the two address lines and the telephone do not, and
  // appear in the first warning as "address, telephone".
  std::vector<std::string> row(17);
  row[0] = "Ms", row[1] = "Harriet", row[2] = "Vale", row[6] = "14 Tallis Yard", row[7] = "Floor 2",
  row[12] = "+44 20 7946 0123";
  std::string src = chambers_sheet(dir, "src.xlsx", {text_row(5, row)});
  std::string tgt = l500_sheet(dir, "tgt.xlsx", {});
  std::string out = dir + "/out.xlsx";
  auto rec = convert::convert_referees(src, tgt, out);
  EXPECT_EQ(rec.direction, "Chambers referees  →  Legal 500 referees");
  EXPECT_EQ(rec.source_format, "chambers_ref");
  EXPECT_EQ(rec.target_format, "legal500_ref");
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 1",
                                              "Checked: 3 answers read back from the output, all present"}));
  // The order is part of the contract: what was lost comes first, then the steps left for the user
  // to do by hand.
  EXPECT_EQ(rec.warnings,
            (std::vector<std::string>{
                "Legal 500 referees have fewer columns — these Chambers fields were not transferred: address, "
                "telephone.",
                "Fill the Legal 500 firm name / region / practice area (Steps 1–3 at the top) and the practice-area "
                "drop-downs manually."}));
  EXPECT_EQ(rec.output_path, out);
  Workbook back(out);
  auto refs = referees::read(back);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0], (Referee{{"title", "Ms"}, {"first_name", "Harriet"}, {"surname", "Vale"}}));
}

// Two referees go over three old ones. The check counts values and not people, so 2 referees with
// 3 filled cells make 6 answers, and reading the output back must give 2 records, with the third
// old row gone.
TEST(Convert, SaysHowManyRefereesOfTheTargetWereReplaced) {
  std::string dir = temp_dir();
  std::string src = l500_sheet(dir, "src.xlsx", {text_row(4, {"Ms", "Ann", "New"}), text_row(5, {"Mr", "Ben", "New"})});
  std::string tgt = l500_sheet(dir, "tgt.xlsx", {text_row(4, {"Dr", "Old", "One"}), text_row(5, {"Dr", "Old", "Two"}),
                                                 text_row(6, {"Dr", "Old", "Three"})});
  EXPECT_EQ(referees::count_referees_path(tgt), 3u);
  // A file that cannot be read gives no count at all, which callers can tell apart from a sheet
  // that lists zero referees.
  EXPECT_EQ(referees::count_referees_path(dir + "/missing.xlsx"), std::nullopt);
  std::string out = dir + "/out.xlsx";
  auto rec = convert::convert_referees(src, tgt, out);
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 2",
                                                   "Referees the target already listed, replaced: 3",
                                                   "Checked: 6 answers read back from the output, all present"}));
  Workbook back(out);
  auto refs = referees::read(back);
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[1].at("first_name"), "Ben");
}

// The note on the extra columns depends on the direction alone. It appears with one referee and
// again with none, where it follows the warning about the empty source.
TEST(Convert, Legal500ToChambersAlwaysNotesExtraColumns) {
  std::string dir = temp_dir();
  std::string tgt = chambers_sheet(dir, "tgt.xlsx", {});
  const std::string extra =
      "Chambers referees have extra columns (address, telephone, referring lawyer, client/non-client, "
      "work-highlight, also-referee-for) — left blank.";
  auto rec = convert::convert_referees(l500_sheet(dir, "one.xlsx", {text_row(4, {"Mr", "Ben", "Two"})}), tgt,
                                        dir + "/a.xlsx");
  EXPECT_EQ(rec.direction, "Legal 500 referees  →  Chambers referees");
  EXPECT_EQ(rec.warnings, (std::vector<std::string>{extra}));
  rec = convert::convert_referees(l500_sheet(dir, "empty.xlsx", {}), tgt, dir + "/b.xlsx");
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 0",
                                              "Checked: 0 answers read back from the output, all present"}));
  EXPECT_EQ(rec.warnings, (std::vector<std::string>{"WARNING: no referees found in the source spreadsheet.", extra}));
}

// When both sides have the same format, the conversion counts as a carry-forward and has its own
// direction text and warning. An empty source is a warning and not a refusal, so the output must
// still be a valid spreadsheet.
TEST(Convert, CarryForwardOfEmptySheetStillSaves) {
  std::string dir = temp_dir();
  std::string out = dir + "/out.xlsx";
  auto rec = convert::convert_referees(chambers_sheet(dir, "last.xlsx", {}), chambers_sheet(dir, "new.xlsx", {}), out);
  EXPECT_EQ(rec.direction, "Chambers referees → Chambers referees (carry-forward / new year)");
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 0",
                                              "Checked: 0 answers read back from the output, all present"}));
  EXPECT_EQ(rec.warnings,
            (std::vector<std::string>{
                "CARRY-FORWARD: 0 referees copied from last year's spreadsheet into the new one (same format). Check "
                "that contacts, dates and consents are up to date.",
                "WARNING: no referees found in the source spreadsheet."}));
  EXPECT_TRUE(xlsx_io::is_xlsx(out));

  rec = convert::convert_referees(l500_sheet(dir, "l.xlsx", {text_row(4, {"Ms", "A", "B"}), text_row(5, {"Mr", "C", "D"})}),
                                   l500_sheet(dir, "n.xlsx", {}), out);
  EXPECT_EQ(rec.direction, "Legal 500 referees → Legal 500 referees (carry-forward / new year)");
  EXPECT_EQ(rec.warnings.size(), 1u);
  // Searching from position 0 and expecting 0 is a prefix test, so just the count and the opening
  // words are fixed here.
  EXPECT_EQ(rec.warnings[0].rfind("CARRY-FORWARD: 2 referees copied", 0), 0u);
}

// Both files are Chambers, so the loss comes from the target's actual columns and not from its
// format. The first warning is the carry-forward notice, which is why the missing columns are
// expected at index 1.
TEST(Convert, ValuesWithoutTargetColumnAreReported) {
  std::string dir = temp_dir();
  std::vector<std::string> row(17);
  row[0] = "Mr", row[1] = "Jonas", row[2] = "Lindqvist", row[5] = "Legal services", row[12] = "+46 8 555 010 42",
  row[16] = "Banking";
  std::string src = chambers_sheet(dir, "src.xlsx", {text_row(5, row)});
  // This year's template has no Telephone, Industry or Also Referee For column.
  std::vector<std::string> header;
  // Leaves 14 of the 17 columns. The address and client columns remain, so the target is still
  // recognised as Chambers.
  for (const auto& h : kChambersHeader)
    if (h != "Telephone" && h != "Industry Sector" && h != "Also Referee For") header.push_back(h);
  std::string tgt = make_xlsx(dir, "tgt.xlsx", {{"Referees", sheet_data({text_row(2, header)})}});
  auto rec = convert::convert_referees(src, tgt, dir + "/out.xlsx");
  ASSERT_EQ(rec.warnings.size(), 2u);
  EXPECT_EQ(rec.warnings[1],
            "The target spreadsheet has no column for these referee fields, so they were not transferred: "
            "industry/sector, telephone, also-referee-for.");
}

// Each input fails at a different stage: a Word file is turned away because of its type, broken
// XML because it will not open, and a readable budget sheet because it has no referee header. The
// last two messages also say whether the source or the target is at fault.
TEST(Convert, RefusalsNameTheProblem) {
  std::string dir = temp_dir();
  std::string good = l500_sheet(dir, "good.xlsx", {});
  std::string docx = make_docx(dir, "form.docx", para("A1 Firm name"));
  // The package itself is complete; the unclosed row makes the sheet's XML malformed. bad_wb.xlsx
  // has the damage one level up, in the workbook part, and both must end in the same "could not
  // open" sentence.
  std::string broken = make_xlsx(dir, "broken.xlsx", {{"S", "<sheetData><row></sheetData>"}});
  fs::atomic_write(dir + "/bad_wb.xlsx", "");
  write_zip(dir + "/bad_wb.xlsx", {{"xl/workbook.xml", "<workbook"}});
  std::string plain = make_xlsx(dir, "plain.xlsx", {{"Budget", sheet_data({text_row(1, {"Item", "Cost"})})}});
  std::string out = dir + "/out.xlsx";
  const std::string both =
      "Referee spreadsheets convert to other referee spreadsheets — both files must be .xlsx (one Chambers, one "
      "Legal 500).";
  const std::string open = "Could not open the spreadsheet (is it a valid .xlsx file?).";
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{good, docx}, both},
      {{docx, good}, both},
      {{dir + "/bad_wb.xlsx", good}, open},
      {{good, broken}, open},
      {{plain, good},
       "The SOURCE .xlsx is not a recognised referee spreadsheet (no 'Referee … Surname' header found)."},
      {{good, plain}, "The TARGET .xlsx is not a recognised referee spreadsheet."},
  };
  for (const auto& [paths, msg] : cases)
    EXPECT_EQ(message_of([&] { convert::convert_referees(paths.first, paths.second, out); }), msg)
        << paths.first << " -> " << paths.second;
  // Checked after the whole table, so not one of the refused pairs may have left an output file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out));
  // The driver hands any pair with a spreadsheet to the referee conversion.
  EXPECT_EQ(message_of([&] { convert::convert(docx, good, out); }), both);
  EXPECT_EQ(message_of([&] { convert::read_referees(plain); }),
            "The SOURCE .xlsx is not a recognised referee spreadsheet (no 'Referee … Surname' header found).");
}

// Column J is the postcode and column M the telephone, matching indexes 9 and 12 of the Chambers
// header. Both are plain numeric cells in the source and have to arrive as strings.
TEST(Convert, NumbersBecomeTextCells) {
  std::string dir = temp_dir();
  // Telephone and postcode stored as numbers in the source.
  std::string row = "<row r=\"5\">"
                    "<c r=\"A5\" t=\"inlineStr\"><is><t>Dr</t></is></c>"
                    "<c r=\"B5\" t=\"inlineStr\"><is><t>Ines</t></is></c>"
                    "<c r=\"C5\" t=\"inlineStr\"><is><t>Castellanos</t></is></c>"
                    "<c r=\"J5\"><v>10017</v></c><c r=\"M5\" s=\"1\"><v>2125550187</v></c></row>";
  std::string src = chambers_sheet(dir, "src.xlsx", {row});
  std::string out = dir + "/out.xlsx";
  convert::convert_referees(src, chambers_sheet(dir, "tgt.xlsx", {}), out);
  // The conversion has already run at this point, so an exception from it fails the test even
  // where the cell types cannot be inspected.
  if (!qv::test::host_tools_available()) GTEST_SKIP() << "python3 is not available here";
  std::string log;
  ASSERT_TRUE(run_python("import openpyxl\n"
                         "ws = openpyxl.load_workbook(r'''" + out + "''')['Referees']\n"
                         "print(repr(ws['J5'].value), repr(ws['M5'].value), ws['M5'].data_type)\n",
                         log))
      << log;
  // The quotes come from repr and prove that the values are strings; a numeric cell would print
  // 10017 without them. The final s is openpyxl's data type for a string cell.
  EXPECT_EQ(log, "'10017' '2125550187' s\n");
}

TEST(Samples, EveryDirectionOpensElsewhere) {
  std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  std::string dir = temp_dir();
  EXPECT_EQ(convert::detect_format_path(samples + "chambers_referees.xlsx").value_or(""), "chambers_ref");
  EXPECT_EQ(convert::detect_format_path(samples + "legal500_referees_blank.xlsx").value_or(""), "legal500_ref");

  auto [fmt, refs] = convert::read_referees(samples + "chambers_referees.xlsx");
  EXPECT_EQ(fmt, "chambers_ref");
  ASSERT_EQ(refs.size(), 5u);

  std::string to_l500 = dir + "/to_l500.xlsx";
  auto rec = convert::convert_referees(samples + "chambers_referees.xlsx", samples + "legal500_referees_blank.xlsx",
                                        to_l500);
  // Forty is 5 referees times the 8 Legal 500 columns, so each sample referee fills all eight. The
  // 24 in the opposite direction is 3 times 8.
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 5",
                                              "Checked: 40 answers read back from the output, all present"}));
  ASSERT_EQ(rec.warnings.size(), 2u);
  EXPECT_EQ(rec.warnings[0],
            "Legal 500 referees have fewer columns — these Chambers fields were not transferred: address, town, "
            "postcode, telephone, referring lawyer(s), client/non-client, work-highlight flag, also-referee-for.");
  std::string to_ch = dir + "/to_chambers.xlsx";
  rec = convert::convert_referees(samples + "legal500_referees.xlsx", samples + "chambers_referees_blank.xlsx", to_ch);
  EXPECT_EQ(rec.summary, (std::vector<std::string>{"Referees transferred: 3",
                                              "Checked: 24 answers read back from the output, all present"}));

  // An independent reader sees the referees, the instruction sheet and the drop-downs.
  if (!qv::test::host_tools_available()) GTEST_SKIP() << "python3 is not available here";
  std::string log;
  ASSERT_TRUE(run_python("import openpyxl\n"
                         "wb = openpyxl.load_workbook(r'''" + to_l500 + "''')\n"
                         "ws = wb['Referees']\n"
                         "print(wb.sheetnames)\n"
                         "print([c.value for c in ws[7]])\n"
                         "print([c.value for c in ws[11]][:3])\n"
                         "print(len(ws.data_validations.dataValidation))\n"
                         "wb = openpyxl.load_workbook(r'''" + to_ch + "''')\n"
                         "print([c.value for c in wb['Referees'][5]][:8])\n",
                         log))
      << log;
  // Row 7 is the first referee and row 11 the fifth, which shows the block was written without
  // gaps. The single data validation shows that the template's drop-down survived. In the Chambers
  // output, the two None values are the address lines, for which Legal 500 has no source column.
  EXPECT_EQ(log,
            "['Instructions', 'Referees']\n"
            "['Ms', 'Harriet', 'Okonkwo-Vale', 'General Counsel', 'Norvale Energy plc', 'Energy & Utilities', "
            "'United Kingdom', 'h.okonkwo-vale@norvale-energy.example']\n"
            "['Mrs', 'Margaret', 'Fennimore']\n"
            "1\n"
            "['Ms', 'Priyanka', 'Desai-Holt', 'Group General Counsel', 'Meridian Cold Chain Ltd', "
            "'Transport & Logistics', None, None]\n");
  if (!office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  for (const auto& p : {to_l500, to_ch}) {
    std::string err;
    EXPECT_TRUE(office_opens(p, &err)) << p << ": " << err;
  }
}
