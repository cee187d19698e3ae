/*
 * Builds small Word XML fragments from strings, runs the docx_io text functions over them, and
 * compares the text, links and nodes that come back. Short string helpers wrap literal text in
 * runs, paragraphs and one-cell tables, and Fragment gives access to the resulting tree. Reading
 * tests compare returned values, while writing tests change the tree and then inspect both its
 * nodes and the text read back from it. Several tests keep editing one fragment through node
 * handles taken earlier, so the order of calls inside them matters. Font and colour settings come
 * from scope objects that live as long as the enclosing test or block.
 */
#include "docx_io/format.h"
#include "docx_io/text.h"
#include "fragment.h"

#include <gtest/gtest.h>

using namespace qv::docx_io;
using qv::test::Fragment;

namespace {

// Two targets are web links and one is a mail link, because the expected results treat them
// differently. The cases also use rId99, which is deliberately absent here.
const Rels kRels = {{"rId5", "https://example.com/a"}, {"rId6", "mailto:x@example.com"}, {"rId7", "https://b.org"}};

// These helpers paste their argument in unescaped, so callers can nest markup but must pass text
// that is already valid XML.
std::string r(const std::string& inner) { return "<w:r>" + inner + "</w:r>"; }
std::string t(const std::string& s) { return "<w:t xml:space=\"preserve\">" + s + "</w:t>"; }
std::string p(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
// Serves both as a whole table around a cell under test and as a table nested inside another cell.
std::string tc(const std::string& inner) { return "<w:tbl><w:tr><w:tc>" + inner + "</w:tc></w:tr></w:tbl>"; }

// Keeps one entry per w:t in document order, empty ones included, so a test can see how text is
// divided between runs. The joined result of cell_text would hide that.
std::vector<std::string> texts(Node n) {
  std::vector<std::string> out;
  for (Node x : iter(n, "w:t")) out.push_back(x.text().get());
  return out;
}

}  // namespace

// with_rels chooses between kRels and an empty map, and that changes more than links: a tracked
// insertion is read with the empty map ("keep+new") but skipped with kRels ("a").
struct CellTextCase {
  const char* name;
  std::string cell;
  bool with_rels;
  bool keep_urls;
  std::string expected;
};

TEST(CellText, Cases) {
  // In the first case the paragraphs hold a no-break space and a blank before "one", nothing, and
  // "two" with a trailing blank. One newline per paragraph boundary and trimming at the outer ends
  // give "one\n\ntwo", so the empty paragraph survives as a blank line.
  const CellTextCase cases[] = {
      {"paragraphs joined, ends trimmed, inner blank kept",
       p(r(t("\u00a0 one"))) + p("") + p(r(t("two ")) ), false, true, "one\n\ntwo"},
      {"breaks, carriage returns and tabs", p(r(t("a") + "<w:br/>" + t("b") + "<w:cr/>" + t("c") + "<w:tab/>" + t("d"))),
       false, true, "a\nb\nc\td"},
      {"deleted text left out, inserted text kept",
       p(r(t("keep")) + "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins>" + r(t("+new")) + "</w:ins>"),
       false, true, "keep+new"},
      {"tab stops in paragraph properties are not tabs",
       p("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>" + r(t("x"))), false, true, "x"},
      {"nested table flattened in order", p(r(t("a"))) + tc(p(r(t("b")))) + p(r(t("c"))), false, true, "a\nb\nc"},
      {"paragraph-level control read in place",
       p(r(t("a"))) + "<w:sdt><w:sdtContent>" + p(r(t("inside"))) + "</w:sdtContent></w:sdt>" + p(r(t("c"))), false,
       true, "a\ninside\nc"},
      {"paragraph-level control read with links too",
       "<w:sdt><w:sdtContent>" + p(r(t("inside"))) + "</w:sdtContent></w:sdt>", true, true, "inside"},
      {"inline control read with links", p(r(t("a ")) + "<w:sdt><w:sdtContent>" + r(t("b")) + "</w:sdtContent></w:sdt>"),
       true, true, "a b"},
      {"link reads display and URL", p(r(t("See ")) + "<w:hyperlink r:id=\"rId5\">" + r(t("site")) + "</w:hyperlink>"),
       true, true, "See site (https://example.com/a)"},
      {"URL already in display text", p("<w:hyperlink r:id=\"rId5\">" + r(t("at https://example.com/a")) + "</w:hyperlink>"),
       true, true, "at https://example.com/a"},
      {"link without display text", p("<w:hyperlink r:id=\"rId7\"/>"), true, true, "https://b.org"},
      {"mail link reads its display only", p("<w:hyperlink r:id=\"rId6\">" + r(t("mail")) + "</w:hyperlink>"), true, true,
       "mail"},
      {"URLs off", p("<w:hyperlink r:id=\"rId5\">" + r(t("site")) + "</w:hyperlink>"), true, false, "site"},
      {"unknown id", p("<w:hyperlink r:id=\"rId99\">" + r(t("site")) + "</w:hyperlink>"), true, true, "site"},
      {"link mode skips tracked insertions", p(r(t("a")) + "<w:ins>" + r(t("b")) + "</w:ins>"), true, true, "a"},
  };
  // Each case gets its own fragment. All cases share one assertion, so the case name is printed to
  // tell which one failed.
  for (const auto& c : cases) {
    Fragment f("<w:tbl><w:tr><w:tc>" + c.cell + "</w:tc></w:tr></w:tbl>");
    // The nested-table case contains two cells; the first in document order is the outer one,
    // which holds all the text.
    Node cell = f.first("w:tc");
    EXPECT_EQ(cell_text(cell, c.with_rels ? kRels : Rels{}, c.keep_urls), c.expected) << c.name;
  }
  // A null node reads as empty text. This call also covers the default values of the other two
  // parameters.
  EXPECT_EQ(cell_text(Node()), "");
}

// Takes a list of paragraphs instead of a cell. The break inside the second paragraph and the
// boundary between the two both become newlines, and the blanks before "a" and after "c" are
// dropped.
TEST(CellText, ParagraphsText) {
  Fragment f(p(r(t(" a"))) + p(r(t("b") + "<w:br/>" + t("c "))));
  EXPECT_EQ(paragraphs_text(iter(f.body, "w:p")), "a\nb\nc");
  EXPECT_EQ(paragraphs_text({}), "");
}

// Covers hyperlink elements, simple fields and complex fields spread over runs. Eight links go in
// and four come out: the mail link, both bookmark links and the repeated URL are left out.
TEST(CellLinks, AllThreeFormsCleanedAndInOrder) {
  Fragment f(p("<w:hyperlink r:id=\"rId7\">" + r(t(" B ")) + "</w:hyperlink>"
               "<w:hyperlink r:id=\"rId6\">" + r(t("mail")) + "</w:hyperlink>"
               "<w:hyperlink w:anchor=\"bm\">" + r(t("inside")) + "</w:hyperlink>") +
             p("<w:fldSimple w:instr=\" hyperlink  &quot;https://simple.net&quot; \\o tip\">" + r(t("Simple")) +
               "</w:fldSimple>") +
             // complex field whose instruction Word split over two runs
             p(r("<w:fldChar w:fldCharType=\"begin\"/>") + r("<w:instrText> HYPERLINK </w:instrText>") +
               r("<w:instrText>\"https://complex.io\"</w:instrText>") + r("<w:fldChar w:fldCharType=\"separate\"/>") +
               r(t("Com")) + r(t("plex")) + r("<w:fldChar w:fldCharType=\"end\"/>")) +
             // full instruction in one run; a repeat of an earlier URL; a bookmark field
             p(r("<w:fldChar w:fldCharType=\"begin\"/>") + r("<w:instrText>HYPERLINK \"https://b.org\"</w:instrText>") +
               r("<w:fldChar w:fldCharType=\"separate\"/>") + r(t("again")) + r("<w:fldChar w:fldCharType=\"end\"/>") +
               r("<w:fldChar w:fldCharType=\"begin\"/>") +
               r("<w:instrText>HYPERLINK \\l \"bm\"</w:instrText>") + r("<w:fldChar w:fldCharType=\"separate\"/>") +
               r(t("local")) + r("<w:fldChar w:fldCharType=\"end\"/>")) +
             p(r("<w:fldChar w:fldCharType=\"begin\"/>") +
               r("<w:instrText>HYPERLINK \"https://empty-display.eu\"</w:instrText>") +
               r("<w:fldChar w:fldCharType=\"end\"/>")));
  // The blanks around "B" are trimmed, the runs "Com" and "plex" are joined, and the lower-case
  // instruction with extra blanks still counts. The field that has no separate mark shows its URL
  // as display text.
  auto links = cell_links(f.body, kRels);
  std::vector<Link> want = {{"B", "https://b.org"},
                            {"Simple", "https://simple.net"},
                            {"Complex", "https://complex.io"},
                            {"https://empty-display.eu", "https://empty-display.eu"}};
  // Vector equality checks the order as well, which must follow the document. For the repeated URL
  // the first display text, "B", is kept and "again" is dropped.
  EXPECT_EQ(links, want);
  EXPECT_TRUE(cell_links(Node(), kRels).empty());
  // Without the package's relationships only fields can be read.
  EXPECT_EQ(cell_links(f.body).size(), 4u);
}

// The inner PAGE field begins and ends before the outer field reaches its separate mark. The
// expected result is no link at all, even though the display text x follows.
TEST(CellLinks, NestedFieldLosesOuterUrl) {
  Fragment f(p(r("<w:fldChar w:fldCharType=\"begin\"/>") + r("<w:instrText>HYPERLINK \"https://outer\"</w:instrText>") +
               r("<w:fldChar w:fldCharType=\"begin\"/>") + r("<w:instrText>PAGE</w:instrText>") +
               r("<w:fldChar w:fldCharType=\"end\"/>") + r("<w:fldChar w:fldCharType=\"separate\"/>") + r(t("x")) +
               r("<w:fldChar w:fldCharType=\"end\"/>")));
  EXPECT_TRUE(cell_links(f.first("w:p")).empty());
}

TEST(Controls, PlaceholderCheckboxDropdown) {
  Fragment f(
      "<w:sdt><w:sdtPr><w:showingPlcHdr/></w:sdtPr><w:sdtContent>" + p(r(t("Click here"))) + "</w:sdtContent></w:sdt>"
      "<w:sdt><w:sdtPr/><w:sdtContent>" + p(r(t(" a")) + r("<w:br/>" + t("b"))) + p(r(t("c"))) +
      "</w:sdtContent></w:sdt>"
      "<w:sdt><w:sdtPr><w14:checkbox><w14:checked w14:val=\"true\"/></w14:checkbox></w:sdtPr><w:sdtContent>" +
      p(r(t("\u2611"))) + "</w:sdtContent></w:sdt>"
      "<w:sdt><w:sdtPr><w14:checkbox><w14:checkedState w14:val=\"2612\"/></w14:checkbox></w:sdtPr><w:sdtContent>" + p(r(t("\u2610"))) + "</w:sdtContent></w:sdt>"
      "<w:sdt><w:sdtPr><w:dropDownList w:lastValue=\"Y\"><w:listItem w:displayText=\"Yes\" w:value=\"Y\"/>"
      "<w:listItem w:displayText=\"None\"/></w:dropDownList></w:sdtPr><w:sdtContent>" + p(r(t("Y"))) +
      "</w:sdtContent></w:sdt>");
  // Indexes follow document order: placeholder, plain text, checked box, box without a stored
  // state, drop-down list. The same handles are used after the edits below, so the setters must
  // change these controls in place.
  auto sdts = iter(f.body, "w:sdt");
  EXPECT_TRUE(is_placeholder_shown(sdts[0]));
  EXPECT_EQ(get_sdt_text(sdts[0]), "");
  EXPECT_FALSE(is_placeholder_shown(sdts[1]));
  EXPECT_EQ(get_sdt_text(sdts[1]), "abc");  // paragraphs and breaks are not separated here
  // nullopt means the control is not a check box, which differs from false, an unchecked one. The
  // box at index 3 has no w14:checked element and therefore reads as false.
  EXPECT_EQ(get_checkbox(sdts[1]), std::nullopt);
  EXPECT_EQ(get_checkbox(sdts[2]), true);
  EXPECT_EQ(get_checkbox(sdts[3]), false);

  // This box has no state element yet, so the setter has to create it. It must come before
  // w14:checkedState, as the schema orders the children, hence the check on the first child.
  set_checkbox(sdts[3], true);
  EXPECT_EQ(get_checkbox(sdts[3]), true);
  Node added = sdts[3].child("w:sdtPr").child("w14:checkbox").first_child();
  EXPECT_STREQ(added.name(), "w14:checked");
  EXPECT_STREQ(added.attribute("w14:val").value(), "1");
  EXPECT_EQ(get_sdt_text(sdts[3]), "\u2611");
  // Setting a box changes two things that must agree: the stored state and the symbol shown in the
  // content.
  set_checkbox(sdts[2], false);
  EXPECT_EQ(get_checkbox(sdts[2]), false);
  EXPECT_EQ(get_sdt_text(sdts[2]), "\u2610");
  set_checkbox(sdts[1], true);  // not a check box: untouched
  EXPECT_EQ(get_sdt_text(sdts[1]), "abc");

  // The second item has display text but no w:value. It keeps its place as nullopt, so positions
  // still match the list items.
  auto values = dropdown_values(sdts[4]);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], "Y");
  EXPECT_EQ(values[1], std::nullopt);
  EXPECT_TRUE(dropdown_values(sdts[1]).empty());
}

