/*
 * Builds small forms in memory from content controls, passes them to read and compares the
 * returned model field by field. The helpers in test::l500 supply the pieces: single controls, a
 * dropdown, row sections for tables, and whole matter items described by a MatterFixture. The
 * reader finds answers by control tag, so a form here holds just the controls its case needs.
 * Simple fields come first, then tables, matters and lawyers, where the checks also settle which
 * items become records and in what order.
 */
#include "forms.h"

#include "legal500/grammar.h"
#include "legal500/legal500.h"
#include "support/support.h"

#include <gtest/gtest.h>

namespace qv::legal500 {
namespace {

using test::para;
using namespace test::l500;

// Tag of the firm name control, present in the forms below except the one in the first test.
const char* kFirm = "input_firm_name";

TEST(Legal500Read, WithoutTheFirmNameControlTheOtherControlsAreStillRead) {
  // A reader that treated a missing firm name as a foreign document and stopped there would return
  // an empty model and fail both checks.
  auto doc = open(ctrl("input_team_name", "Banking") + ctrl("input_country", "Norway"));
  auto m = read(*doc);
  EXPECT_EQ(m.department.name, "Banking");
  EXPECT_EQ(m.firm.jurisdiction, "Norway");
}

// A control that lost its placeholder flag still shows the form's wording: that is no answer.
TEST(Legal500Read, TheFormsOwnWordingIsNeverAnAnswer) {
  // Calls test::sdt directly, so the controls carry no placeholder flag and the reader has to
  // recognise the prompts by their text alone.
  auto unflagged = [](const std::string& tag, const std::string& text) { return test::sdt(tag, text); };
  // The third value is a field caption rather than a prompt. The last has outer spaces and other
  // letter case, so the comparison must trim and ignore case.
  auto doc = open(unflagged(kFirm, "Click or tap here to enter text.") +
                  unflagged("dropdown_practice_area", "Choose an item.") +
                  unflagged("input_team_name", "Department / team name") +
                  unflagged("input_num_partners", " click OR tap here to enter text. "));
  auto m = read(*doc);
  EXPECT_EQ(m.firm.name, "");
  EXPECT_EQ(m.firm.practice_area, "");
  EXPECT_EQ(m.department.name, "");
  EXPECT_EQ(m.department.num_partners, "");
}

TEST(Legal500Read, PracticeAreaFromTheBoxOrTheList) {
  struct Case {
    std::string shown, typed, want;
  };
  // The separator is a hyphen in one item and an en dash in another; both must be cut.
  const std::vector<std::string> list = {"United Kingdom - Banking and finance", "Norway \u2013 Shipping", "Tax"};
  const Case cases[] = {
      {"United Kingdom - Banking and finance", "", "Banking and finance"},
      {"Norway \u2013 Shipping", "", "Shipping"},
      {"Tax", "", "Tax"},
      {"United Kingdom - Banking and finance", "Fund finance", "Fund finance"},
      {"", "", ""},
  };
  // With nothing chosen and nothing typed the practice area is an empty string. The streamed pair
  // names the failing case.
  for (const auto& c : cases) {
    auto doc = open(ctrl(kFirm, "Firm") + dropdown("dropdown_practice_area", list, c.shown) +
                    ctrl("input_practice_area", c.typed));
    EXPECT_EQ(read(*doc).firm.practice_area, c.want) << c.shown << " / " << c.typed;
  }
}

// Cells map to fields by position, so the order of values within a row matters as much as their
// text.
TEST(Legal500Read, TableSections) {
  // The contact section gets two items although the model holds a single contact, and the client
  // rows spell the "new" answer in several ways.
  auto doc = open(ctrl(kFirm, "Harrowgate") +
                  row_section("table_contact_details", {{"Priya Oduya", "BD Manager", "p@x.example", "+44 1"},
                                                        {"Second", "", "", ""}}) +
                  row_section("table_heads", {{"Mara Voss", "London"}, {"", "Click or tap here to enter text."},
                                              {"Tobias Reinholt"}}) +
                  row_section("table_significant_arrivals", {{"Celine Adebayo", "Partner", "Joined", "Brackwell", "2026"}}) +
                  row_section("table_publishable_clients", {{"Bank of Leith", "y"}, {"Northmoor", "New"}, {"Ardent", "n"},
                                                            {"Brightwater", "Kessler Partners"}}) +
                  row_section("table_non_publishable_clients", {{"A fund", "Tak"}}));
  auto m = read(*doc);
  // The first item fills the contact; the item named "Second" must not replace it.
  EXPECT_EQ(m.firm.contact.name, "Priya Oduya");
  EXPECT_EQ(m.firm.contact.phone, "+44 1");
  ASSERT_EQ(m.department.heads.size(), 2u);  // the empty item and the hidden spacer are not records
  EXPECT_EQ(m.department.heads[0].location, "London");
  EXPECT_EQ(m.department.heads[1].location, "");  // a row with fewer cells than keys
  // Unset rather than empty: these rows hold a name and a location, so there is no cell an email
  // could come from.
  EXPECT_FALSE(m.department.heads[0].email.has_value());
  ASSERT_EQ(m.department.hires_departures.size(), 1u);
  // The form's columns run name, position, joined or left, firm, date. A shift by one column would
  // put "Joined" here.
  EXPECT_EQ(m.department.hires_departures[0].position, "Partner");
  EXPECT_EQ(m.department.hires_departures[0].firm, "Brackwell");
  EXPECT_EQ(m.department.hires_departures[0].date, "2026");
  // A client is kept even when its second cell is no yes or no. "y" and "New" become "Yes", "n"
  // becomes "No", and "Kessler Partners" gives an empty answer.
  ASSERT_EQ(m.clients.publishable.size(), 4u);
  EXPECT_EQ(m.clients.publishable[0].new_, "Yes");
  EXPECT_EQ(m.clients.publishable[1].new_, "Yes");
  EXPECT_EQ(m.clients.publishable[2].new_, "No");
  EXPECT_EQ(m.clients.publishable[3].new_, "");
  ASSERT_EQ(m.clients.confidential.size(), 1u);
  // The Polish "Tak" counts as yes too.
  EXPECT_EQ(m.clients.confidential[0].new_, "Yes");
}

TEST(Legal500Read, AnEmptyContactItemLeavesTheDefaultContact) {
  // The section has an item, but its four cells are blank, so there is no record to take a contact
  // from.
  auto doc = open(ctrl(kFirm, "F") + row_section("table_contact_details", {{"", "", "", ""}}));
  auto m = read(*doc);
  EXPECT_EQ(m.firm.contact.name, "");
  EXPECT_EQ(m.firm.contact.email, "");
}

TEST(Legal500Read, MatterItems) {
  MatterFixture full;
  // The heading is the source of both number and title: "4" stands before the colon, the title
  // after it.
  full.header = "Publishable matter 4: Sale of the port business";
  full.client = "Bank of Leith";
  full.industry = "Ports";
  full.value = "£10m";
  full.start = "2025";
  full.end = "2026";
  full.cross = true;
  // "N/A" stays in the jurisdictions list but is left out of cross_border_text, which becomes just
  // "France".
  full.juris = {{"France"}, {"N/A"}};
  // Cells run name, office, practice, while the text form puts the practice first: "Mara Voss
  // (Banking, Zurich)".
  full.lead = {{"Mara Voss", "Zurich", "Banking"}};
  // A person without office and practice gets no brackets, and the blank second row adds no entry.
  full.team = {{"Hugo Brandt", "", ""}, {"", "", ""}};
  full.firms = {{"Halden & Roe LLP", "counsel", "Brightwater Holdings"}, {"n/a", "", ""}};
  // An industry alone does not make a matter, so this item is the one missing from the result.
  MatterFixture industry_only;
  industry_only.header = "Publishable matter 2";
  industry_only.industry = "Shipping";
  // A title in the heading is enough to keep a matter, even without a number or a client.
  MatterFixture title_only;
  title_only.header = "Publishable matter: Only a title";
  MatterFixture no_firms;
  no_firms.header = "Publishable matter";
  no_firms.client = "Northmoor";
  no_firms.juris = {{"France, Germany"}};
  no_firms.firms = {{"N/A", "", ""}};

  auto doc = open(ctrl(kFirm, "F") + section("matters", {matter(KIND_PUBLISHABLE, full), matter(KIND_PUBLISHABLE, industry_only),
                                                           matter(KIND_PUBLISHABLE, title_only),
                                                           matter(KIND_PUBLISHABLE, no_firms)}));
  auto m = read(*doc);
  // Four items went in and three come out; the order of the rest is kept, so index 1 is the
  // title-only matter.
  ASSERT_EQ(m.matters_publishable.size(), 3u);
  EXPECT_TRUE(m.matters_confidential.empty());

  const auto& a = m.matters_publishable[0];
  EXPECT_EQ(a.number, "4");
  EXPECT_EQ(a.title, "Sale of the port business");
  EXPECT_EQ(a.client_name, "Bank of Leith");
  EXPECT_EQ(a.industry, "Ports");
  EXPECT_EQ(a.value, "£10m");
  EXPECT_EQ(a.start_date, "2025");
  EXPECT_EQ(a.end_date, "2026");
  EXPECT_TRUE(a.cross_border);
  EXPECT_EQ(a.jurisdictions, (std::vector<std::string>{"France", "N/A"}));
  EXPECT_EQ(a.cross_border_text, "France");
  EXPECT_EQ(a.lead_lawyer, (std::vector<std::string>{"Mara Voss (Banking, Zurich)"}));
  EXPECT_EQ(a.other_team, (std::vector<std::string>{"Hugo Brandt"}));
  EXPECT_EQ(a.other_firms, (std::vector<std::string>{"Halden & Roe LLP \u2013 counsel to Brightwater Holdings"}));
  EXPECT_EQ(a.description, "");  // placeholder
  // Without a description the rich form is unset, not an empty list of paragraphs.
  EXPECT_FALSE(a.description_rich.has_value());

  const auto& b = m.matters_publishable[1];
  EXPECT_EQ(b.title, "Only a title");
  EXPECT_EQ(b.number, "");
  EXPECT_FALSE(b.cross_border);

  const auto& c = m.matters_publishable[2];
  EXPECT_EQ(c.number, "");
  EXPECT_EQ(c.title, "");
  EXPECT_EQ(c.jurisdictions, (std::vector<std::string>{"France, Germany"}));  // rows are not split at commas
  EXPECT_TRUE(c.other_firms.empty());
}

TEST(Legal500Read, DescriptionLosesItsLinkOnlyParagraph) {
  MatterFixture s;
  s.client = "Bank of Leith";
  // The last paragraph holds nothing but a hyperlink. Its r:id must equal the Id of the
  // relationship passed to open below, or the address cannot be found.
  s.description_xml = para("Advised the lenders.") + para("") + para("Second paragraph.") +
                      "<w:p><w:hyperlink r:id=\"rIdL1\"><w:r><w:t>Lending Weekly</w:t></w:r></w:hyperlink></w:p>";
  auto doc = open(ctrl(kFirm, "F") + section("m", {matter(KIND_PUBLISHABLE, s)}),
                  "<Relationship Id=\"rIdL1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                  "Target=\"https://press.example.com/a\" TargetMode=\"External\"/>");
  auto m = read(*doc);
  ASSERT_EQ(m.matters_publishable.size(), 1u);
  const auto& d = m.matters_publishable[0];
  // The empty paragraph between the two texts survives as a blank line, and it counts among the
  // three rich paragraphs. The link paragraph is gone from both forms.
  EXPECT_EQ(d.description, "Advised the lenders.\n\nSecond paragraph.");
  ASSERT_TRUE(model::has_rich(d.description_rich));
  EXPECT_EQ(d.description_rich->paragraphs.size(), 3u);
  // The link's target is kept, not its visible text. It arrives as plain text in other_info, while
  // other_info_links stays empty.
  EXPECT_EQ(d.other_info, "https://press.example.com/a");
  EXPECT_TRUE(d.other_info_links.empty());
}

TEST(Legal500Read, LawyerSlotsAndRepeatingItems) {
  auto li = [](const std::string& rest) { return "input_leading_individual_" + rest; };
  // Slots 1 and 2 are fixed controls; further people come from repeating items whose tags end in
  // "_repeatable".
  auto doc = open(
      ctrl(kFirm, "F") + ctrl(li("1_name"), "Mara Voss") + ctrl(li("1_location"), "London") +
      ctrl(li("1_ranked_in_previous"), "Yes") + rich_ctrl(li("1_supporting_info"), para("Leads the team.")) +
      ctrl(li("2_name"), "Tobias Reinholt") +
      // The first candidate wins even when empty.
      ctrl("leading_individual_2_location") + ctrl(li("2_location"), "Leeds") +
      section("more", {item(ctrl(li("3_name_repeatable"), "Celine Adebayo") +
                            ctrl(li("3_location_repeatable"), "Paris")),
                       item(ctrl(li("3_name_repeatable")) + ctrl(li("3_supporting_info_repeatable"), "orphan"))}) +
      // A fixed slot with supporting text but no name is not a person.
      ctrl("input_next_gen_partner_1_name") + ctrl("input_next_gen_partner_1_supporting_info", "orphan") +
      section("ng", {item(ctrl("input_next_gen_partner_2_name_repeatable", "Hugo Brandt"))}) +
      ctrl("rising_star_1_name", "Lena Okafor") + ctrl("rising_star_1_location", "London"));
  auto m = read(*doc);
  const auto& lead = m.lawyers.leading_individuals;
  // Two fixed slots plus one repeating item. The second item has supporting text but no name, so
  // it is dropped.
  ASSERT_EQ(lead.size(), 3u);
  EXPECT_EQ(lead[0].name, "Mara Voss");
  EXPECT_EQ(lead[0].ranked_prev, "Yes");
  EXPECT_EQ(lead[0].supporting, "Leads the team.");
  ASSERT_TRUE(model::has_rich(lead[0].supporting_rich));
  // An empty control under the other tag spelling hides "Leeds": the reader does not go on to the
  // next candidate once a control exists.
  EXPECT_EQ(lead[1].location, "");
  EXPECT_FALSE(lead[1].supporting_rich.has_value());
  EXPECT_EQ(lead[2].name, "Celine Adebayo");
  EXPECT_EQ(lead[2].location, "Paris");
  // The nameless fixed slot leaves no gap, so the person from the repeating item comes first.
  ASSERT_EQ(m.lawyers.next_gen.size(), 1u);
  EXPECT_EQ(m.lawyers.next_gen[0].name, "Hugo Brandt");
  ASSERT_EQ(m.lawyers.rising_stars.size(), 1u);
  EXPECT_EQ(m.lawyers.rising_stars[0].location, "London");
  EXPECT_EQ(m.lawyers.rising_stars[0].ranked_prev, "");
}

}  // namespace
}  // namespace qv::legal500
