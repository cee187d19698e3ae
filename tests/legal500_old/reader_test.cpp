/*
 * Checks how the older form is searched and read into the model, using documents built in memory
 * from XML strings. The first tests pin down the lookups: text is normalised, then label rows,
 * label paragraphs and text boxes are found by it. The later ones run read() on whole forms and
 * compare model fields, which rest on those lookups. Much of the input is there to be ignored:
 * placeholders, guidance sentences, repeated column names, blank rows and instruction rows must
 * not turn into data.
 */
#include "fixture.h"
#include "legal500_old/legal500_old.h"
#include "legal500_old/locate.h"
#include "legal500_old/reader.h"

#include <gtest/gtest.h>

namespace qv::legal500_old {
namespace {

using test::doc_of;
using test::para;
using test::table;

// Letters are lowered and a run of other characters becomes one space, with none left at the ends.
// Accented letters count as separators too, so "Café №5" loses the é and the sign and gives "caf
// 5", and "b_2" gives "b 2".
TEST(OldLocate, NormTreatsPunctuationAndAccentsAsSeparators) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Was it cross-border?", "was it cross border"},
      {"  was it   cross border ", "was it cross border"},
      {"Deal/matter value:", "deal matter value"},
      {"Café №5", "caf 5"},
      {"?!", ""},
      {"\tA1\nb_2\x01 ", "a1 b 2"},
  };
  for (auto& c : cases) EXPECT_EQ(norm(c.in), c.out) << c.in;
}

// Row 1 contains the label but is longer, so it loses to row 2. Rows 2 and 3 both normalise to
// "deal value" in their first cell, and the earlier one wins the tie; the "GBP 5m" beside it does
// not count towards the length.
TEST(OldLocate, RowWithTakesTheShortestMatchingLabelRow) {
  auto doc = doc_of(table({{"Publishable matter"},
                           {"The deal value was disclosed in the press; deal value GBP 5m"},
                           {"Deal value", "GBP 5m"},
                           {"Deal value?"}}));
  Node t = all_tables(*doc)[0];
  const RowLabels labels(t);
  EXPECT_EQ(labels.find("Deal value"), 2);
  EXPECT_EQ(labels.find("Missing label"), -1);
  // A label made of punctuation normalises to nothing. Empty text is contained in every row, so it
  // has to be reported as not found.
  EXPECT_EQ(labels.find("--"), -1);
  // The first candidate has no row, so the search moves on to "deal-value", which normalises to
  // the same text as the label in row 2.
  EXPECT_EQ(labels.find_any({"Matter value", "deal-value"}), 2);
  EXPECT_EQ(mrow(t, "value"), 2);
}

TEST(OldLocate, TableAfterLabelFollowsTheFirstLabelParagraphInOrder) {
  auto doc = doc_of(para("Active key clients – publishable clients") + table({{"A"}}) +
                    para("Active key clients – non-publishable clients") + table({{"B"}}) +
                    para("Trailing label") );
  // "publishable clients" is also contained in the non-publishable label, so the answer depends on
  // document order: the first matching paragraph decides. Callers that want the second table must
  // include the "non" in their label.
  EXPECT_EQ(first_cell_text(table_after_label(*doc, "publishable clients")), "A");
  EXPECT_EQ(first_cell_text(table_after_label(*doc, "NON-publishable clients")), "B");
  // The label exists but no table follows it, which gives a null node just as an absent label
  // does.
  EXPECT_FALSE(table_after_label(*doc, "Trailing label"));
  EXPECT_FALSE(table_after_label(*doc, "absent"));
}

TEST(OldLocate, ParaWithSearchesNestedParagraphsAndTextBoxes) {
  auto doc = doc_of(table({{"Country of the team"}}) + test::textbox_para("Country: ", {"Poland", "(HQ)"}));
  Node p = para_with(*doc, "country");
  ASSERT_TRUE(p);
  EXPECT_EQ(get_textbox(p), "");  // the cell's paragraph comes first
  auto boxed = doc_of(test::textbox_para("Country: ", {"Poland", "(HQ)"}));
  // The two paragraphs in the box are joined with a space.
  EXPECT_EQ(get_textbox(para_with(*boxed, "Country")), "Poland (HQ)");
  EXPECT_EQ(get_textbox(Node()), "");
}