TEST(WriteText, SetCellTextKeepsFirstRunFormatAndEmptiesOtherParagraphs) {
  Fragment f(tc("<w:tcPr/>" + p("<w:pPr><w:jc w:val=\"center\"/></w:pPr>" + r("<w:rPr><w:i/></w:rPr>" + t("old")) +
                                 r(t("more")) + "<w:hyperlink>" + r(t("link")) + "</w:hyperlink>") +
                p(r(t("second")))));
  Node cell = f.first("w:tc");
  // The direct runs "old" and "more" are replaced by one run per line, each with the italic
  // properties of the first old run. The run inside the hyperlink is not a direct child of the
  // paragraph and stays.
  set_cell_text(cell, "line 1\nline 2");
  auto paras = children(cell, "w:p");
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_TRUE(paras[0].child("w:pPr").child("w:jc"));
  // the wrapped run stays; the new runs follow it
  EXPECT_EQ(texts(paras[0]), (std::vector<std::string>{"link", "line 1", "line 2"}));
  auto runs = children(paras[0], "w:r");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].child("w:rPr").child("w:i"));
  EXPECT_FALSE(runs[0].child("w:br"));
  EXPECT_TRUE(runs[1].child("w:rPr").child("w:i"));
  // The break sits in the second run, after its properties and before its text, so the first line
  // starts without one.
  EXPECT_EQ(std::string(runs[1].first_child().next_sibling().name()), "w:br");
  EXPECT_STREQ(runs[1].child("w:t").attribute("xml:space").value(), "preserve");
  // The second paragraph stays in the cell and only loses its runs.
  EXPECT_TRUE(children(paras[1], "w:r").empty());
  // Nothing separates the surviving link text from the first new line. The emptied second
  // paragraph would add a newline at the end, but trimming removes it.
  EXPECT_EQ(cell_text(cell), "linkline 1\nline 2");

  // A cell without a paragraph gets one even for empty text, holding a single empty w:t.
  Fragment bare(tc("<w:tcPr/>"));
  set_cell_text(bare.first("w:tc"), "");
  ASSERT_TRUE(bare.first("w:p"));
  EXPECT_EQ(texts(bare.first("w:p")), std::vector<std::string>{""});
  set_cell_text(Node(), "no-op");
}

