/*
 * Checks the reader for forms whose answers are located by label paragraphs, table headers and
 * table order. Most tests build a body from paragraphs and tables, save it as a docx and pass it
 * through read_body to get a model. One reads the filled sample and compares its JSON form, and
 * others call person_str and read_firm_meta directly. Much of the checking concerns near misses:
 * wrong shapes, prompts left unanswered and hint rows that must not turn into records.
 */
#include "legal500_flat/flat.h"
#include "legal500_flat/legal500_flat.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::legal500_flat {
namespace {

using test::para;
using test::table;

// Nodes reached through doc->body belong to the document, so the returned pointer has to outlive
// their use.
std::unique_ptr<docx_io::Document> doc_of(const std::string& body, const std::string& rels = "") {
  return std::make_unique<docx_io::Document>(test::make_docx(test::temp_dir(), "f.docx", body, {}, rels));
}

// The document is gone once this returns, so the callers work with the model alone.
model::Model read_body(const std::string& body) {
  auto doc = doc_of(body);
  return read(*doc);
}

TEST(FlatReader, SampleReadsIntoTheExpectedModel) {
  // The path is relative, so the test has to run from the directory that contains samples.
  docx_io::Document doc("samples/legal500_flat_filled.docx");
  auto j = model::to_json(read(doc));
  // Rich values are compared as their paragraph texts.
  auto expected = nlohmann::ordered_json::parse(R"({
    "firm": {"name": "Wolska Brandt Sp.k.", "practice_area": "Banking and finance", "jurisdiction": "Poland",
             "contact": {"name": "Agata Lis", "job": "Marketing Manager",
                         "email": "agata.lis@wolskabrandt.example", "phone": "+48 22 555 0147"}},
    "department": {"name": "Banking & Finance", "num_partners": "6", "num_other": "21",
      "best_known_for": "The only Polish team with a dedicated sustainable-finance desk.\nWe advised on 30 syndicated loans in 2024.",
      "best_known_for_rich": ["The only Polish team with a dedicated sustainable-finance desk.",
                              "We advised on 30 syndicated loans in 2024."],
      "initiatives_innovation": "", "initiatives_innovation_rich": null,
      "rankings_feedback": "We would like the guide to cover restructuring work as well.",
      "rankings_feedback_rich": ["We would like the guide to cover restructuring work as well."],
      "heads": [{"name": "Anna Nowak", "email": "", "phone": "", "location": "Warsaw"},
                {"name": "Piotr Zielinski", "email": "", "phone": "", "location": "Krakow"}],
      "hires_departures": []}
  })");
  // Firm and department are compared whole, so an extra or missing key fails as well as a wrong
  // value.
  EXPECT_EQ(j["firm"], expected["firm"]);
  EXPECT_EQ(j["department"], expected["department"]);
  // Comparing the dumped text also fixes the order of keys and lists.
  EXPECT_EQ(j["clients"].dump(), R"({"publishable":[{"name":"Bank Polesie S.A.","new":"Yes"},)"
                                 R"({"name":"Harbour Line Logistics","new":"No"}],)"
                                 R"("confidential":[{"name":"A regional energy utility","new":"Yes"}]})");
  // Stops the test before index 0 is used on an empty list.
  ASSERT_EQ(j["lawyers"]["leading_individuals"].size(), 1u);
  EXPECT_EQ(j["lawyers"]["leading_individuals"][0]["ranked_prev"], "Yes");
  EXPECT_EQ(j["lawyers"]["leading_individuals"][0]["supporting"],
            "Leads the syndicated lending practice.\nAdvised on the Harbour Line refinancing.");
  EXPECT_EQ(j["lawyers"]["next_gen"][0]["name"], "Marek Dudek");
  EXPECT_EQ(j["lawyers"]["next_gen"][0]["ranked_prev"], "");
  EXPECT_EQ(j["lawyers"]["rising_stars"][0]["location"], "Krakow");

