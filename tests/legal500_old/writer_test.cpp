/*
 * Checks the steps that put a model into an older form, mostly one function at a time on small
 * documents. The pattern is to grow or copy the template's rows and blocks, fill them, and trim
 * blank rows that are left over while keeping rows that hold text. Values with no place in the
 * template are not dropped silently: they end in the misses counts or as lines in the report.
 * Results are checked by cell position through column(), or by reading the document back.
 */
#include "fixture.h"
#include "docx_io/text.h"
#include "legal500/grammar.h"
#include "legal500_old/deps.h"
#include "legal500_old/legal500_old.h"
#include "legal500_old/locate.h"
#include "legal500_old/reader.h"
#include "legal500_old/writer.h"

#include <gtest/gtest.h>

namespace qv::legal500_old {
namespace {

using test::doc_of;
using test::para;
using test::table;

std::vector<std::string> column(Node t, size_t c) {
  std::vector<std::string> out;
  for (Node r : rows(t)) {
    auto cs = cells(r);
    out.push_back(c < cs.size() ? docx_io::cell_text(cs[c]) : "<none>");
  }
  return out;
}

using Col = std::vector<std::string>;

// In "grows", A takes the blank row while B and C get new rows above the instruction. In "trims",
// A takes the first of four blanks and the other three go. With no items, one of two blanks stays
// so that the table keeps a row to fill in. A row with text, such as "Old", is neither overwritten
// nor removed.
TEST(OldWriter, FillRowsGrowsBeforeTheInstructionRowAndTrimsSpareBlanks) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> rows;  // after the header row
    std::vector<std::vector<std::string>> items;
    Col expect;  // column 0, header included
  } cases[] = {
      {"grows", {{"", ""}, {"Right-click to add more rows", ""}}, {{"A", "1"}, {"B", "2"}, {"C", "3"}},
       {"Name", "A", "B", "C", "Right-click to add more rows"}},
      {"trims", {{"", ""}, {"", ""}, {"", ""}, {"", ""}}, {{"A", "1"}}, {"Name", "A"}},
      {"keeps one blank", {{"", ""}, {"", ""}}, {}, {"Name", ""}},
      {"keeps rows with text", {{"", ""}, {"Old", ""}, {"", ""}}, {{"A", "1"}}, {"Name", "A", "Old"}},
  };
  for (auto& c : cases) {
    std::vector<std::vector<std::string>> all = {{"Name", "Location"}};
    all.insert(all.end(), c.rows.begin(), c.rows.end());
    auto doc = doc_of(table(all));
    Node t = all_tables(*doc)[0];
    // The 1 is the index of the first data row, just below the header added above.
    fill_rows(t, c.items, 1);
    EXPECT_EQ(column(t, 0), c.expect) << c.name;
  }
  // An instruction row alone is never written.
  auto doc = doc_of(table({{"Name"}, {"Right-click to add more rows"}}));
  fill_rows(all_tables(*doc)[0], {{"A"}}, 1);
  EXPECT_EQ(column(all_tables(*doc)[0], 0), (Col{"Name", "Right-click to add more rows"}));
}

TEST(OldWriter, PracticeAreaGoesToTheDropDownTheTextBoxOrTheReport) {
  // The list entry has spaces around it and different capitals from the value written below. The
  // match ignores both, and the control receives the list's own spelling without the spaces.
  const std::string dropdown =
      "<w:p><w:sdt><w:sdtPr><w:showingPlcHdr/><w:dropDownList><w:listItem w:value=\"\"/>"
      "<w:listItem w:value=\" Banking and Finance \"/></w:dropDownList></w:sdtPr><w:sdtContent><w:r>"
      "<w:t>Select practice area here</w:t></w:r></w:sdtContent></w:sdt></w:p>";
  const std::string box = test::textbox_para("or type in this box: ", {"", "old"});
  {
    auto doc = doc_of(dropdown + box);
    std::vector<std::string> report;
    write_practice(*doc, "banking and finance", report);
    Node sdt = docx_io::iter_sdts(doc->root)[0];
    // The placeholder mark must be cleared along with setting the text; otherwise the reader would
    // treat the control as unanswered.
    EXPECT_FALSE(docx_io::is_placeholder_shown(sdt));
    EXPECT_EQ(docx_io::get_sdt_text(sdt), "Banking and Finance");
    EXPECT_TRUE(report.empty());
  }
  {
    auto doc = doc_of(dropdown + box);
    std::vector<std::string> report;
    write_practice(*doc, "Shipping", report);
    // "Shipping" is not in the list, so it goes to the text box. It replaces the whole content,
    // both the empty paragraph and "old".
    EXPECT_EQ(get_textbox(para_with(*doc, "type in this box")), "Shipping");
    EXPECT_TRUE(report.empty());
  }
  {
    auto doc = doc_of(dropdown);
    std::vector<std::string> report;
    // With neither a matching entry nor a text box, the value is reported for the user to place by
    // hand.
    write_practice(*doc, "Shipping", report);
    EXPECT_EQ(report, (std::vector<std::string>{
                          "Practice area \u201cShipping\u201d could not be placed automatically \u2014 set it "
                          "manually."}));
  }
}

