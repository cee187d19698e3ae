// New children land where Word's order puts them, whatever the parent already holds.
#include "docx_io/child_order.h"
#include "fragment.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qv::docx_io;
using qv::test::Fragment;

namespace {

std::string child_names(Node parent) {
  std::string out;
  for (Node c = parent.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out += std::string(out.empty() ? "" : " ") + c.name();
  return out;
}

}  // namespace

TEST(ChildOrder, InsertsAfterTheLastChildThatPrecedes) {
  struct Case {
    const char* parent_xml;  // inside a w:p; the parent is its first element named `parent`
    const char* parent;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"<w:pPr><w:pStyle/><w:keepLines/><w:numPr/><w:jc/></w:pPr>", "w:pPr", "w:pageBreakBefore",
       "w:pStyle w:keepLines w:pageBreakBefore w:numPr w:jc"},
      {"<w:pPr><w:jc/></w:pPr>", "w:pPr", "w:pageBreakBefore", "w:pageBreakBefore w:jc"},
      {"<w:r><w:rPr><w:b/><w:sz/><w14:ligatures/></w:rPr></w:r>", "w:rPr", "w:color", "w:b w:color w:sz w14:ligatures"},
      {"<w:r><w:rPr><w:rStyle/><w:b/></w:rPr></w:r>", "w:rPr", "w:rFonts", "w:rStyle w:rFonts w:b"},
      {"<w:r><w:rPr/></w:r>", "w:rPr", "w:color", "w:color"},
      {"<w:r><w:t>x</w:t></w:r>", "w:r", "w:rPr", "w:rPr w:t"},
  };
  for (const auto& c : cases) {
    Fragment f(std::string("<w:p>") + c.parent_xml + "</w:p>");
    Node parent = f.first(c.parent);
    insert_in_order(parent, c.name);
    EXPECT_EQ(child_names(parent), c.expected) << c.parent_xml;
  }
}

TEST(ChildOrder, EnsureKeepsAnExistingChildAndRefusesAnUnlistedPlace) {
  Fragment f("<w:p><w:pPr><w:pStyle/><w:jc/></w:pPr><w:r/></w:p>");
  Node p = f.first("w:p");
  Node ppr = f.first("w:pPr");
  EXPECT_EQ(ensure_child(p, "w:pPr"), ppr);
  EXPECT_EQ(child_names(p), "w:pPr w:r");
  EXPECT_THROW(insert_in_order(ppr, "w:t"), std::logic_error);
  EXPECT_THROW(insert_in_order(f.first("w:jc"), "w:pPr"), std::logic_error);
}