  ASSERT_EQ(j["matters_publishable"].size(), 1u);
  auto m = j["matters_publishable"][0];
  EXPECT_EQ(m["client_name"], "Harbour Line Logistics");
  EXPECT_EQ(m["industry"], "Transport and logistics");
  EXPECT_EQ(m["title"], "");
  EXPECT_EQ(m["number"], "");
  EXPECT_EQ(m["description"], "Advised Harbour Line on the PLN 900m refinancing of its port terminals.");
  // The press address is separated from the description, as in the reader for content controls.
  EXPECT_EQ(m["other_info"], "https://lawweekly.example/deals/2024/harbour-line-refinancing");
  EXPECT_EQ(m["value"], "PLN 900m");
  EXPECT_EQ(m["cross_border"], true);
  EXPECT_EQ(m["jurisdictions"], nlohmann::ordered_json::parse(R"(["Poland", "Germany"])"));
  // The same countries as in the list above, joined with a comma.
  EXPECT_EQ(m["cross_border_text"], "Poland, Germany");
  // The role comes from the name cell, and practice and office are added within the same brackets.
  EXPECT_EQ(m["lead_lawyer"], nlohmann::ordered_json::array({"Anna Nowak (Partner, Banking, Warsaw)"}));
  EXPECT_EQ(m["other_team"], nlohmann::ordered_json::array({"Ewa Kaczmarek (Krakow)"}));
  EXPECT_EQ(m["other_firms"],
            nlohmann::ordered_json::parse(R"(["Halden & Roe LLP – counsel to the lenders", "Beta & Co"])"));
  EXPECT_EQ(m["start_date"], "March 2024");
  EXPECT_EQ(m["end_date"], "November 2024");

  // Without a client name a description is enough; an empty block is dropped.
  ASSERT_EQ(j["matters_confidential"].size(), 1u);
  EXPECT_EQ(j["matters_confidential"][0]["description"], "Refinancing for an energy utility.");
  EXPECT_EQ(j["matters_confidential"][0]["cross_border"], false);
  EXPECT_EQ(j["matters_confidential"][0]["jurisdictions"].size(), 0u);
}

TEST(FlatReader, LabelledTablesNeedTheirExactShape) {
  // The answer must be a table of one cell. With a second row it is not taken for the firm name,
  // and the name stays empty.
  auto two_rows = read_body(para("Firm name") + table({{"Example LLP"}, {"More"}}));
  EXPECT_EQ(two_rows.firm.name, "");
  // A label stands only for the table right after it.
  auto gap = read_body(para("Firm name") + table({{"Other"}}) + table({{"Example LLP"}}));
  EXPECT_EQ(gap.firm.name, "Other");
  // The header matches a contact table in its labels, but this layout of a header row with values
  // below is not accepted as the contact.
  auto contact = read_body(table({{"Name", "Job title", "E-mail", "Phone"}, {"A", "B", "C", "D"}}));
  EXPECT_EQ(contact.firm.contact.name, "");
  // The last row is the form's own editing hint, so only one head is left.
  auto heads = read_body(table({{"Name", "Location"}, {"Anna Nowak", "Warsaw"}, {"Right-click to insert row", ""}}));
  ASSERT_EQ(heads.department.heads.size(), 1u);
  EXPECT_EQ(heads.department.heads[0].location, "Warsaw");
}

