/*
 * Pins down the text normalisers, the emptiness checks, the JSON export and the press-item
 * fallback of the model. Each test builds its own values, mostly as input/output tables or from
 * blank_canonical and blank_matter, so nothing carries over from one test to the next and they can
 * run in any order.
 */
#include "model/model.h"

#include <gtest/gtest.h>

using namespace qv::model;

// The placeholder match ignores case but needs the closing full stop, so "CHOOSE AN ITEM." becomes
// empty while "Choose an item" stays. Trimming covers the no-break space U+00A0 but leaves the
// zero-width space U+200B in place.
TEST(Model, CleanTrimsAndDropsPlaceholders) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  Click or tap here to enter text.  ", ""},
      {"CHOOSE AN ITEM.", ""},
      {"Choose an item", "Choose an item"},
      {"\u00a0Firm LLP\u00a0", "Firm LLP"},
      {"\u200bx\u200b", "\u200bx\u200b"},
      {"Select Practice Area here", ""},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(clean(c.in), c.out) << c.in;
}

// The trimmed text has to match a known word as a whole, in whatever case: " TAK " gives "Yes",
// but "yes please" gives an empty string, the same as unrelated text.
TEST(Model, YesNo) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{" TAK ", "Yes"}, {"Nie", "No"}, {"New", "Yes"}, {"true", "Yes"}, {"N", "No"},
               {"Kessler LLP", ""}, {"", ""}, {"yes please", ""}};
  for (auto& c : cases) EXPECT_EQ(yesno(c.in), c.out) << c.in;
}

TEST(Model, IsEmpty) {
  Model m = blank_canonical();
  EXPECT_TRUE(is_empty(m));
  Matter mt = blank_matter();
  mt.description = "Advised on a deal";
  m.matters_publishable.push_back(mt);
  // A matter with just a description and a department with just prose still count as empty; it
  // takes a head of department here, or a named client below, to tip the result.
  m.department.best_known_for = "Text";
  EXPECT_TRUE(is_empty(m));
  m.department.heads.push_back({"Ann Lee", {}, {}, {}});
  EXPECT_FALSE(is_empty(m));
  Model c = blank_canonical();
  Matter named = blank_matter();
  named.client_name = "Bank";
  c.matters_confidential.push_back(named);
  EXPECT_FALSE(is_empty(c));
}

TEST(Model, MatterHasContent) {
  Matter m = blank_matter();
  m.number = "3";
  EXPECT_FALSE(matter_has_content(m));
  m.lead_lawyer = {"   "};
  EXPECT_FALSE(matter_has_content(m));
  m.cross_border = true;
  EXPECT_TRUE(matter_has_content(m));
  Matter t = blank_matter();
  t.status = " Ongoing ";
  EXPECT_TRUE(matter_has_content(t));
}

TEST(Model, BlankModelsShareNothing) {
  Model a = blank_canonical(), b = blank_canonical();
  a.clients.publishable.push_back({"X", "Yes"});
  EXPECT_TRUE(b.clients.publishable.empty());
}

TEST(Model, JsonExportKeepsKeyOrderAndRichNull) {
  Model m = blank_canonical();
  Matter mt = blank_matter();
  mt.other_info_links = {{"FT", "https://ft.test/a"}};
  m.matters_publishable.push_back(mt);
  auto j = to_json(m);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"firm", "department", "lawyers", "clients", "matters_publishable",
                                            "matters_confidential"}));
  EXPECT_TRUE(j["department"]["best_known_for_rich"].is_null());
  auto jm = j["matters_publishable"][0];
  EXPECT_TRUE(jm["cross_border"].is_boolean());
  EXPECT_EQ(jm["other_info_links"][0][1], "https://ft.test/a");
  // An unset press list leaves its key out altogether, unlike best_known_for_rich, which is
  // exported as an explicit null.
  EXPECT_FALSE(jm.contains("other_info_press"));
  EXPECT_EQ(jm.begin().key(), "client_name");
}

TEST(Model, IsNa) {
  for (const char* na : {"n/a", " N/A ", "na", "NA", "None", "\u00a0none\u00a0"}) EXPECT_TRUE(is_na(na)) << na;
  for (const char* not_na : {"", "n.a.", "-", "Nonetheless", "UK, n/a"}) EXPECT_FALSE(is_na(not_na)) << not_na;
}

TEST(Model, PressItemsComeFromTheListElseFromTheLinks) {
  Matter m;
  m.other_info_links = {{"The Times", "https://t.example"}, {"", "https://u.example"}, {"No URL", ""}};
  auto items = press_items(m);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].line, "The Times");
  EXPECT_EQ(items[0].display, "The Times");
  EXPECT_EQ(items[1].line, "https://u.example");  // no text: the URL stands for it
  EXPECT_EQ(items[1].url, "https://u.example");
  // Once set, the list replaces the links instead of adding to them, so the count falls from two
  // to one.
  m.other_info_press = std::vector<PressItem>{{"In FT: story", "story", "https://ft.example"}};
  items = press_items(m);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].line, "In FT: story");
}
