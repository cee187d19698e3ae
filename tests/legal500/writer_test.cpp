/*
 * Opens a small form, fills a blank canonical model, writes it into the form and then inspects the
 * changed document tree in memory. The form mostly starts with template text or old rows, because
 * much of what is checked concerns what the writer leaves alone, overwrites, clones or removes.
 * Messages for the user come back through a report list that write appends to. The writer also
 * relies on shared docx_io settings for font and colour, and two tests check that these are back
 * to their defaults afterwards.
 */
#include "forms.h"

#include "docx_io/element.h"
#include "docx_io/repsec.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500/legal500.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::legal500 {
namespace {

using docx_io::Node;
using test::para;
using namespace test::l500;

// Searches from the document root, so it suits tags that occur once. For tags repeated by cloned
// items the tests search inside one item instead. An untouched placeholder reads as an empty
// string.
std::string sdt_text(const docx_io::Document& doc, const std::string& tag) {
  return docx_io::get_sdt_text(docx_io::find_sdt_by_tag(doc.root, tag));
}

// Needs the section's own tag; the matter and extra lawyer sections are found through the tag of a
// control inside them. The hidden spacer row is not among the items returned.
std::vector<Node> items_of(Node root, const std::string& tag) {
  return docx_io::repsec_items(docx_io::find_repsec_by_tag(root, tag));
}

// Reads the first row only. The item must contain a w:tr, since front() on an empty list is
// undefined.
std::vector<std::string> row_texts(Node item) {
  std::vector<std::string> out;
  auto rows = docx_io::iter(item, "w:tr");
  for (auto c : docx_io::row_cells(rows.front())) out.push_back(docx_io::cell_text(c));
  return out;
}

// write appends to the list it is given, so a fresh one per call keeps messages of different
// writes apart.
std::vector<std::string> write_into(docx_io::Document& doc, const model::Model& m) {
  std::vector<std::string> report;
  write(doc, m, report);
  return report;
}

TEST(Legal500Write, PracticeAreaGoesToTheListOrTheFreeTextBox) {
  // area and country go into the model; shown and typed are the texts expected in the list control
  // and in the free-text box.
  struct Case {
    std::string area, country, shown, typed;
    bool reported;
  };
  // One item uses an en dash and lower case, and "Shipping" stands twice, so a match must cope
  // with both and with duplicates.
  const std::vector<std::string> list = {"United Kingdom - Banking and finance", "united kingdom \u2013 tax",
                                         "Shipping", "Shipping"};
  const Case cases[] = {
      {"Banking and finance", "United Kingdom", "United Kingdom - Banking and finance", "", false},
      {"Tax", "United Kingdom", "united kingdom \u2013 tax", "", false},  // en dash, other letter case
      {"shipping", "Norway", "Shipping", "", false},                       // the area alone
      {"Aviation", "Norway", "", "Aviation", true},
      {"", "Norway", "", "", false},
  };
  for (const auto& c : cases) {
    auto doc = open(ctrl("input_firm_name") + dropdown("dropdown_practice_area", list, "") + ctrl("input_practice_area"));
    auto m = model::blank_canonical();
    m.firm.practice_area = c.area;
    m.firm.jurisdiction = c.country;
    auto report = write_into(*doc, m);
    // The control shows the list's own spelling, not the model's: "shipping" in the model appears
    // as "Shipping".
    EXPECT_EQ(sdt_text(*doc, "dropdown_practice_area"), c.shown) << c.area;
    EXPECT_EQ(sdt_text(*doc, "input_practice_area"), c.typed) << c.area;
    EXPECT_EQ(report.empty(), !c.reported) << c.area;
  }
  // This form has neither list nor box. The comparison covers the whole report, so it fixes the
  // exact message and that there is just one.
  auto doc = open(ctrl("input_firm_name"));
  auto m = model::blank_canonical();
  m.firm.practice_area = "Aviation";
  m.firm.jurisdiction = "Norway";
  // Reported even without a free-text box.
  EXPECT_EQ(write_into(*doc, m),
            (std::vector<std::string>{"Practice area \u201CNorway - Aviation\u201D does not match the Legal 500 list "
                                      "\u2014 written to the free-text box; pick an item from the list manually."}));
}

TEST(Legal500Write, TableSectionsHoldExactlyOneItemPerRecord) {
  // Five template items against two hires, so this section has to shrink.
  std::vector<std::vector<std::string>> five;
  for (auto n : {"1", "2", "3", "4", "5"}) five.push_back({std::string("n") + n, "p", "c", "f", "d"});
  // The heads section starts with one item for three people and has to grow. The contact and
  // confidential client sections get no record at all.
  auto doc = open(ctrl("input_firm_name") + row_section("table_heads", {{"Name", "Location"}}) +
                  row_section("table_significant_arrivals", five) +
                  row_section("table_contact_details", {{"n", "j", "e", "p"}}) +
                  row_section("table_publishable_clients", {{"client", "new?"}}) +
                  row_section("table_non_publishable_clients", {{"client", "new?"}}));
  auto m = model::blank_canonical();
  // The fields run name, email, phone, location. Email and phone stay unset, and the table has no
  // column for them.
  for (auto n : {"Mara Voss", "Tobias Reinholt", "Ines Marlow"}) m.department.heads.push_back({n, {}, {}, "London"});
  // Here the fields run name, joined or left, firm, position, date, which is not the order of the
  // form's columns. The writer has to place them by meaning.
  m.department.hires_departures.push_back({"Celine Adebayo", "Joined", "Brackwell", "Partner", "2026"});
  // An empty string and an unset value are tried side by side; both must leave the template cell
  // as it is.
  m.department.hires_departures.push_back({"Owen Prater", "Left", "", std::nullopt, std::nullopt});
  m.clients.publishable = {{"Bank of Leith", "Yes"}, {"Ardent", ""}};
  write_into(*doc, m);

  auto heads = items_of(doc->root, "table_heads");
  ASSERT_EQ(heads.size(), 3u);
  // The last clone is checked because a writer that copied a filled item without replacing its
  // text would repeat an earlier person here.
  EXPECT_EQ(row_texts(heads[2]), (std::vector<std::string>{"Ines Marlow", "London"}));
  auto hires = items_of(doc->root, "table_significant_arrivals");
  ASSERT_EQ(hires.size(), 2u);
  EXPECT_EQ(row_texts(hires[0]), (std::vector<std::string>{"Celine Adebayo", "Partner", "Joined", "Brackwell", "2026"}));
  // Empty values leave the template's cells.
  EXPECT_EQ(row_texts(hires[1]), (std::vector<std::string>{"Owen Prater", "p", "Left", "f", "d"}));
  auto contact = items_of(doc->root, "table_contact_details");
  ASSERT_EQ(contact.size(), 1u);
  // A blank contact leaves the template row untouched.
  EXPECT_EQ(row_texts(contact[0]), (std::vector<std::string>{"n", "j", "e", "p"}));
  auto clients = items_of(doc->root, "table_publishable_clients");
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_EQ(row_texts(clients[0]), (std::vector<std::string>{"Bank of Leith", "Yes"}));
  // An unanswered "new" is not written as "No"; the cell keeps its template text.
  EXPECT_EQ(row_texts(clients[1]), (std::vector<std::string>{"Ardent", "new?"}));
  // With no confidential clients the section keeps its single item instead of becoming empty.
  EXPECT_EQ(items_of(doc->root, "table_non_publishable_clients").size(), 1u);
  // The spacer row stays last.
  auto content = docx_io::sdt_content(docx_io::find_repsec_by_tag(doc->root, "table_heads"));
  EXPECT_TRUE(docx_io::is_hidden_row_item(content.last_child()));
}

TEST(Legal500Write, SimpleAndRichFieldsWithTheForcedFont) {
  // Two of the controls hold text beforehand, to tell "nothing to write" apart from "write an
  // empty value".
  auto doc = open(ctrl("input_firm_name") + ctrl("input_country") + ctrl("input_team_name", "Old team") +
                  ctrl("input_num_partners") + ctrl("input_practice_differentiator") +
                  ctrl("input_initiatives_innovation", "Keep me") + ctrl("input_rankings_feedback"));
  auto m = model::blank_canonical();
  m.firm.name = "Harrowgate Lisle LLP";
  m.department.num_partners = "14";
  m.department.best_known_for = "plain text";
  // The paragraphs are node handles that own nothing. The copy into holder is needed because the
  // result of make_paragraph is a temporary that ends with the statement.
  model::RichText rich;
  rich.paragraphs.push_back(rich.holder->append_copy(docx_io::make_paragraph("Rich text", true).node()));
  m.department.rankings_feedback_rich = rich;
  // Plain and rich values are both set with the same text, so the text check below cannot tell
  // which was written.
  m.department.rankings_feedback = "Rich text";
  write_into(*doc, m);

  EXPECT_EQ(sdt_text(*doc, "input_firm_name"), "Harrowgate Lisle LLP");
  EXPECT_EQ(sdt_text(*doc, "input_country"), "");               // nothing to write: placeholder stays
  EXPECT_EQ(sdt_text(*doc, "input_team_name"), "Old team");     // never cleared
  EXPECT_EQ(sdt_text(*doc, "input_initiatives_innovation"), "Keep me");
  EXPECT_EQ(sdt_text(*doc, "input_practice_differentiator"), "plain text");
  auto feedback = docx_io::find_sdt_by_tag(doc->root, "input_rankings_feedback");
  EXPECT_EQ(docx_io::get_sdt_text(feedback), "Rich text");
  // The bold mark exists only in the rich value, so finding it once shows that the rich version
  // was chosen.
  EXPECT_TRUE(docx_io::iter(feedback, "w:b").size() == 1);
  // The font is set on the written text itself, not left to the template's style.
  auto fonts = docx_io::iter(docx_io::find_sdt_by_tag(doc->root, "input_firm_name"), "w:rFonts");
  ASSERT_FALSE(fonts.empty());
  EXPECT_STREQ(fonts.front().attribute("w:ascii").value(), "Calibri");
  // The font applies during the write only. If it stayed active, later text built through docx_io
  // would take it as well.
  EXPECT_FALSE(docx_io::settings().active_font.has_value());
}

TEST(Legal500Write, ClientTablesTakeNoColourFromTheSource) {
  // The same client name goes into a client table and into a matter, so one write shows both
  // colour behaviours.
  auto doc = open(ctrl("input_firm_name") + row_section("table_publishable_clients", {{"", ""}}) +
                  section("pub", {matter(KIND_PUBLISHABLE, MatterFixture{})}));
  auto m = model::blank_canonical();
  m.clients.publishable = {{"Bank of Leith", "Yes"}};
  auto rec = model::blank_matter();
  rec.client_name = "Bank of Leith";
  m.matters_publishable = {rec};
  {
    // The map links a text to the colour it had in the source. The scope has to be alive during
    // the write and ends before the checks.
    docx_io::ColorMapScope colours(docx_io::ColorMap{{"Bank of Leith", "C00000"}});
    write_into(*doc, m);
  }
  auto client_cell = docx_io::find_repsec_by_tag(doc->root, "table_publishable_clients");
  // Searches the whole section, so a colour on any cell of the table would fail.
  EXPECT_TRUE(docx_io::iter(client_cell, "w:color").empty());
  auto matter_client = docx_io::find_sdt_by_tag(doc->root, matter_tags(KIND_PUBLISHABLE).name);
  auto colours = docx_io::iter(matter_client, "w:color");
  // The matter's client name does take the colour, which shows the map was active and the table
  // was skipped deliberately.
  ASSERT_EQ(colours.size(), 1u);
  EXPECT_STREQ(colours.front().attribute("w:val").value(), "C00000");
  // The colour ban used for the tables has to be lifted again, or the matters would lose their
  // colours too.
  EXPECT_FALSE(docx_io::settings().no_color);
}

// A client name is content enough for the writer to number the heading; a blank_matter without one
// is treated as empty.
model::Matter make_matter(const std::string& client) {
  auto m = model::blank_matter();
  m.client_name = client;
  return m;
}

// Page breaks in the item's first block: pageBreakBefore elements plus page-type w:br.
size_t breaks_at_start(Node item) {
  auto content = docx_io::sdt_content(item);
  for (auto c = content.first_child(); c; c = c.next_sibling()) {
    // Text and comment nodes between blocks are passed over, so the first element decides.
    if (c.type() != pugi::node_element) continue;
    size_t n = docx_io::iter(c, "w:pageBreakBefore").size();
    // A w:br without a type is a line break. value() then gives an empty string and the comparison
    // adds 0.
    for (auto br : docx_io::iter(c, "w:br")) n += std::string_view(br.attribute("w:type").value()) == "page";
    // A break counts only if the first block is a paragraph. An item that starts with its table
    // gives 0, even if a cell contains a break.
    return docx_io::is(c, "w:p") ? n : 0;
  }
  return 0;
}
// Exactly one, so a doubled break, which could leave an empty page, fails as well.
bool has_break(Node item) { return breaks_at_start(item) == 1; }

std::string header_of(Node item) { return docx_io::cell_text(matter_header_cell(item)); }

TEST(Legal500Write, MattersGrowWithPageBreaksInsideTheItems) {
  MatterFixture blank;
  MatterFixture conf;
  conf.header = "Non-publishable matter 1";
  auto doc = open(ctrl("input_firm_name") + section("pub", {matter(KIND_PUBLISHABLE, blank)}) +
                  section("conf", {matter(KIND_CONFIDENTIAL, conf)}));
  auto m = model::blank_canonical();
  // Three matters for one template item: two items have to be cloned.
  m.matters_publishable = {make_matter("Bank of Leith"), make_matter("Northmoor"), make_matter("Ardent")};
  m.matters_publishable[0].title = "Refinancing";
  // A number in the model wins over the position, so the third heading says 7. The second matter
  // has none and is numbered 2 by its place.
  m.matters_publishable[2].number = "7";
  m.matters_confidential = {make_matter("A fund")};
  write_into(*doc, m);

  auto t = matter_tags(KIND_PUBLISHABLE);
  // The section is found through the client name control inside it, as its own tag plays no part
  // here.
  auto section_node = docx_io::find_repsec_by_inner_tag(doc->root, t.name);
  auto items = docx_io::repsec_items(section_node);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(header_of(items[0]), "Publishable matter 1: Refinancing");
  EXPECT_EQ(header_of(items[1]), "Publishable matter 2");
  EXPECT_EQ(header_of(items[2]), "Publishable matter 7");
  EXPECT_EQ(docx_io::get_sdt_text(docx_io::find_sdt_by_tag(items[1], t.name)), "Northmoor");
  // The first publishable matter starts without a break; each later item carries its own at its
  // start.
  EXPECT_FALSE(has_break(items[0]));
  EXPECT_TRUE(has_break(items[1]));
  EXPECT_TRUE(has_break(items[2]));
  // Nothing but items stands in the section.
  for (auto c = docx_io::sdt_content(section_node).first_child(); c; c = c.next_sibling())
    EXPECT_TRUE(docx_io::is(c, "w:sdt"));

  auto conf_items = docx_io::repsec_items(
      docx_io::find_repsec_by_inner_tag(doc->root, matter_tags(KIND_CONFIDENTIAL).name));
  ASSERT_EQ(conf_items.size(), 1u);
  // Although first in its section, this matter follows the publishable ones and therefore needs a
  // break.
  EXPECT_TRUE(has_break(conf_items[0]));
  EXPECT_EQ(header_of(conf_items[0]), "Non-publishable matter 1");

  auto ids = control_ids(*doc);
  // Cloned items bring copies of their controls. A clone that kept its source's ids would make the
  // set smaller than the list.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(Legal500Write, EmptyMatterBlocksGainNoHeadingAndAnExistingBreakIsKept) {
  MatterFixture first;
  MatterFixture broken;
  broken.header = "Publishable matter";
  // The break sits in a run, not in a pageBreakBefore property, and the writer has to recognise
  // this form too.
  broken.lead_paragraph = "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  MatterFixture other;
  other.header = "Publishable matter";
  // Four items meet three matters, the third of them blank.
  auto doc = open(ctrl("input_firm_name") + section("pub", {matter(KIND_PUBLISHABLE, first),
                                                             matter(KIND_PUBLISHABLE, broken),
                                                             matter(KIND_PUBLISHABLE, other),
                                                             matter(KIND_PUBLISHABLE, other)}));
  auto m = model::blank_canonical();
  m.matters_publishable = {make_matter("Bank of Leith"), make_matter("Northmoor"), model::blank_matter()};
  write_into(*doc, m);
  auto items = docx_io::repsec_items(docx_io::find_repsec_by_inner_tag(doc->root, matter_tags(KIND_PUBLISHABLE).name));
  // Surplus matter items stay in the form, unlike surplus table rows, which are removed.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(header_of(items[1]), "Publishable matter 2");
  // Still one break: the one already there serves, and none is added.
  EXPECT_EQ(breaks_at_start(items[1]), 1u);
  EXPECT_EQ(header_of(items[2]), "Publishable matter");  // a matter without content
  EXPECT_EQ(header_of(items[3]), "Publishable matter");  // no matter at all
  EXPECT_EQ(breaks_at_start(items[3]), 0u);
}

TEST(Legal500Write, NestedSectionsOfAMatter) {
  struct Case {
    std::string cross_text;
    std::vector<std::string> juris;
    std::string want;
  };
  const Case cases[] = {
      {"Yes \u2013 France, Germany", {}, "France, Germany"},
      {"Yes", {"France", "Germany"}, "France, Germany"},
      {"", {}, "N/A"},
  };
  for (const auto& c : cases) {
    MatterFixture fixture;
    // Old rows fill the nested sections so that leftovers would show.
    fixture.juris = {{"old 1"}, {"old 2"}};
    fixture.lead = {{"x", "y", "z"}};
    fixture.team = {{"", "", ""}};
    fixture.firms = {{"a", "b", "c"}, {"d", "e", "f"}};
    auto doc = open(ctrl("input_firm_name") + section("pub", {matter(KIND_PUBLISHABLE, fixture)}));
    auto m = model::blank_canonical();
    auto matter_rec = make_matter("Bank of Leith");
    matter_rec.cross_border_text = c.cross_text;
    matter_rec.jurisdictions = c.juris;
    matter_rec.cross_border = true;
    // The brackets are read from the end: Zurich is the office and Banking the practice, while
    // "Partner" has no column and is left out. The empty entry makes no row.
    matter_rec.other_team = {"Mara Voss (Partner, Banking, Zurich)", "", "Hugo Brandt"};
    m.matters_publishable = {matter_rec};
    write_into(*doc, m);

    auto t = matter_tags(KIND_PUBLISHABLE);
    auto juris = items_of(doc->root, t.juris);
    // Two old rows become one, since the countries are written as a single joined text.
    ASSERT_EQ(juris.size(), 1u);
    EXPECT_EQ(row_texts(juris[0]), (std::vector<std::string>{c.want}));
    auto lead = items_of(doc->root, t.lead);
    ASSERT_EQ(lead.size(), 1u);
    // No lead lawyer is given, so one row remains with its cells cleared. The template text of
    // top-level tables is kept in the same situation.
    EXPECT_EQ(row_texts(lead[0]), (std::vector<std::string>{"", "", ""}));
    auto team = items_of(doc->root, t.team);
    ASSERT_EQ(team.size(), 2u);
    EXPECT_EQ(row_texts(team[0]), (std::vector<std::string>{"Mara Voss", "Zurich", "Banking"}));
    EXPECT_EQ(row_texts(team[1]), (std::vector<std::string>{"Hugo Brandt", "", ""}));
    auto firms = items_of(doc->root, t.firms);
    ASSERT_EQ(firms.size(), 1u);
    // An empty list of other firms is stated as "N/A" in the first cell, and the other two are
    // cleared.
    EXPECT_EQ(row_texts(firms[0]), (std::vector<std::string>{"N/A", "", ""}));
    // Compared as an optional, so a control that is not a readable checkbox does not pass for
    // unticked.
    EXPECT_EQ(docx_io::get_checkbox(docx_io::find_sdt_by_tag(doc->root, t.cross)), std::optional<bool>(true));
  }
}

TEST(Legal500Write, PressLinksAreClickableWithOneLabel) {
  // The second pass adds prose that already brings its own label.
  for (bool prose : {false, true}) {
    MatterFixture fixture;
    auto doc = open(ctrl("input_firm_name") + section("pub", {matter(KIND_PUBLISHABLE, fixture)}));
    auto m = model::blank_canonical();
    auto rec = make_matter("Bank of Leith");
    rec.description = "Advised the lenders.";
    // A link without a name shows its address as text.
    rec.other_info_links = {{"Lending Weekly", "https://press.example.com/a"}, {"", "https://press.example.com/b"}};
    if (prose) rec.other_info = "Additional information: see the press.";
    m.matters_publishable = {rec};
    write_into(*doc, m);

    auto desc = docx_io::find_sdt_by_tag(doc->root, matter_tags(KIND_PUBLISHABLE).description);
    EXPECT_FALSE(docx_io::is_placeholder_shown(desc));
    // Takes direct children only, so the count covers paragraphs of the description body itself.
    auto paras = docx_io::children(docx_io::content_body(docx_io::sdt_content(desc)), "w:p");
    ASSERT_EQ(paras.size(), 3u) << prose;
    EXPECT_EQ(docx_io::text_of(paras[0]), "Advised the lenders.");
    // The label goes before the first link only, and is left out when the prose already has it.
    EXPECT_EQ(docx_io::text_of(paras[1]), prose ? "Lending Weekly" : "Additional information: Lending Weekly");
    EXPECT_EQ(docx_io::text_of(paras[2]), "https://press.example.com/b");
    // The text checks above would pass for plain text too; a w:hyperlink with a relationship id is
    // what makes it open.
    for (int i : {1, 2}) {
      auto link = paras[i].child("w:hyperlink");
      ASSERT_TRUE(link);
      EXPECT_NE(std::string(link.attribute("r:id").value()), "");
    }
  }
}

TEST(Legal500Write, LinksIntoAnEmptyDescriptionReplaceItsPlaceholder) {
  auto doc = open(ctrl("input_firm_name") + section("pub", {matter(KIND_PUBLISHABLE, MatterFixture{})}));
  auto m = model::blank_canonical();
  auto rec = make_matter("Bank of Leith");
  rec.other_info_links = {{"Lending Weekly", "https://press.example.com/a"}};
  m.matters_publishable = {rec};
  write_into(*doc, m);
  auto desc = docx_io::find_sdt_by_tag(doc->root, matter_tags(KIND_PUBLISHABLE).description);
  EXPECT_FALSE(docx_io::is_placeholder_shown(desc));
  // The whole text is compared, so neither the prompt nor an empty paragraph may stand before the
  // links.
  EXPECT_EQ(docx_io::get_sdt_text(desc), "Additional information: Lending Weekly");
}

TEST(Legal500Write, LawyersFillFixedSlotsThenRepeatingItems) {
  auto li = [](const std::string& rest) { return "input_leading_individual_" + rest; };
  // Two fixed slots and one repeating item for the leading individuals; one fixed slot and one
  // repeating item for next generation partners.
  auto doc = open(ctrl("input_firm_name") + ctrl(li("1_name")) + ctrl(li("1_location"), "Template town") +
                  ctrl(li("1_supporting_info")) + ctrl(li("2_name")) + ctrl(li("2_location")) +
                  section("more", {item(ctrl(li("3_name_repeatable")) + ctrl(li("3_location_repeatable")))}) +
                  ctrl("input_next_gen_partner_1_name") +
                  section("ng", {item(ctrl("input_next_gen_partner_2_name_repeatable"))}));
  auto m = model::blank_canonical();
  for (auto n : {"Mara Voss", "Tobias Reinholt", "Celine Adebayo", "Elias Grant Jr."}) {
    model::Person p;
    p.name = n;
    // The conversion to std::string is needed because n is a char pointer, and == on two pointers
    // would compare addresses. The empty location tests that "Template town" is kept.
    p.location = std::string(n) == "Mara Voss" ? "" : "Leeds";
    m.lawyers.leading_individuals.push_back(p);
  }
  model::RichText rich;
  rich.paragraphs.push_back(rich.holder->append_copy(docx_io::make_paragraph("Leads the team.").node()));
  m.lawyers.leading_individuals[0].supporting_rich = rich;
  model::Person ng;
  ng.name = "Hugo Brandt";
  m.lawyers.next_gen.push_back(ng);
  write_into(*doc, m);

  EXPECT_EQ(sdt_text(*doc, li("1_name")), "Mara Voss");
  EXPECT_EQ(sdt_text(*doc, li("1_location")), "Template town");
  EXPECT_EQ(sdt_text(*doc, li("1_supporting_info")), "Leads the team.");
  EXPECT_EQ(sdt_text(*doc, li("2_name")), "Tobias Reinholt");
  EXPECT_EQ(sdt_text(*doc, li("2_location")), "Leeds");
  auto more = docx_io::repsec_items(docx_io::find_repsec_by_inner_tag(doc->root, LEADING_INNER));
  // Four people less two fixed slots leaves two, so the single repeating item is cloned once.
  ASSERT_EQ(more.size(), 2u);
  // Both items carry the same tag, so the search starts at the second item; from the root it could
  // meet the first.
  EXPECT_EQ(docx_io::get_sdt_text(docx_io::find_sdt_by_tag(more[1], li("3_name_repeatable"))), "Elias Grant Jr.");
  EXPECT_EQ(sdt_text(*doc, "input_next_gen_partner_1_name"), "Hugo Brandt");
  // One person fits the fixed slot, so nothing may spill over into the repeating item.
  EXPECT_EQ(sdt_text(*doc, "input_next_gen_partner_2_name_repeatable"), "");
}

}  // namespace
}  // namespace qv::legal500