model::Person person(const std::string& name, const std::string& supporting = "") {
  model::Person p;
  p.name = name;
  p.location = "London";
  p.supporting = supporting;
  return p;
}

// Three leading partners meet two blocks, so the last block is copied and its heading becomes
// number 3. One associate meets two blocks, and the spare one stays in the form. The next
// generation tier has no block to fill or copy, so its two people are counted in the report.
TEST(OldWriter, LawyersFillBlocksThenCopiesWithRenumberedHeadings) {
  auto doc = doc_of(para("Leading partners") +
                    test::lawyer_table("Partner: leading partner 1", {"", "", ""}, "") + para("") +
                    test::lawyer_table("Partner: leading partner 2", {"", "", ""}, "") + para("") +
                    test::lawyer_table("Associate: leading associate 1", {"", ""}, "") + para("") +
                    test::lawyer_table("Associate: leading associate 2", {"", ""}, ""));
  std::vector<model::Person> leading = {person("A"), person("B"), person("C", "Third")};
  leading[0].ranked_prev = "Yes";
  leading[2].ranked = "N";  // the user's answer stands in when ranked_prev is empty
  std::vector<std::string> report;
  // The true argument turns on the ranked column, which belongs to the leading tier; the other two
  // calls pass false.
  write_lawyers(*doc, "Partner: leading", leading, true, report);
  write_lawyers(*doc, "Associate:", {person("D")}, false, report);
  write_lawyers(*doc, "Partner: next generation", {person("E"), person("F")}, false, report);

  auto blocks = tables_starting(*doc, "Partner: leading");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(first_cell_text(blocks[2]), "Partner: leading partner 3");
  // Within a block, row 2 holds the answers and row 4 the supporting text, as lawyer_table lays
  // them out.
  EXPECT_EQ(column(blocks[2], 0)[2], "C");
  EXPECT_EQ(column(blocks[2], 0)[4], "Third");
  EXPECT_EQ(column(blocks[0], 2)[2], "Yes");
  EXPECT_EQ(column(blocks[2], 2)[2], "N");
  // The copy stands right after its original, kept apart by a paragraph.
  EXPECT_TRUE(docx_io::is(blocks[1].next_sibling(), "w:p"));
  EXPECT_EQ(blocks[1].next_sibling().next_sibling(), blocks[2]);

  auto assoc = tables_starting(*doc, "Associate:");
  ASSERT_EQ(assoc.size(), 2u);
  EXPECT_EQ(column(assoc[1], 0)[2], "");  // spare block stays blank

  EXPECT_EQ(report, (std::vector<std::string>{
                        "\u26a0 2 lawyer(s) for \u201cPartner: next generation\u201d could not be placed \u2014 "
                        "this template has no matching lawyer block. Add them by hand."}));

  auto back = read_lawyers(*doc, TableHeads(*doc), "Partner: leading", true);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].ranked_prev, "N");
}

// The heading passed in decides the result, not the text now in the cell. The first call has no
// number at its end and changes nothing; in the second, "12 " is replaced with its trailing space
// and the cell gets 13.
TEST(OldWriter, RenumberOnlyChangesATrailingNumber) {
  auto doc = doc_of(table({{"Partner: leading partner"}}) + table({{"X"}}));
  Node t = all_tables(*doc)[0];
  renumber_lawyer_header(t, "Partner: leading partner", 3);
  EXPECT_EQ(first_cell_text(t), "Partner: leading partner");
  renumber_lawyer_header(t, "Partner: leading partner 12 ", 13);
  EXPECT_EQ(first_cell_text(t), "Partner: leading partner 13");
}