TEST(FlatReader, PartnerCountsAndClientListsByOrder) {
  // Labels and answers alternate within one row: the count of partners is the second cell, that of
  // other lawyers the fourth.
  auto one = read_body(table({{"Number of partners", "12", "Number of other lawyers", ""}}));
  EXPECT_EQ(one.department.num_partners, "12");
  EXPECT_EQ(one.department.num_other, "");
  // The headers are identical, so order alone decides: the first list is publishable, the second
  // confidential, and the third with client "C" is ignored. The hint row adds no client, and
  // "maybe" gives an empty answer.
  auto m = read_body(table({{"Active key clients", "New?"}, {"A", "y"}, {"Click here to add", ""}}) + para("") +
                     table({{"Active key clients", "New?"}, {"B", "maybe"}}) + para("") +
                     table({{"Active key clients", "New?"}, {"C", "n"}}));
  ASSERT_EQ(m.clients.publishable.size(), 1u);
  EXPECT_EQ(m.clients.publishable[0].new_, "Yes");
  ASSERT_EQ(m.clients.confidential.size(), 1u);
  EXPECT_EQ(m.clients.confidential[0].name, "B");
  EXPECT_EQ(m.clients.confidential[0].new_, "");
}

TEST(FlatReader, PersonEntries) {
  // Arguments run name, office, practice, but the result puts the practice before the office.
  struct Case {
    const char *name, *office, *practice, *out;
  } cases[] = {
      {"Jan Kowalski (Partner).", "London", "Tax", "Jan Kowalski (Partner, Tax, London)"},
      {"Jan Kowalski;", "", "", "Jan Kowalski"},
      {"Jan Kowalski", "Warsaw", "", "Jan Kowalski (Warsaw)"},
  };
  // For the first case the closing full stop is dropped, the brackets are opened up and "Tax" and
  // "London" join "Partner". The second loses its semicolon and gains no empty brackets.
  for (auto& c : cases) EXPECT_EQ(person_str(c.name, c.office, c.practice), c.out) << c.name;
}

TEST(FlatReader, MatterJurisdictionsStopAtTheNextLabel) {
  // One table holds the whole matter, and its label rows divide it. Rows after "Jurisdictions" are
  // countries until "Lead partner" starts the next part; the column header and the closing prompt
  // must not become people.
  auto m = read_body(table({{"Publishable matter"},
                            {"Name of client", "Industry"},
                            {"Client", ""},
                            {"Jurisdictions"},
                            {"France"},
                            {"N/A"},
                            {"Germany"},
                            {"Lead partner"},
                            {"Name", "Office", "Practice area"},
                            {"Ann Lee", "", ""},
                            {"Enter text here."}}));
  ASSERT_EQ(m.matters_publishable.size(), 1u);
  const auto& x = m.matters_publishable[0];
  // "N/A" is skipped without ending the list, so "Germany" after it is still read.
  EXPECT_EQ(x.jurisdictions, (std::vector<std::string>{"France", "Germany"}));
  // The table has no cross-border question; the flag follows from the countries listed.
  EXPECT_TRUE(x.cross_border);
  EXPECT_EQ(x.cross_border_text, "France, Germany");
  EXPECT_EQ(x.lead_lawyer, (std::vector<std::string>{"Ann Lee"}));
}

TEST(FlatReader, PracticePointerSkipsUnansweredBoxes) {
  // The first pointer leads to an unanswered prompt and is passed over. The second is a real
  // answer and splits into country and area at the hyphen. The later "Tax" must not replace it.
  auto m = read_body(para("Practice area \u25ba Type in this box") +
                     para("If your practice area is not listed, type in this box \u25ba Poland - Banking and finance") +
                     para("Practice area \u25ba Tax"));
  EXPECT_EQ(m.firm.jurisdiction, "Poland");
  EXPECT_EQ(m.firm.practice_area, "Banking and finance");

  // A country that is already known is kept, while the practice area is still filled from the
  // pointer without its "Poland" prefix.
  model::Model preset;
  preset.firm.jurisdiction = "Norway";
  auto doc = doc_of(para("Practice \u25ba Poland - Tax"));
  // Fills the model it is given instead of returning one, which is why earlier values can take
  // precedence.
  read_firm_meta(doc->body, preset);
  EXPECT_EQ(preset.firm.jurisdiction, "Norway");
  EXPECT_EQ(preset.firm.practice_area, "Tax");
}

}  // namespace
}  // namespace qv::legal500_flat
