#include "docx_io/format.h"
#include "docx_io/package.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "opc/xml.h"
#include "fragment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace qv::docx_io;
using qv::test::Fragment;

namespace {

std::string colored(const std::string& text, const std::string& color) {
  return "<w:r><w:rPr><w:color w:val=\"" + color + "\"/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

std::string margin(Node tbl, const char* side) {
  return tbl.child("w:tblPr").child("w:tblCellMar").child(side).attribute("w:w").value();
}

}  // namespace

TEST(ColorMap, BuiltFromDirectRunColours) {
  std::string body = "<w:p>" + colored(" Acme ", "c00000") + colored("Acme", "C00000") +  // case: first kept
                     colored("Both", "FF0000") + colored("Both", "00FF00") +             // conflict: dropped
                     colored("Plain", "auto") + colored("Black", "000000") + colored("White", "FFFFFF") +
                     colored("Sys", "WindowText") + colored("   ", "123456") +
                     "<w:r><w:rPr><w:color/></w:rPr><w:t>NoVal</w:t></w:r>"
                     "<w:r><w:rPr><w:rStyle w:val=\"Red\"/></w:rPr><w:t>Styled</w:t></w:r></w:p>";
  auto dir = qv::test::temp_dir();
  Document doc(qv::test::make_docx(dir, "c.docx", body));
  ColorMap want = {{"Acme", "c00000"}};
  EXPECT_EQ(build_color_map(doc), want);
}

TEST(ColorMap, AppliedOnlyToWholeTextAndNotInNoColourScope) {
  Fragment f("<w:p><w:r><w:t> Acme </w:t></w:r><w:r><w:t>Acme Bank</w:t></w:r>"
             "<w:r><w:rPr><w:color w:val=\"111111\" w:themeColor=\"accent1\"/></w:rPr><w:t>acme</w:t></w:r>"
             "<w:r><w:rPr><w:color w:val=\"111111\" w:themeColor=\"accent1\"/></w:rPr><w:t>Acme</w:t></w:r>"
             "<w:r><w:rPr><w:b/><w:sz w:val=\"20\"/></w:rPr><w:t>Acme</w:t></w:r></w:p>");
  auto runs = iter(f.body, "w:r");
  {
    ColorMapScope scope(ColorMap{{"Acme", "C00000"}});
    {
      auto outer = no_text_color();
      {
        auto inner = no_text_color();
      }
      apply_text_color(f.body);  // still inside the outer scope
      EXPECT_FALSE(runs[0].child("w:rPr"));
    }
    apply_text_color(f.body);
  }
  EXPECT_TRUE(settings().color_map.empty());
  EXPECT_STREQ(runs[0].first_element_by_path("w:rPr/w:color").attribute("w:val").value(), "C00000");
  EXPECT_FALSE(runs[1].child("w:rPr"));
  EXPECT_STREQ(runs[2].first_element_by_path("w:rPr/w:color").attribute("w:val").value(), "111111");
  Node c = runs[3].first_element_by_path("w:rPr/w:color");
  EXPECT_STREQ(runs[4].child("w:rPr").first_child().next_sibling().name(), "w:color");  // ahead of the size
  EXPECT_STREQ(c.attribute("w:val").value(), "C00000");
  EXPECT_STREQ(c.attribute("w:themeColor").value(), "accent1");  // other attributes stay
}

TEST(Settings, ScopesClearOnFailure) {
  try {
    ActiveFontScope font("Calibri");
    ColorMapScope colours(ColorMap{{"a", "C00000"}});
    auto guard = no_text_color();
    EXPECT_TRUE(settings().no_color);
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(settings().active_font);
  EXPECT_TRUE(settings().color_map.empty());
  EXPECT_FALSE(settings().no_color);
  set_color_map(ColorMap{{"x", "1"}});
  set_color_map(std::nullopt);
  EXPECT_TRUE(settings().color_map.empty());
}

TEST(Settings, AScopeOwnsAFreshContextAndRestoresThePrevious) {
  const auto seq = settings().img_seq;
  settings().img_seq = 7;
  qv::xml::register_namespace("zz", "urn:outer");
  {
    ContextScope scope;
    EXPECT_EQ(&settings(), &scope.context());
    EXPECT_EQ(settings().img_seq, 0u);
    EXPECT_EQ(settings().id_counter, 800000000u);
    EXPECT_FALSE(qv::xml::registry_prefix("urn:outer"));  // prefixes belong to the context too
    qv::xml::register_namespace("zz", "urn:inner");
    {
      ContextScope nested;
      EXPECT_FALSE(qv::xml::registry_prefix("urn:inner"));
    }
    EXPECT_EQ(qv::xml::registry_prefix("urn:inner"), "zz");
  }
  EXPECT_EQ(settings().img_seq, 7u);
  EXPECT_EQ(qv::xml::registry_prefix("urn:outer"), "zz");
  EXPECT_FALSE(qv::xml::registry_prefix("urn:inner"));
  // another thread never sees this thread's context
  std::thread([] { EXPECT_EQ(settings().img_seq, 0u); }).join();
  settings().img_seq = seq;
}

TEST(Fonts, ForcedOnEveryRun) {
  Fragment f("<w:p><w:r><w:rPr><w:rStyle w:val=\"S\"/><w:b/></w:rPr><w:t>a</w:t></w:r>"
             "<w:r><w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" w:cstheme=\"minorBidi\" "
             "w:eastAsiaTheme=\"minorEastAsia\" w:eastAsia=\"SimSun\" w:hint=\"eastAsia\"/></w:rPr><w:t>b</w:t></w:r>"
             "<w:r><w:t>c</w:t></w:r></w:p>");
  set_run_fonts(f.body, "Arial");
  auto runs = iter(f.body, "w:r");
  // created right after the style
  EXPECT_STREQ(runs[0].child("w:rPr").first_child().next_sibling().name(), "w:rFonts");
  Node themed = runs[1].first_element_by_path("w:rPr/w:rFonts");
  for (const char* gone : {"w:asciiTheme", "w:hAnsiTheme", "w:cstheme", "w:eastAsiaTheme"})
    EXPECT_FALSE(themed.attribute(gone)) << gone;
  for (const char* set : {"w:ascii", "w:hAnsi", "w:cs"}) EXPECT_STREQ(themed.attribute(set).value(), "Arial");
  EXPECT_STREQ(themed.attribute("w:eastAsia").value(), "SimSun");
  EXPECT_STREQ(runs[2].first_child().name(), "w:rPr");
  EXPECT_STREQ(runs[2].first_element_by_path("w:rPr/w:rFonts").attribute("w:cs").value(), "Arial");

  Fragment g("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  apply_active_font(g.body);  // no active font: nothing changes
  set_run_fonts(g.body, "");
  EXPECT_FALSE(g.first("w:rPr"));
}

TEST(CellMargins, RaisedToMinimum) {
  Fragment f(
      // left 0, no top; right wide; sides named start/end are replaced
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\"/><w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/>"
      "<w:right w:w=\"200\" w:type=\"dxa\"/><w:start w:w=\"300\"/></w:tblCellMar><w:tblLook w:val=\"04A0\"/></w:tblPr>"
      "<w:tr><w:tc><w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/></w:tc></w:tr></w:tbl>"
      "<w:tbl><w:tblPr><w:tblW w:w=\"0\"/><w:tblLook w:val=\"04A0\"/></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>"
      "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"x\"/></w:tblCellMar></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>");
  set_min_cell_margins(f.body);
  auto tbls = iter_tables(f.body);
  ASSERT_EQ(tbls.size(), 4u);
  Node first = tbls[0];
  EXPECT_EQ(margin(first, "w:top"), "57");
  EXPECT_EQ(margin(first, "w:left"), "85");
  EXPECT_EQ(margin(first, "w:bottom"), "57");
  EXPECT_EQ(margin(first, "w:right"), "200");
  Node mar = first.child("w:tblPr").child("w:tblCellMar");
  EXPECT_FALSE(mar.child("w:start"));
  EXPECT_STREQ(mar.previous_sibling().name(), "w:tblW");  // where the old one stood
  std::vector<std::string> order;
  for (Node c : mar.children()) order.push_back(c.name());
  EXPECT_EQ(order, (std::vector<std::string>{"w:top", "w:left", "w:bottom", "w:right"}));
  EXPECT_STREQ(mar.child("w:top").attribute("w:type").value(), "dxa");
  // nested table: no tblPr at all, so one is created first
  EXPECT_STREQ(tbls[1].first_child().name(), "w:tblPr");
  EXPECT_EQ(margin(tbls[1], "w:left"), "85");
  EXPECT_STREQ(tbls[2].child("w:tblPr").child("w:tblCellMar").next_sibling().name(), "w:tblLook");
  EXPECT_EQ(margin(tbls[3], "w:top"), "57");  // a non-number counts as 0
}