// Feeds three blocks through read(): a filled one, one holding only guidance, and one with
// guidance plus a client name. The second is dropped, so the third ends up at index 1.
TEST(OldReader, MatterBlocksAreReadByTheirLabelRows) {
  test::MatterRows a;
  a.header = "Publishable matter 2: Sale of the port business";
  a.client = "Brightwater Holdings";
  a.industry = "Ports";
  // The phrase "deal value" inside the narrative must not be taken for the value row; the expected
  // value still comes from the row labelled "Deal value".
  a.summary = "Advised on the sale. The deal value was not disclosed.";
  a.value = "GBP 40m";
  a.cross = "Was it cross-border?   Yes";
  // The first row splits at the comma and loses its full stop, giving France and Germany, and the
  // second adds "N/A". The cross-border text keeps the first row exactly as typed.
  a.juris = {"France, Germany.", "N/A"};
  // The second entry repeats the column names and must not be read as a person. The first is read
  // as name, then practice area and office in brackets, the reverse of the column order.
  a.lead = {{"Mara Voss", "Zurich", "Banking"}, {"Name", "Office", "Practice area"}};
  // A filled row becomes firm, dash, role, "to" and client. With the other two cells blank, "N/A"
  // stands alone without those joining words.
  a.firms = {{"Halden & Roe LLP", "counsel", "Brightwater Holdings"}, {"N/A", "", ""}};
  a.start = "May 2024";
  a.end = "Ongoing";
  test::MatterRows guidance;
  guidance.summary = "Please describe your team's role in the matter.";
  test::MatterRows named = guidance;
  named.header = "Publishable matter 1";
  named.client = "Larkspur Retail";
  auto doc = doc_of(test::matter_table(a) + para("") + test::matter_table(guidance) + para("") +
                    test::matter_table(named));
  auto m = read(*doc);
  ASSERT_EQ(m.matters_publishable.size(), 2u);
  const auto& x = m.matters_publishable[0];
  EXPECT_EQ(x.number, "2");
  EXPECT_EQ(x.title, "Sale of the port business");
  EXPECT_EQ(x.client_name, "Brightwater Holdings");
  EXPECT_EQ(x.industry, "Ports");
  EXPECT_EQ(x.description, "Advised on the sale. The deal value was not disclosed.");
  EXPECT_EQ(x.value, "GBP 40m");
  EXPECT_TRUE(x.cross_border);
  EXPECT_EQ(x.jurisdictions, (std::vector<std::string>{"France", "Germany", "N/A"}));
  EXPECT_EQ(x.cross_border_text, "France, Germany.");
  EXPECT_EQ(x.lead_lawyer, (std::vector<std::string>{"Mara Voss (Banking, Zurich)"}));
  EXPECT_TRUE(x.other_team.empty());
  EXPECT_EQ(x.other_firms,
            (std::vector<std::string>{"Halden & Roe LLP \u2013 counsel to Brightwater Holdings", "N/A"}));
  EXPECT_EQ(x.start_date, "May 2024");
  EXPECT_EQ(x.end_date, "Ongoing");

  const auto& y = m.matters_publishable[1];  // guidance-only block skipped, named one kept
  EXPECT_EQ(y.client_name, "Larkspur Retail");
  EXPECT_EQ(y.description, "");
  EXPECT_FALSE(y.description_rich);
  EXPECT_FALSE(y.cross_border);
  EXPECT_EQ(y.number, "1");
  EXPECT_EQ(y.title, "");
}

// The paragraph with the hyperlink leaves the description, in both its plain and rich forms, and
// the link's target rather than its visible text goes to other_info. The target is found through
// the rId9 relationship passed to doc_of.
TEST(OldReader, PressLinksInADescriptionBecomeOtherInformation) {
  test::MatterRows a;
  a.client = "Client";
  a.summary_cell = "<w:tc>" + para("Narrative text.") +
                   "<w:p><w:r><w:t>See: </w:t></w:r><w:hyperlink r:id=\"rId9\"><w:r><w:t>Article</w:t></w:r>"
                   "</w:hyperlink></w:p></w:tc>";
  std::string body = test::matter_table(a);
  auto doc = doc_of(body,
                    "<Relationship Id=\"rId9\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                    "Target=\"https://news.example/a\" TargetMode=\"External\"/>");
  auto m = read(*doc);
  ASSERT_EQ(m.matters_publishable.size(), 1u);
  EXPECT_EQ(m.matters_publishable[0].description, "Narrative text.");
  EXPECT_EQ(m.matters_publishable[0].other_info, "https://news.example/a");
  ASSERT_TRUE(m.matters_publishable[0].description_rich);
  EXPECT_EQ(m.matters_publishable[0].description_rich->paragraphs.size(), 1u);
}