model::Matter matter(const std::string& client) {
  model::Matter m;
  m.client_name = client;
  return m;
}

// Three publishable matters share one block, so two copies are made. The form has no deal value
// row, which lets the same run check how lost values are reported.
TEST(OldWriter, MattersAreCopiedBlankAndSeparatedByPageBreaks) {
  test::MatterRows pub;
  pub.with_value = false;
  test::MatterRows conf;
  conf.header = "Non-publishable matter";
  auto doc = doc_of(para("Work") + test::matter_table(pub) + para("") + test::matter_table(conf));
  std::vector<model::Matter> ms = {matter("One"), matter("Two"), matter("Three")};
  ms[0].title = "Sale of the port business";
  ms[0].value = "GBP 1m";
  ms[2].value = "GBP 3m";
  // A matter's own number wins over its position. The next one still counts by position, so the
  // headers run 1, 7, 3 and not 1, 7, 8.
  ms[1].number = "7";
  model::Matter empty;  // no title, no content: header stays as it is
  std::vector<std::string> report;
  write_matters(*doc, "Publishable matter", ms, report);
  // The final true asks for a page break before the first block of this kind as well, to part it
  // from the publishable ones. The call above leaves it out, so its first block has no break.
  write_matters(*doc, "Non-publishable matter", {empty}, report, true);

  auto blocks = tables_starting(*doc, "Publishable matter");
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(first_cell_text(blocks[0]), "Publishable matter 1: Sale of the port business");
  EXPECT_EQ(first_cell_text(blocks[1]), "Publishable matter 7");
  EXPECT_EQ(first_cell_text(blocks[2]), "Publishable matter 3");
  // Looks for a page break in the paragraph's first run. Wrapping the attribute value in
  // std::string makes == compare the text and not two pointers.
  auto is_break = [](Node p) {
    return docx_io::is(p, "w:p") && std::string(p.child("w:r").child("w:br").attribute("w:type").value()) == "page";
  };
  EXPECT_FALSE(is_break(blocks[0].previous_sibling()));
  EXPECT_TRUE(is_break(blocks[1].previous_sibling()));
  EXPECT_TRUE(is_break(blocks[2].previous_sibling()));
  auto conf_blocks = tables_starting(*doc, "Non-publishable matter");
  ASSERT_EQ(conf_blocks.size(), 1u);
  EXPECT_TRUE(is_break(conf_blocks[0].previous_sibling()));
  EXPECT_EQ(first_cell_text(conf_blocks[0]), "Non-publishable matter");

  // Copies were taken before writing: the third block does not carry the first's client.
  auto back = read_matters(*doc, TableHeads(*doc), "Publishable matter");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[2].client_name, "Three");
  EXPECT_EQ(back[1].number, "7");

  // Matters One and Three have a value, so a single line gives the count 2 instead of one line for
  // each matter.
  EXPECT_EQ(report, (std::vector<std::string>{
                        "\u26a0 \u201cDeal value\u201d: 2 publishable matter(s) had this in the source, but the "
                        "target template has no matching field \u2014 it was NOT transferred. Check the template "
                        "wording or add the field."}));
}