TEST(WriteText, SetCellTextAppliesFontAndColours) {
  Fragment f(tc(p(r(t("x")))));
  // Both scopes must be alive when set_cell_text runs, since the font and colours are not passed
  // as arguments.
  ActiveFontScope font("Calibri");
  ColorMapScope colours({{"Acme Ltd", "C00000"}, {"Beta", "00B050"}});
  Node cell = f.first("w:tc");
  // A line is coloured only if the whole of it, apart from outer blanks, equals a key. " Beta "
  // therefore matches, while the line that merely contains both names does not.
  set_cell_text(cell, "Acme Ltd\nAcme Ltd and Beta\n Beta ");
  auto runs = iter(cell, "w:r");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_STREQ(runs[0].child("w:rPr").child("w:color").attribute("w:val").value(), "C00000");
  EXPECT_FALSE(runs[1].child("w:rPr").child("w:color"));  // contains a key but is not one
  EXPECT_STREQ(runs[2].child("w:rPr").child("w:color").attribute("w:val").value(), "00B050");
  for (Node run : runs) EXPECT_STREQ(run.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Calibri");
  {
    // The guard has to be held in a variable to cover the write. The colour map above is still
    // alive here, yet no colour is written.
    auto guard = no_text_color();
    Fragment g(tc(p("")));
    set_cell_text(g.first("w:tc"), "Acme Ltd");
    EXPECT_FALSE(g.first("w:color"));
  }
}

TEST(WriteText, SetSdtText) {
  // Three shapes of content: a paragraph with two placeholder runs, an inline control with nothing
  // in it, and a paragraph that has properties but no run.
  Fragment f(
      "<w:sdt><w:sdtPr><w:showingPlcHdr/><w:tag w:val=\"a\"/></w:sdtPr><w:sdtContent>" +
      p(r("<w:rPr><w:rStyle w:val=\"PlaceholderText\"/><w:b/></w:rPr>" + t("Click")) + r(t(" here"))) +
      "</w:sdtContent></w:sdt>"
      "<w:p><w:sdt><w:sdtPr/><w:sdtContent></w:sdtContent></w:sdt></w:p>"
      "<w:sdt><w:sdtPr/><w:sdtContent><w:p><w:pPr/></w:p></w:sdtContent></w:sdt>");
  auto sdts = iter(f.body, "w:sdt");
  // The first run takes all the text and the second stays with an empty w:t. The placeholder flag
  // and style must go, or Word would still treat the text as a prompt; the bold setting stays.
  set_sdt_text(sdts[0], "A\nB");
  EXPECT_FALSE(is_placeholder_shown(sdts[0]));
  EXPECT_FALSE(sdts[0].first_element_by_path("w:sdtContent/w:p/w:r/w:rPr/w:rStyle"));
  EXPECT_TRUE(sdts[0].first_element_by_path("w:sdtContent/w:p/w:r/w:rPr/w:b"));
  EXPECT_EQ(texts(sdts[0]), (std::vector<std::string>{"A\nB", ""}));  // one w:t holds it all

  set_sdt_text(sdts[1], "inline");  // no paragraph: the run goes into the content
  EXPECT_TRUE(sdts[1].child("w:sdtContent").child("w:r"));
  EXPECT_EQ(get_sdt_text(sdts[1]), "inline");
  set_sdt_text(sdts[2], "para");
  EXPECT_TRUE(sdts[2].first_element_by_path("w:sdtContent/w:p/w:r/w:t"));
  // This control has no list, and the value is written as its text all the same.
  set_dropdown(sdts[2], "Y");
  EXPECT_EQ(get_sdt_text(sdts[2]), "Y");
}

TEST(WriteText, AppendCellText) {
  Fragment f(tc(p(r("<w:rPr><w:b/></w:rPr>" + t("Heading  "))) + p(r(t("Sub"))) + p("")));
  ActiveFontScope font("Times New Roman");
  Node cell = f.first("w:tc");
  // The third paragraph is empty and is passed over. The "Sub" run has no properties, so bold
  // comes from the "Heading" run one paragraph earlier.
  append_cell_text(cell, " \u2014 Title");
  auto paras = children(cell, "w:p");
  // the last paragraph with text gets it, formatted like the last run with properties
  EXPECT_EQ(texts(paras[1]), (std::vector<std::string>{"Sub", " \u2014 Title"}));
  Node added = children(paras[1], "w:r").back();
  EXPECT_TRUE(added.child("w:rPr").child("w:b"));
  EXPECT_STREQ(added.child("w:rPr").child("w:rFonts").attribute("w:ascii").value(), "Times New Roman");
  EXPECT_FALSE(children(paras[0], "w:r")[0].child("w:rPr").child("w:rFonts"));  // only the new run

  Fragment g(tc(p(r(t("Heading  ")))));
  // Trailing blanks of the existing text are dropped before the append. Otherwise two old blanks
  // and one new one would leave three before the dash.
  append_cell_text(g.first("w:tc"), " \u2014 T");
  EXPECT_EQ(cell_text(g.first("w:tc")), "Heading \u2014 T");
  append_cell_text(g.first("w:tc"), "");
  EXPECT_EQ(cell_text(g.first("w:tc")), "Heading \u2014 T");

  // With no text in either paragraph, the last one receives it.
  Fragment blank(tc(p("") + p("")));
  append_cell_text(blank.first("w:tc"), "x");
  EXPECT_EQ(texts(children(blank.first("w:tc"), "w:p")[1]), std::vector<std::string>{"x"});
}

TEST(Builders, ParagraphsAndLinks) {
  auto bold = make_paragraph("a\nb", true);
  auto runs = children(bold, "w:r");
  ASSERT_EQ(runs.size(), 2u);
  // The parent is the holder the paragraph was built in, and nothing stands above that.
  EXPECT_FALSE(bold.node().parent().parent());  // not in any tree
  EXPECT_FALSE(bold.node().child("w:pPr"));
  for (Node run : runs) EXPECT_STREQ(run.first_child().name(), "w:rPr");
  EXPECT_TRUE(runs[1].child("w:br"));
  EXPECT_EQ(paragraphs_text({make_paragraph("")}), "");

  auto link = make_hyperlink_paragraph("rId9", "Article", "See ", ", FT 2024");
  EXPECT_EQ(paragraphs_text({link}), "See Article, FT 2024");
  Node h = link.node().child("w:hyperlink");
  EXPECT_STREQ(h.attribute("r:id").value(), "rId9");
  EXPECT_STREQ(h.first_element_by_path("w:r/w:rPr/w:color").attribute("w:val").value(), "0563C1");
  EXPECT_STREQ(h.first_element_by_path("w:r/w:rPr/w:u").attribute("w:val").value(), "single");
  // Empty text before and after the link adds no runs. The count covers direct children, so the
  // run inside the hyperlink is not included.
  EXPECT_EQ(children(make_hyperlink_paragraph("rId1", "x"), "w:r").size(), 0u);

  // a built paragraph can be placed into a tree and outlive its builder
  Fragment f(tc(p("")));
  // The temporary paragraph is gone after this statement. The copy belongs to the fragment's tree,
  // so reading it on the next line is valid.
  Node placed = f.first("w:tc").append_copy(make_paragraph("kept"));
  EXPECT_EQ(paragraphs_text({placed}), "kept");
}
