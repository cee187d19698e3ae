/*
 * Fills small Word tables through the Chambers writer and checks the resulting cell texts, links,
 * run formatting and report lines. Each test builds a document body and a model and passes both to
 * write_model, which returns the messages collected on the way. Most then call column, which looks
 * the table up again by a heading text and reads one column from top to bottom, so a single
 * comparison covers headings, filled cells and cells that had to stay untouched. A rule that runs
 * through the cases is that an empty model value does not erase what the form already holds.
 */
#include "chambers/chambers.h"
#include "chambers/fixture.h"
#include "chambers/layout.h"
#include "chambers/writer.h"
#include "docx_io/format.h"
#include "docx_io/settings.h"

#include <gtest/gtest.h>

namespace qv::chambers {
namespace {

using qv::test::para;
using qv::test::table;
using Strings = std::vector<std::string>;

// First-cell texts of every row of the table found by `needle`.
Strings column(Node body, const std::string& needle, size_t col = 0) {
  Strings out;
  for (Node r : docx_io::table_rows(find_table(body, {needle}))) {
    auto cells = docx_io::row_cells(r);
    out.push_back(col < cells.size() ? docx_io::cell_text(cells[col]) : "<none>");
  }
  return out;
}

// The report starts empty on each call, so it holds only the messages of this write, even when a
// test writes to the same document twice.
Strings write_model(docx_io::Document& doc, const model::Model& m) {
  Strings report;
  write(doc, m, report);
  return report;
}

TEST(ChambersWriter, FillsSimpleFieldsAndNeverClears) {
  auto doc = test::open_body(table({{"A1 Firm name"}, {"Last year's firm"}, {"A2 Practice area"}, {""},
                                    {"B2 Partners"}, {"3"}, {"B10 What is the department best known for?"}, {""},
                                    {"C2 Feedback on our coverage"}, {"old feedback"}}));
  model::Model m;
  m.firm.practice_area = "Banking";
  // An empty string counts as no value: the "3" already under B2 must survive.
  m.department.num_partners = "";
  // The line break has to come back from the cell as a line break, not as a space.
  m.department.best_known_for = "Line one\nLine two";
  write_model(*doc, m);
  auto col = column(doc->body, "A1");
  EXPECT_EQ(col, (Strings{"A1 Firm name", "Last year's firm", "A2 Practice area", "Banking", "B2 Partners", "3",
                          "B10 What is the department best known for?", "Line one\nLine two",
                          "C2 Feedback on our coverage", "old feedback"}));
  // Every run written carries the form's font; the font is cleared afterwards.
  Node answer = docx_io::table_rows(find_table(doc->body, {"A1"}))[3];
  for (Node r : docx_io::iter(answer, "w:r"))
    EXPECT_STREQ(r.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");
  EXPECT_FALSE(docx_io::settings().active_font);
}

TEST(ChambersWriter, WritesMatterBlocksAndReportsOverflow) {
  std::string body;
  // The first heading ends after its number and the second carries an old title, so the test
  // covers both adding ": title" to a heading and replacing the text after the colon.
  for (int n = 1; n <= 2; ++n)
    body += table({{"Publishable Matter " + std::to_string(n) + (n == 2 ? ": Old title" : "")},
                   {"D1 Client"}, {""}, {"D4 Cross-border"}, {""}, {"D5 Lead"}, {""}, {"D7 Firms"}, {""},
                   {"D8 Status"}, {""}, {"D9 Other information"}, {"keep me"}});
  // The confidential block uses E codes for its rows. Its E3 answer has no counterpart in the
  // model below and must keep "old value".
  body += table({{"Confidential Matter 1:"}, {"E1 Client"}, {""}, {"E3 Value"}, {"old value"}});
  auto doc = test::open_body(body);

  model::Model m;
  // Three matters meet two publishable blocks, so the third has nowhere to go and must show up in
  // the report.
  for (int i = 0; i < 3; ++i) {
    model::Matter mt;
    mt.client_name = "Client " + std::to_string(i + 1);
    mt.title = i == 0 ? "Acquisition of Beta" : (i == 1 ? "New title" : "");
    m.matters_publishable.push_back(mt);
  }
  auto& first = m.matters_publishable[0];
  // A filled list of jurisdictions turns the D4 answer into "Yes - France, Spain". The second
  // matter has a client but no jurisdictions and gets "No".
  first.jurisdictions = {"France", "Spain"};
  first.lead_lawyer = {"Jan Kowalski (Partner, Tax)", "Eva Lund"};
  // In the form the dash between firm and role becomes a comma, giving "Law LLP, counsel to the
  // lenders", and each firm stands on its own line.
  first.other_firms = {"Law LLP – counsel to the lenders", "Other LLP"};
  first.status = "Completed";
  first.start_date = "May 2023";
  first.other_info = "Praised by the client.";
  model::Matter conf;
  conf.client_name = "Secret";
  conf.title = "Project Heron";
  m.matters_confidential.push_back(conf);

  auto report = write_model(*doc, m);
  // The limit named in the message is the number of blocks in this form, here 2, not a fixed
  // figure.
  EXPECT_EQ(report, (Strings{"Number of publishable matters (3) exceeds the Chambers limit (2). Transferred the "
                             "first 2 — add the rest manually."}));
  // Tables come in document order: 0 and 1 are the publishable blocks, 2 is the confidential one.
  auto tables = docx_io::iter_tables(doc->body);
  auto texts = [&](size_t t) {
    Strings out;
    for (Node r : docx_io::table_rows(tables[t])) out.push_back(first_cell_text(r));
    return out;
  };
  // Lead lawyers are joined by commas on one line, with the comma inside "(Partner, Tax)" left
  // alone. Status and start date share the D8 answer as "Completed. Start date: May 2023".
  EXPECT_EQ(texts(0), (Strings{"Publishable Matter 1: Acquisition of Beta", "D1 Client", "Client 1",
                               "D4 Cross-border", "Yes - France, Spain", "D5 Lead",
                               "Jan Kowalski (Partner, Tax), Eva Lund", "D7 Firms",
                               "Law LLP, counsel to the lenders\nOther LLP", "D8 Status",
                               "Completed. Start date: May 2023", "D9 Other information", "Praised by the client."}));
  // Empty values leave the target as it was; the client alone makes the cross-border answer "No".
  EXPECT_EQ(texts(1), (Strings{"Publishable Matter 2: New title", "D1 Client", "Client 2", "D4 Cross-border", "No",
                               "D5 Lead", "", "D7 Firms", "", "D8 Status", "", "D9 Other information", "keep me"}));
  EXPECT_EQ(texts(2), (Strings{"Confidential Matter 1: Project Heron", "E1 Client", "Secret", "E3 Value",
                               "old value"}));
}

// Both blocks use the D1 code, so only the heading can tell them apart. The confidential block
// stands first, so a writer that went by code or by position would put "Public Co" into it and
// fail both comparisons.
TEST(ChambersWriter, DCodedBlocksUnderConfidentialHeadingsAreConfidential) {
  auto doc = test::open_body(table({{"Non-publishable matter 1"}, {"D1 Client"}, {""}}) +
                             table({{"Publishable Matter 1"}, {"D1 Client"}, {""}}));
  model::Model m;
  m.matters_publishable.resize(1);
  m.matters_publishable[0].client_name = "Public Co";
  m.matters_confidential.resize(1);
  m.matters_confidential[0].client_name = "Secret Co";
  EXPECT_TRUE(write_model(*doc, m).empty());
  EXPECT_EQ(column(doc->body, "Non-publishable"), (Strings{"Non-publishable matter 1", "D1 Client", "Secret Co"}));
  EXPECT_EQ(column(doc->body, "Publishable Matter"), (Strings{"Publishable Matter 1", "D1 Client", "Public Co"}));
}

// With no matters in the model even the "No" for cross-border work and the title must not be
// written; the block keeps its old title and client.
TEST(ChambersWriter, NoMattersLeaveBlocksAlone) {
  auto doc = test::open_body(table({{"Publishable Matter 1: Keep"}, {"D1 Client"}, {"old"}}));
  EXPECT_TRUE(write_model(*doc, model::Model{}).empty());
  EXPECT_EQ(column(doc->body, "Publishable"), (Strings{"Publishable Matter 1: Keep", "D1 Client", "old"}));
}

TEST(ChambersWriter, WritesPressCitationsAsLinks) {
  // These blocks have no heading row at all and still receive the publishable matters, in document
  // order.
  auto doc = test::open_body(table({{"D1 Client"}, {""}, {"D9 Other information"}, {"old"}}) +
                             table({{"D1 Client"}, {""}, {"D9 Other information"}, {"old"}}));
  model::Model m;
  model::Matter a;
  a.client_name = "A";
  a.other_info = "Client praised the outcome.";
  a.other_info_press = std::vector<model::PressItem>{
      {"“Kestrel wins”, The Lawyer, 3 May 2024", "Kestrel wins", "https://news.example/a"},
      {"Legal Week piece", "Deal of the year", "https://news.example/b"}};
  model::Matter b;
  b.client_name = "B";
  // The first link has no display text, so its address is shown instead. The second has no address
  // and produces no paragraph.
  b.other_info_links = {{"", "https://news.example/c"}, {"no url", ""}};
  m.matters_publishable = {a, b};
  write_model(*doc, m);

  auto tables = docx_io::iter_tables(doc->body);
  Node cell_a = docx_io::row_cells(docx_io::table_rows(tables[0])[3])[0];
  auto paras = docx_io::children(cell_a, "w:p");
  // One paragraph for the prose and one for each of the two press items; the former "old" text is
  // gone. The assertion also guards the indexing below.
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(docx_io::text_of(paras[0]), "Client praised the outcome.");
  EXPECT_EQ(docx_io::text_of(paras[1]), "“Kestrel wins”, The Lawyer, 3 May 2024");
  // The display text occurs inside the line, so only those words become the link, while the
  // quotation marks, paper and date stay outside it as plain text.
  EXPECT_EQ(docx_io::text_of(paras[1].child("w:hyperlink")), "Kestrel wins");
  // A display text that is not in the line: link first, then two spaces and the line.
  EXPECT_EQ(docx_io::text_of(paras[2]), "Deal of the year  Legal Week piece");
  EXPECT_EQ(docx_io::text_of(paras[2].first_child()), "Deal of the year");
  const std::string rid = paras[1].child("w:hyperlink").attribute("r:id").value();
  EXPECT_FALSE(rid.empty());
  // The search goes below the paragraphs, so runs inside the hyperlinks must carry the form's font
  // as well.
  for (Node r : docx_io::iter(cell_a, "w:r"))
    EXPECT_STREQ(r.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");

  // Without prose the cell holds only the link paragraphs.
  Node cell_b = docx_io::row_cells(docx_io::table_rows(tables[1])[3])[0];
  auto paras_b = docx_io::children(cell_b, "w:p");
  ASSERT_EQ(paras_b.size(), 1u);
  EXPECT_EQ(docx_io::text_of(paras_b[0]), "https://news.example/c");
}

// The first table has two data rows for five heads, so three rows must be added. The second has
// three data rows for one hire, so two are left over.
TEST(ChambersWriter, GrowsCompositeTablesWithEmptyCopies) {
  auto doc = test::open_body(
      table({{"Head or Heads of Department"}, {"Name", "Email", "Telephone"}, {"", "", ""}, {"Old", "old@x", "1"}}) +
      table({{"B8 Hires / Departures"}, {"Name", "Change", "Firm"}, {"a", "b", "c"}, {"d", "e", "f"},
             {"g", "h", "i"}}));
  model::Model m;
  for (int i = 0; i < 5; ++i) {
    model::Head h;
    h.name = "Head " + std::to_string(i + 1);
    // The last head has no email, which shows whether an added row repeats the text of the row it
    // was copied from.
    h.email = i == 4 ? "" : "h" + std::to_string(i + 1) + "@x";
    // Just one head has a location, and the form has no column for it, so one report line is
    // expected.
    h.location = i == 0 ? "Warsaw" : "";
    h.phone = "";
    m.department.heads.push_back(h);
  }
  model::Hire hire;
  hire.name = "New Hire";
  hire.change = "Joined";
  m.department.hires_departures.push_back(hire);

  auto report = write_model(*doc, m);
  EXPECT_EQ(report, (Strings{"Heads' location (Legal 500) has no field in Chambers (here: Email/Telephone) — skipped."}));
  Node body = doc->body;
  EXPECT_EQ(column(body, "Head or Heads"),
            (Strings{"Head or Heads of Department", "Name", "Head 1", "Head 2", "Head 3", "Head 4", "Head 5"}));
  // A row the writer adds shows no other record's text.
  EXPECT_EQ(column(body, "Head or Heads", 1), (Strings{"<none>", "Email", "h1@x", "h2@x", "h3@x", "h4@x", ""}));
  // No head has a phone number. The "1" is the form's own text in its second data row, which an
  // empty value does not overwrite; the three added rows start out blank.
  EXPECT_EQ(column(body, "Head or Heads", 2), (Strings{"<none>", "Telephone", "", "1", "", "", ""}));
  // Fewer records than rows: the extra rows are left as they were.
  EXPECT_EQ(column(body, "Hires"), (Strings{"B8 Hires / Departures", "Name", "New Hire", "d", "g"}));
  // The hire has no firm, so "c" stays in the row whose name and change were written.
  EXPECT_EQ(column(body, "Hires", 2), (Strings{"<none>", "Firm", "c", "f", "i"}));
}

TEST(ChambersWriter, HeaderAsLastRowGetsADataRow) {
  // The header row repeats on every page; the added row must not.
  const std::string header = "<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>" + para("No.") + "</w:tc><w:tc>" +
                             "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Name of Client</w:t></w:r></w:p></w:tc><w:tc>" +
                             para("New?") + "</w:tc></w:tr>";
  auto doc = test::open_body(test::tbl({test::row({test::cell({"D0 Publishable clients"})}), header}) +
                             table({{"A4 Contact details"}, {"Name", "Email", "Telephone"}}));
  model::Model m;
  // Two clients need two rows below a header that has none, so the first added row must itself
  // serve as the pattern for another or the header be copied twice without its repeat mark.
  m.clients.publishable = {{"Acme", "Yes"}, {"Beta", ""}};
  m.firm.contact.name = "Ann Lee";
  auto report = write_model(*doc, m);
  // Both messages must exist before they are indexed. The contact message comes first although its
  // table is second in the document: messages follow the order in which the writer fills the
  // tables.
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0],
            "The target's contact (A4) table had no data row, so one was added below its header (a copy of the "
            "header row); check its formatting.");
  EXPECT_NE(report[1].find("publishable clients (D0)"), std::string::npos);

  Node body = doc->body;
  EXPECT_EQ(column(body, "D0", 1), (Strings{"<none>", "Name of Client", "Acme", "Beta"}));
  // The writer numbers the rows itself; the model's clients carry no number.
  EXPECT_EQ(column(body, "D0", 0), (Strings{"D0 Publishable clients", "No.", "1", "2"}));
  EXPECT_EQ(column(body, "D0", 2), (Strings{"<none>", "New?", "Y", ""}));
  auto rows = docx_io::table_rows(find_table(body, {"D0"}));
  // Row 1 is the original header and must keep its repeat mark, while row 2, made from it, must
  // have lost it.
  EXPECT_TRUE(rows[1].child("w:trPr").child("w:tblHeader"));
  EXPECT_FALSE(rows[2].child("w:trPr").child("w:tblHeader"));
  EXPECT_EQ(column(body, "A4"), (Strings{"A4 Contact details", "Name", "Ann Lee"}));
}

TEST(ChambersWriter, ClientsAndLawyersRows) {
  auto doc = test::open_body(
      table({{"D0 Publishable clients"}, {"No.", "Name of Client", "New client? Y/N"}, {"", "", "old"},
             {"", "", ""}}) +
      table({{"B9 Information regarding Ranked Lawyers"}, {"Name", "Comments", "Partner", "Ranked", "Leaving"},
             {"", "", "", "", ""}}));
  model::Model m;
  // Three clients for two rows force one added row. The flag is shortened on the way, "Yes" to "Y"
  // and "No" to "N", and the first client's "Y" replaces the "old" in its cell.
  m.clients.publishable = {{"Acme", "Yes"}, {"Beta", "No"}, {"Gamma", ""}};
  auto person = [](const std::string& name, std::optional<std::string> ranked) {
    model::Person p;
    p.name = name;
    p.ranked = ranked;
    return p;
  };
  // The ranked value "N" and the ch_ranked value "Y" disagree on purpose: the form must show "Y",
  // since the ch_ fields go before what would be derived from the others.
  model::Person carried = person("Carried Over", "N");
  carried.ch_partner = "N";
  carried.ch_ranked = "Y";
  carried.ch_leave = "Retiring";
  carried.supporting = "Great";
  m.lawyers.leading_individuals = {person("Lead One", "Y"), carried};
  // An unset ranked value must leave the Ranked cell empty and not turn into "N".
  m.lawyers.next_gen = {person("Next Gen", std::nullopt)};
  m.lawyers.rising_stars = {person("Rising Star", "N")};

  // Client names keep no source colour; the colour map applies elsewhere.
  docx_io::ColorMapScope colours({{"Acme", "C00000"}, {"Great", "00B050"}});
  write_model(*doc, m);
  Node body = doc->body;
  EXPECT_EQ(column(body, "D0", 0), (Strings{"D0 Publishable clients", "No.", "1", "2", "3"}));
  EXPECT_EQ(column(body, "D0", 1), (Strings{"<none>", "Name of Client", "Acme", "Beta", "Gamma"}));
  EXPECT_EQ(column(body, "D0", 2), (Strings{"<none>", "New client? Y/N", "Y", "N", ""}));
  // "Acme" is in the colour map and was written to this table, so a single w:color element here
  // would mean the map had been applied to client names.
  EXPECT_TRUE(docx_io::iter(find_table(body, {"D0"}), "w:color").empty());

  // The three lists land in one table in the order leading individuals, next generation, rising
  // stars. One blank data row grows to four.
  EXPECT_EQ(column(body, "B9", 0), (Strings{"B9 Information regarding Ranked Lawyers", "Name", "Lead One",
                                            "Carried Over", "Next Gen", "Rising Star"}));
  // Where ch_partner is unset, the list decides: "Y" for the leading individual and the next
  // generation lawyer, "N" for the rising star. "Carried Over" is in the leading list but shows
  // its own "N".
  EXPECT_EQ(column(body, "B9", 2), (Strings{"<none>", "Partner", "Y", "N", "Y", "N"}));
  EXPECT_EQ(column(body, "B9", 3), (Strings{"<none>", "Ranked", "Y", "Y", "", "N"}));
  EXPECT_EQ(column(body, "B9", 4), (Strings{"<none>", "Leaving", "", "Retiring", "", ""}));
  // Row 3 is "Carried Over", after title, header and "Lead One"; cell 1 is the Comments column,
  // which takes the supporting text.
  Node great = docx_io::row_cells(docx_io::table_rows(find_table(body, {"B9"}))[3])[1];
  EXPECT_STREQ(great.child("w:p").child("w:r").child("w:rPr").child("w:color").attribute("w:val").value(), "00B050");
}

TEST(ChambersWriter, EmptyContactLeavesTableAlone) {
  auto doc = test::open_body(table({{"A4 Contact"}, {"Name", "Email", "Telephone"}, {"Old", "old@x", "1"}}));
  model::Model m;
  write_model(*doc, m);
  EXPECT_EQ(column(doc->body, "A4"), (Strings{"A4 Contact", "Name", "Old"}));
  // One filled field is enough to make the writer touch the row, but it replaces only that cell:
  // the second write changes the email and leaves the name "Old".
  m.firm.contact.email = "new@x";
  write_model(*doc, m);
  EXPECT_EQ(column(doc->body, "A4", 1), (Strings{"<none>", "Email", "new@x"}));
  EXPECT_EQ(column(doc->body, "A4", 0), (Strings{"A4 Contact", "Name", "Old"}));
}

}  // namespace
}  // namespace qv::chambers