// Covers the parts of the form outside the matter blocks in one document. Some tables are found by
// the paragraph above them, while the lawyer blocks carry their own heading in the first cell.
TEST(OldReader, FirmDepartmentClientsAndLawyers) {
  std::string body =
      "<w:p><w:r><w:t>Practice area: </w:t></w:r><w:sdt><w:sdtPr><w:showingPlcHdr/><w:dropDownList/></w:sdtPr>"
      "<w:sdtContent><w:r><w:t>Select practice area here</w:t></w:r></w:sdtContent></w:sdt></w:p>" +
      test::textbox_para("If not listed, type in this box: ", {"Shipping"}) +
      test::textbox_para("Country: ", {"Norway"}) + para("Firm Name") + table({{"Fjord Law AS"}}) +
      para("Contact details") + table({{"Name", "Job", "Email", "Phone"}, {"Ida", "BD", "ida@x.example", "1"}}) +
      para("Head(s) of Team") + table({{"Name", "Location"}, {"Ola", "Bergen"}, {"", ""}}) +
      table({{"Number of partners", "7", "", "Other lawyers", "19"}}) +
      para("What sets your practice apart?") + table({{"We recommend that you include examples."}}) +
      para("Initiatives and innovation") + table({{"A new pricing tool."}}) +
      para("Active key clients – publishable clients") +
      table({{"Client", "New?"}, {"Nordic Shipping", "Y"}, {"", ""}, {"Right-click to add more rows", ""}}) +
      para("Active key clients – non-publishable clients") + table({{"Client", "New?"}, {"A bank", "Nie"}}) +
      table({{"Name (English)", "Position", "Change", "Firm", "Date"}, {"Kari", "Partner", "Joined", "Old LLP", "2024"}}) +
      test::lawyer_table("Partner: leading partner 1", {"Ola", "Bergen", "Yes"}, "Top of the market.") +
      para("") + test::lawyer_table("Partner: leading partner 2", {"", "", ""}, "Ignored without a name") +
      para("") + test::lawyer_table("Partner: next generation partner 1", {"Siri", "Oslo", "No"}, "", false) +
      para("") + test::lawyer_table("Associate: leading associate 1", {"Per", "Oslo"}, "Rising.");
  auto doc = doc_of(body);
  auto m = read(*doc);
  EXPECT_EQ(m.firm.name, "Fjord Law AS");
  EXPECT_EQ(m.firm.practice_area, "Shipping");  // the drop-down still shows its placeholder
  EXPECT_EQ(m.firm.jurisdiction, "Norway");
  EXPECT_EQ(m.firm.contact.email, "ida@x.example");
  EXPECT_EQ(m.firm.contact.job, "BD");
  ASSERT_EQ(m.department.heads.size(), 1u);
  EXPECT_EQ(m.department.heads[0].location, "Bergen");
  // This table has no email column, so the field stays empty instead of borrowing from a
  // neighbouring cell.
  EXPECT_EQ(m.department.heads[0].email, "");
  // One row holds two label and answer pairs with an empty cell between them, so the number is
  // looked up beside its own label.
  EXPECT_EQ(m.department.num_partners, "7");
  EXPECT_EQ(m.department.num_other, "19");
  // The answer cell holds only a guidance sentence, which counts as unanswered.
  EXPECT_EQ(m.department.best_known_for, "");
  EXPECT_EQ(m.department.initiatives_innovation, "A new pricing tool.");
  ASSERT_TRUE(m.department.initiatives_innovation_rich);
  // The header, the blank row and the "Right-click" instruction are skipped, leaving one client.
  // The answer in the second column is kept as typed, "Y" here and "Nie" below.
  ASSERT_EQ(m.clients.publishable.size(), 1u);
  EXPECT_EQ(m.clients.publishable[0].new_, "Y");
  ASSERT_EQ(m.clients.confidential.size(), 1u);
  EXPECT_EQ(m.clients.confidential[0].new_, "Nie");
  ASSERT_EQ(m.department.hires_departures.size(), 1u);
  EXPECT_EQ(m.department.hires_departures[0].firm, "Old LLP");
  EXPECT_EQ(m.department.hires_departures[0].date, "2024");

  // The second leading block has supporting text but no name, so it gives no person.
  ASSERT_EQ(m.lawyers.leading_individuals.size(), 1u);
  EXPECT_EQ(m.lawyers.leading_individuals[0].ranked_prev, "Yes");
  EXPECT_EQ(m.lawyers.leading_individuals[0].supporting, "Top of the market.");
  ASSERT_EQ(m.lawyers.next_gen.size(), 1u);
  EXPECT_EQ(m.lawyers.next_gen[0].ranked_prev, "");  // only the leading tier has the column
  EXPECT_EQ(m.lawyers.next_gen[0].supporting, "");
  EXPECT_FALSE(m.lawyers.next_gen[0].supporting_rich);
  ASSERT_EQ(m.lawyers.rising_stars.size(), 1u);
  EXPECT_EQ(m.lawyers.rising_stars[0].location, "Oslo");
}

// Here the control lacks the showingPlcHdr mark, so its text is a real choice and the "Shipping"
// in the box is passed over.
TEST(OldReader, ADropDownWithAValueWinsOverTheTextBox) {
  std::string body =
      "<w:p><w:sdt><w:sdtPr><w:dropDownList><w:listItem w:value=\"Tax\"/></w:dropDownList></w:sdtPr>"
      "<w:sdtContent><w:r><w:t>Tax</w:t></w:r></w:sdtContent></w:sdt></w:p>" +
      test::textbox_para("type in this box", {"Shipping"});
  auto doc = doc_of(body);
  EXPECT_EQ(read(*doc).firm.practice_area, "Tax");
}

// Comparing the whole JSON also catches a stray empty entry in a list, which checks on single
// fields could miss.
TEST(OldReader, AnEmptyDocumentGivesTheBlankModel) {
  auto doc = doc_of(para("Nothing here"));
  EXPECT_EQ(model::to_json(read(*doc)), model::to_json(model::blank_canonical()));
}

}  // namespace
}  // namespace qv::legal500_old
