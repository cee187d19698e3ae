/*
 * Checks reading from end to end: a form is built as XML, opened as a document and passed to read,
 * and the resulting model is compared field by field. Body text and relationships have to agree,
 * because a link in the body carries just an id that kRels resolves to a target. The tests cover
 * simple fields, tables read by their column headers, matter blocks grouped by heading, and press
 * links. ASSERT guards sizes and optional values before they are indexed or dereferenced.
 */
#include "chambers/chambers.h"
#include "chambers/fixture.h"
#include "chambers/reader.h"

#include <gtest/gtest.h>

namespace qv::chambers {
namespace {

using qv::test::para;
using qv::test::table;
using Strings = std::vector<std::string>;

// Template guidance left in place of an answer, which must not make a matter count as filled in.
const std::string kGuidance = "Your first sentence should tell us what the matter was about.";
const std::string kRels =
    "<Relationship Id=\"rIdL\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://kestrel.example/\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rIdP\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"https://news.example/a\" TargetMode=\"External\"/>";

// The arguments go into the XML unescaped, so they must not contain markup characters. xml:space
// keeps the blanks next to the link, which would otherwise be lost between the runs.
std::string link_para(const std::string& before, const std::string& rid, const std::string& shown,
                      const std::string& after) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + before + "</w:t></w:r><w:hyperlink r:id=\"" + rid +
         "\"><w:r><w:t>" + shown + "</w:t></w:r></w:hyperlink><w:r><w:t xml:space=\"preserve\">" + after +
         "</w:t></w:r></w:p>";
}

// One matter block as its own table: heading row, then code/answer row pairs.
std::string block(const std::string& heading, char letter, const std::vector<std::string>& answers) {
  std::vector<std::vector<std::string>> rows = {{heading}};
  // The position in answers gives the field number, so an empty string is needed to skip a field:
  // {"Acme", "", "EUR 5m"} with letter D puts the value under D3.
  for (size_t i = 0; i < answers.size(); ++i) {
    rows.push_back({std::string(1, letter) + std::to_string(i + 1) + " Question"});
    rows.push_back({answers[i]});
  }
  return table(rows);
}

TEST(ChambersReader, ReadsSimpleAndCompositeFields) {
  // The A1 answer is written by hand because it needs a hyperlink. The tables also carry noise
  // that must not reach the model: placeholder text, an unused B7 field, blank rows, and rows with
  // no name.
  const std::string body =
      test::tbl({test::row({"<w:tc>" + para("A1 Firm name") + "</w:tc>"}),
                 test::row({"<w:tc>" + link_para("", "rIdL", "Kestrel LLP", "") + "</w:tc>"})}) +
      table({{"A2 Practice area"}, {"Click or tap here to enter text."}, {"B1 Department"}, {" Banking "},
             {"B10 What is the department best known for?"}, {"Lending"}, {"C2 Feedback on our coverage"},
             {"More detail please"}, {"B7 Something else"}, {"ignored"}}) +
      table({{"A4 Contact person"}, {"Name", "Email", "Telephone"}, {"Ann Lee", "ann@x.example", "+48 1"},
             {"Second", "s@x.example", ""}}) +
      table({{"Head or Heads of Department"}, {"Name", "Email", "Telephone"}, {"Bob Ray", "", "+48 2"},
             {"", "", ""}}) +
      table({{"B8 Hires / Departures"}, {"Name", "Change", "Firm"}, {"Cy Dee", "Joined", "Old LLP"}}) +
      table({{"D0 Publishable clients"}, {"No.", "Name of Client", "New?"}, {"1", "Acme Ltd", "Yes"},
             {"2", "Beta SA", "Tak"}, {"3", "Gamma", "Harrow LLP"}, {"4", "", ""}}) +
      table({{"E0 Confidential clients"}, {"No.", "Name of Client", "New?"}, {"1", "Delta", "n"}}) +
      table({{"B9 Information regarding Ranked Lawyers"},
             {"Name", "Comments", "Partner Y/N", "Ranked Y/N", "Leaving"},
             {"Ann Lee", "", "", "Y", "N"},
             {"", "orphan comment", "Y", "N", ""},
             {"Piotr Zieliński", "Tax", "Y", "N", "maybe"}});
  auto doc = test::open_body(body, {}, kRels);
  auto m = read(*doc);

  // A linked name keeps its target in brackets after the shown text.
  EXPECT_EQ(m.firm.name, "Kestrel LLP (https://kestrel.example/)");
  // The "Click or tap here" placeholder reads as no answer.
  EXPECT_EQ(m.firm.practice_area, "");
  EXPECT_EQ(m.department.name, "Banking");
  EXPECT_EQ(m.department.best_known_for, "Lending");
  ASSERT_TRUE(model::has_rich(m.department.best_known_for_rich));
  EXPECT_EQ(m.department.rankings_feedback, "More detail please");

  // The table has two contacts; the first one fills the model.
  EXPECT_EQ(m.firm.contact.name, "Ann Lee");
  EXPECT_EQ(m.firm.contact.email, "ann@x.example");
  EXPECT_EQ(m.firm.contact.phone, "+48 1");
  // There is no job column in this table, so the field stays empty and the neighbouring columns do
  // not shift into it.
  EXPECT_EQ(m.firm.contact.job, "");

  ASSERT_EQ(m.department.heads.size(), 1u);
  EXPECT_EQ(m.department.heads[0].phone, "+48 2");
  // With no location column the value stays unset, which differs from an empty string.
  EXPECT_FALSE(m.department.heads[0].location);
  ASSERT_EQ(m.department.hires_departures.size(), 1u);
  EXPECT_EQ(m.department.hires_departures[0].firm, "Old LLP");

  // Row 4 has a number but no client name, so three of the four rows remain.
  ASSERT_EQ(m.clients.publishable.size(), 3u);
  EXPECT_EQ(m.clients.publishable[0].name, "Acme Ltd");
  EXPECT_EQ(m.clients.publishable[0].new_, "Yes");
  // Here the Polish "Tak" is accepted and normalised to "Yes", just as "n" becomes "No" below.
  EXPECT_EQ(m.clients.publishable[1].new_, "Yes");
  EXPECT_EQ(m.clients.publishable[2].new_, "");  // a firm name is no answer
  ASSERT_EQ(m.clients.confidential.size(), 1u);
  EXPECT_EQ(m.clients.confidential[0].new_, "No");

  const auto& li = m.lawyers.leading_individuals;
  ASSERT_EQ(li.size(), 2u);  // the row without a name is dropped
  EXPECT_TRUE(m.lawyers.next_gen.empty());
  EXPECT_EQ(li[0].name, "Ann Lee");
  EXPECT_EQ(li[0].supporting, "");
  // An empty comments cell still yields rich text, because the cell contains one empty paragraph.
  ASSERT_TRUE(li[0].supporting_rich);
  EXPECT_EQ(li[0].supporting_rich->paragraphs.size(), 1u);
  EXPECT_EQ(li[0].ch_partner, "");
  EXPECT_EQ(li[0].ch_ranked, "Y");
  // An answer that is neither yes nor no is kept as typed here, while the client table's New?
  // column drops it.
  EXPECT_EQ(li[1].ch_leave, "maybe");
  EXPECT_EQ(li[1].location, "");
  EXPECT_FALSE(model::is_empty(m));
}

TEST(ChambersReader, ReadsMatterBlocks) {
  const std::string body =
      block("Publishable Matter 1: Alpha deal", 'D',
            {"Acme Ltd", "Advised Acme.", "EUR 5m", "Yes - Bosnia and Herzegovina, France",
             "Jan Kowalski (Partner, Tax and Finance); Eva Lund", "Sandra Alexander & Tom Brandt",
             "Acting for the lenders; and Smith & Co. Jones LLP advised the borrower.",
             "Completed March 2024. Start date: January 2023", "Praised."}) +
      // An empty block still holds its number.
      block("Publishable Matter 2", 'D', {"", kGuidance}) +
      block("Publishable Matter 3 – Gamma", 'D', {"", "A real description without a client.", "", "No"}) +
      // D-coded fields under a confidential heading are confidential.
      block("Confidential Matter 1", 'D', {"Secret Co", "", "", "", "", "", "", "Ongoing"}) +
      block("Non-publishable matter 2", 'E', {"Other Co"});
  auto doc = test::open_body(body);
  auto m = read(*doc);

  // Matter 2 has no client and just guidance as its description, so it is dropped. The others keep
  // the numbers 1 and 3 from their headings and are not renumbered.
  ASSERT_EQ(m.matters_publishable.size(), 2u);
  const auto& a = m.matters_publishable[0];
  EXPECT_EQ(a.number, "1");
  EXPECT_EQ(a.title, "Alpha deal");
  EXPECT_EQ(a.client_name, "Acme Ltd");
  ASSERT_TRUE(model::has_rich(a.client_name_rich));
  EXPECT_EQ(a.value, "EUR 5m");
  EXPECT_TRUE(a.cross_border);
  EXPECT_EQ(a.jurisdictions, (Strings{"Bosnia and Herzegovina", "France"}));
  EXPECT_EQ(a.cross_border_text, "Yes - Bosnia and Herzegovina, France");
  EXPECT_EQ(a.lead_lawyer, (Strings{"Jan Kowalski (Partner, Tax and Finance)", "Eva Lund"}));
  EXPECT_EQ(a.other_team, (Strings{"Sandra Alexander", "Tom Brandt"}));
  EXPECT_EQ(a.other_firms, (Strings{"Acting for the lenders", "Smith & Co", "Jones LLP advised the borrower"}));
  // One D8 answer fills two fields: the labelled start date is cut out and the remainder becomes
  // the status.
  EXPECT_EQ(a.start_date, "January 2023");
  EXPECT_EQ(a.status, "Completed March 2024");
  EXPECT_EQ(a.end_date, "");
  EXPECT_EQ(a.other_info, "Praised.");
  // The list is present but empty, since the D9 answer was read and held no links.
  ASSERT_TRUE(a.other_info_press);
  EXPECT_TRUE(a.other_info_press->empty());

  const auto& c = m.matters_publishable[1];
  EXPECT_EQ(c.number, "3");
  EXPECT_EQ(c.title, "Gamma");
  // An answer of "No" clears both the flag and the kept text, so nothing is left to write back as
  // a jurisdiction.
  EXPECT_FALSE(c.cross_border);
  EXPECT_EQ(c.cross_border_text, "");

  // The heading decides the list, not the code letter: the D-coded block and the E-coded block
  // both land here in document order.
  ASSERT_EQ(m.matters_confidential.size(), 2u);
  EXPECT_EQ(m.matters_confidential[0].client_name, "Secret Co");
  EXPECT_EQ(m.matters_confidential[0].status, "Ongoing");
  EXPECT_EQ(m.matters_confidential[1].number, "2");
  // Descriptions alone do not make a submission.
  EXPECT_FALSE(model::is_empty(m));
}

TEST(ChambersReader, FieldsBeforeTheFirstClientFieldAreDropped) {
  // D1 opens a matter, so a D2 that comes earlier has none to join, and its text must not leak
  // into the Acme matter that follows.
  auto doc = test::open_body(table({{"D2 Summary"}, {"Orphan description"}, {"D1 Client"}, {"Acme"}}));
  auto m = read(*doc);
  // With no matter heading above it, the field counts as publishable.
  ASSERT_EQ(m.matters_publishable.size(), 1u);
  EXPECT_EQ(m.matters_publishable[0].description, "");
}

TEST(ChambersReader, CrossBorderFallsBackToTheHeading) {
  // The answer cell is empty and the countries were typed into the question row, so the heading is
  // parsed in its place.
  auto doc = test::open_body(table({{"D1 Client"}, {"Acme"}, {"D4 Cross-border? Jurisdictions included: Spain and Portugal"}, {""}}));
  const auto model = read(*doc);
  // The reference points into model, which therefore has to stay a named local; at() throws if no
  // matter was read.
  const auto& m = model.matters_publishable.at(0);
  EXPECT_TRUE(m.cross_border);
  EXPECT_EQ(m.jurisdictions, (Strings{"Spain", "Portugal"}));
  // The kept text is the whole heading, code included, and not just the country list.
  EXPECT_EQ(m.cross_border_text, "D4 Cross-border? Jurisdictions included: Spain and Portugal");
}

TEST(ChambersReader, PressItemsKeepTheirCitation) {
  // The answer mixes prose, blank paragraphs, a linked citation and a nested table with a link of
  // its own. The nested link must not count as a press item of the outer cell.
  const std::string cell_xml = "<w:tc>" + para("Client praised the outcome.") + para("") +
                               link_para("“", "rIdP", "Kestrel wins", "”, The Lawyer, 3 May 2024") +
                               "<w:tbl><w:tr><w:tc>" + link_para("", "rIdL", "nested", "") + "</w:tc></w:tr></w:tbl>" +
                               para("") + "</w:tc>";
  auto doc = test::open_body(test::tbl({test::row({test::cell({"D1 Client"})}), test::row({test::cell({"Acme"})}),
                                       test::row({test::cell({"D9 Other information"})}), test::row({cell_xml})}),
                             {}, kRels);
  const auto model = read(*doc);
  const auto& m = model.matters_publishable.at(0);
  EXPECT_EQ(m.other_info, "Client praised the outcome.");
  ASSERT_TRUE(m.other_info_press);
  ASSERT_EQ(m.other_info_press->size(), 1u);
  const auto& item = m.other_info_press->at(0);
  // The line keeps the quotation marks and the source around the link, while display holds the
  // linked words alone.
  EXPECT_EQ(item.line, "“Kestrel wins”, The Lawyer, 3 May 2024");
  EXPECT_EQ(item.display, "Kestrel wins");
  EXPECT_EQ(item.url, "https://news.example/a");
  EXPECT_EQ(m.other_info_links, (std::vector<std::pair<std::string, std::string>>{{"Kestrel wins", "https://news.example/a"}}));

  // Separators around the prose are dropped.
  Node tc = docx_io::iter(doc->body, "w:tc")[3];
  // Counting cells from zero in document order, D1, Acme and the D9 heading come first, so index 3
  // is the D9 answer; the nested cell follows it.
  docx_io::set_cell_text(tc, "Press: | ");
  EXPECT_EQ(press_items(tc, doc->rels).second, "Press");
  // A null node gives an empty list, so a field without an answer cell can be passed in directly.
  EXPECT_TRUE(press_items(Node(), doc->rels).first.empty());
}

}  // namespace
}  // namespace qv::chambers