// Fills one block completely and follows how the rows move. Sections grow and shrink as they are
// filled, so the label rows are looked up again with mrow instead of being counted from the top.
TEST(OldWriter, OneMatterFillsEveryField) {
  test::MatterRows rows;
  rows.juris = {"", "", ""};
  rows.team = {{"Old", "Row", "Kept"}, {"", "", ""}};
  auto doc = doc_of(test::matter_table(rows));
  model::Matter m = matter("Brightwater");
  m.industry = "Ports";
  m.description = "Advised on the sale.";
  m.value = "GBP 40m";
  m.cross_border = true;
  m.jurisdictions = {"France", "Germany"};
  // This text takes the first jurisdiction row in place of the list above it, so "France" and
  // "Germany" do not get rows of their own.
  m.cross_border_text = "Yes \u2013 France, Germany";
  // The bracketed parts are read from the end: the last is the office and the one before it the
  // practice area. "Partner" therefore lands in no column, and "(London)" alone is an office.
  m.lead_lawyer = {"Mara Voss (Partner, Banking, Zurich)", "Ann Lee (London)", "Tom Roe"};
  m.other_firms = {"Halden & Roe LLP, counsel to Brightwater Holdings"};
  m.start_date = "May 2024";
  // With no end date set, the status fills the "End date" cell.
  m.status = "Ongoing";
  m.other_info_links = {{"Deal of the year", "https://news.example/1"}, {"", "https://news.example/2"}};
  Misses misses;
  Node t = all_tables(*doc)[0];
  // The "4" is the number to use when the matter has none of its own.
  fill_one_matter(*doc, t, m, misses, "4");
  EXPECT_TRUE(misses.empty());

  EXPECT_EQ(first_cell_text(t), "Publishable matter 4");
  EXPECT_EQ(docx_io::cell_text(cell(t, mrow(t, "crossborder"), 0)), "Was it cross-border?   Yes");
  int j = mrow(t, "jurisdiction");
  EXPECT_EQ(docx_io::cell_text(cell(t, j + 1, 0)), "Yes \u2013 France, Germany");
  // Of three blank rows one takes the text and two go, so the next label follows at j + 2.
  EXPECT_EQ(mrow(t, "lead"), j + 2);  // blank jurisdiction rows removed
  // From a section label, +1 is the column names and +2 the first entry. Three lead partners fill
  // h + 2 to h + 4, which puts the team label at h + 5.
  int h = mrow(t, "lead");
  EXPECT_EQ(column(t, 0)[h + 2], "Mara Voss");
  EXPECT_EQ(column(t, 1)[h + 2], "Zurich");
  EXPECT_EQ(column(t, 2)[h + 2], "Banking");
  EXPECT_EQ(column(t, 1)[h + 3], "London");
  EXPECT_EQ(column(t, 0)[h + 4], "Tom Roe");
  EXPECT_EQ(mrow(t, "team"), h + 5);
  int tm = mrow(t, "team");
  EXPECT_EQ(column(t, 0)[tm + 2], "Old");  // no team members: the row with text stays, the blank goes
  EXPECT_EQ(mrow(t, "firms"), tm + 3);
  int f = mrow(t, "firms");
  EXPECT_EQ(column(t, 0)[f + 2], "Halden & Roe LLP");
  EXPECT_EQ(column(t, 1)[f + 2], "counsel");
  EXPECT_EQ(column(t, 2)[f + 2], "Brightwater Holdings");
  int d = mrow(t, "dates");
  EXPECT_EQ(column(t, 1)[d + 1], "Ongoing");

  Node desc = cell(t, mrow(t, "summary") + 1, 0);
  auto ps = docx_io::children(desc, "w:p");
  // The description is followed by a heading and one paragraph per link. A link without a title
  // shows its address as its text.
  ASSERT_EQ(ps.size(), 4u);
  EXPECT_EQ(docx_io::para_text_with_breaks(ps[1]), "Additional information:");
  EXPECT_EQ(docx_io::para_text_with_breaks(ps[2]), "Deal of the year");
  EXPECT_EQ(docx_io::para_text_with_breaks(ps[3]), "https://news.example/2");
  EXPECT_TRUE(ps[3].child("w:hyperlink").attribute("r:id"));
}

// An item holds the citation, the link text and the address. If the link text occurs in the
// citation, just that part becomes the link and the wording stays whole. If it does not, the link
// comes first, then two spaces and the citation.
TEST(OldWriter, PressItemsKeepTheirCitationAroundTheLink) {
  auto doc = doc_of(table({{""}}));
  Node tc = cell(all_tables(*doc)[0], 0, 0);
  append_press_to_cell(*doc, tc,
                       {{"Deal of the year, Law Weekly, 3 May 2024", "Deal of the year", "https://a.example"},
                        {"Law Weekly, 3 May", "Elsewhere", "https://b.example"}});
  auto ps = docx_io::children(tc, "w:p");
  ASSERT_EQ(ps.size(), 4u);
  EXPECT_EQ(docx_io::para_text_with_breaks(ps[2]), "Deal of the year, Law Weekly, 3 May 2024");
  EXPECT_EQ(docx_io::text_of(ps[2].child("w:hyperlink")), "Deal of the year");
  EXPECT_EQ(docx_io::para_text_with_breaks(ps[3]), "Elsewhere  Law Weekly, 3 May");
  std::string rid = ps[2].child("w:hyperlink").attribute("r:id").value();
  // A hyperlink holds only an id; the address lives in the main part's relationships, so the id
  // must be found there too.
  EXPECT_NE(doc->part(docx_io::MAIN_RELS)->find("Id=\"" + rid + "\""), std::string::npos);
}

// Only values that are present and find no label are counted. The client has its label and answer
// row, and the status is counted under the shared label "Start/End date".
TEST(OldWriter, MissedFieldsAreCountedPerLabel) {
  // A block with only a header and a client label: everything else is missing.
  auto doc = doc_of(table({{"Publishable matter"}, {"Name of client"}, {""}}));
  model::Matter m = matter("C");
  m.description = "D";
  m.lead_lawyer = {"A"};
  m.status = "Ongoing";
  m.jurisdictions = {""};  // an empty entry is nothing to miss
  Misses misses;
  fill_one_matter(*doc, all_tables(*doc)[0], m, misses, "1");
  EXPECT_EQ(misses, (Misses{{"Matter summary", 1}, {"Lead partner", 1}, {"Start/End date", 1}}));
}

// The result tells whether the items found a place. A label in the last row has nothing below it
// to fill, so one item gives false, while an empty list loses nothing and gives true.
TEST(OldWriter, ASectionLabelInTheLastRowCountsItsItemsAsMissed) {
  auto doc = doc_of(table({{"Publishable matter"}, {"Lead partner"}}));
  EXPECT_FALSE(fill_section(all_tables(*doc)[0], "lead", {"Ann Lee"}, legal500::split_person));
  EXPECT_TRUE(fill_section(all_tables(*doc)[0], "lead", {}, legal500::split_person));
}

// The new row must go in before "Start date", which already belongs to the next section, and it
// needs three cells for the practice area to reach column 2.
TEST(OldWriter, ASectionWithoutDataRowsGrowsFromItsColumnNames) {
  auto doc = doc_of(table({{"Publishable matter"}, {"Lead partner"}, {"Name", "Office", "Practice area"},
                           {"Start date", "End date"}}));
  Node t = all_tables(*doc)[0];
  EXPECT_TRUE(fill_section(t, "lead", {"Ann Lee (Tax, London)"}, legal500::split_person));
  EXPECT_EQ(column(t, 0), (Col{"Publishable matter", "Lead partner", "Name", "Ann Lee", "Start date"}));
  EXPECT_EQ(column(t, 2)[3], "Tax");
}

TEST(OldWriter, MatterCoverageChecksTheFirstBlockOfAKind) {
  test::MatterRows rows;
  auto full = doc_of(test::matter_table(rows));
  EXPECT_TRUE(matter_coverage(*full).second.empty());
  // The nine labels are the two found and seven missing ones listed for the partial form below.
  EXPECT_EQ(matter_coverage(*full).first.size(), 9u);

  auto partial = doc_of(table({{"Non-publishable matter"}, {"Name of client"}, {""}, {"Deal value", ""}}));
  auto [found, missing] = matter_coverage(*partial);
  EXPECT_EQ(found, (std::vector<std::string>{"Name of client", "Deal value"}));
  EXPECT_EQ(missing, (std::vector<std::string>{"Matter summary", "Cross-border", "Jurisdictions involved",
                                               "Lead partner", "Other key team members", "Other firms advising",
                                               "Start/End date"}));
  auto none = doc_of(para("No blocks"));
  EXPECT_TRUE(matter_coverage(*none).first.empty());
  // Without a matter block both lists are empty, so an empty missing list alone does not show that
  // the form can take matters.
  EXPECT_TRUE(matter_coverage(*none).second.empty());
}

// The contact takes the first blank row, the second blank goes and "Keep" stays. The rest of the
// model is empty, so the tables this form lacks cause no report lines.
TEST(OldWriter, ContactSpareRowsGoUnlessTheyHoldText) {
  auto doc = doc_of(para("Contact details") +
                    table({{"Name", "Job", "Email", "Phone"}, {"", "", "", ""}, {"", "", "", ""}, {"Keep", "", "", ""}}));
  model::Model m;
  m.firm.contact = {"Ida", "BD", "ida@x.example", "1"};
  std::vector<std::string> report;
  write(*doc, m, report);
  EXPECT_EQ(column(all_tables(*doc)[0], 0), (Col{"Name", "Ida", "Keep"}));
  EXPECT_TRUE(report.empty());
}

}  // namespace
}  // namespace qv::legal500_old
