/*
 * Exercises growing, shrinking, searching and renumbering repeating sections on small XML
 * fragments held in memory. Two builders write the markup: a section wraps items, and an item
 * wraps one table row with a tagged field in it. The tests look up a section in the parsed
 * fragment, change it through the repsec calls, then read the same tree again to compare texts,
 * counts and ids. Fresh ids come from a counter in the shared settings, so expected ids are worked
 * out from its value before the change.
 */
#include "docx_io/repsec.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "fragment.h"

#include <gtest/gtest.h>

#include <set>

using namespace qv::docx_io;
using qv::test::Fragment;

namespace {

// An item uses two ids, its own and id + 1 for the field in its cell, so callers leave gaps:
// item("A", 10) takes 10 and 11. With hidden set, the row gets w:hidden and becomes the spacer
// that repsec_items leaves out.
std::string item(const std::string& text, int id, bool hidden = false) {
  return "<w:sdt><w:sdtPr><w:id w:val=\"" + std::to_string(id) +
         "\"/><w15:repeatingSectionItem/></w:sdtPr><w:sdtContent><w:tr>" +
         (hidden ? "<w:trPr><w:hidden/></w:trPr>" : "") +
         "<w:tc><w:sdt><w:sdtPr><w:id w:val=\"" + std::to_string(id + 1) +
         "\"/><w:tag w:val=\"client_name\"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>" + text +
         "</w:t></w:r></w:p></w:sdtContent></w:sdt></w:tc></w:tr></w:sdtContent></w:sdt>";
}

// The section's own id is fixed at 1, so a fragment with several sections repeats it. The test
// that counts distinct ids therefore builds only one.
std::string section(const std::string& tag, const std::string& items) {
  return "<w:tbl><w:sdt><w:sdtPr><w:id w:val=\"1\"/><w:tag w:val=\"" + tag +
         "\"/><w15:repeatingSection/></w:sdtPr><w:sdtContent>" + items + "</w:sdtContent></w:sdt></w:tbl>";
}

std::vector<std::string> texts(const std::vector<Node>& items) {
  std::vector<std::string> out;
  for (Node i : items) out.push_back(get_sdt_text(i));
  return out;
}

std::string id_of(Node sdt) { return sdt_pr(sdt).child("w:id").attribute("w:val").value(); }

}  // namespace

// In a fresh process (as ctest runs each test) the first id issued is "800000001".
TEST(Repsec, GrowthWithFreshIdsAheadOfSpacer) {
  Fragment f(section("clients", item("A", 10) + item("B", 20) + item("", 30, true)));
  Node sec = find_repsec_by_tag(f.body, "clients");
  ASSERT_TRUE(sec);
  EXPECT_EQ(texts(repsec_items(sec)), (std::vector<std::string>{"A", "B"}));

  const auto before = settings().id_counter;
  auto items = ensure_repsec_count(sec, 4);
  // Both added items are copies of the first one, not of "B" just before them.
  EXPECT_EQ(texts(items), (std::vector<std::string>{"A", "B", "A", "A"}));
  auto content_children = children(sdt_content(sec), "w:sdt");
  ASSERT_EQ(content_children.size(), 5u);
  EXPECT_TRUE(is_hidden_row_item(content_children.back()));  // the spacer stays last

  std::set<std::string> ids;
  for (Node s : iter_sdts(f.body)) ids.insert(id_of(s));
  EXPECT_EQ(ids.size(), iter_sdts(f.body).size()) << "duplicate content-control id";
  // The literal id holds only if no earlier test in this process has drawn one. The check relative
  // to the counter holds either way.
  if (before == 800000000) {
    EXPECT_EQ(id_of(items[2]), "800000001");
  }
  EXPECT_EQ(id_of(items[2]), std::to_string(before + 1));
  // iter_sdts lists the item itself first and its field second. The first copy takes before + 1
  // and + 2, the second + 3 and + 4, so the next id drawn is before + 5.
  EXPECT_EQ(id_of(iter_sdts(items[2])[1]), std::to_string(before + 2));
  EXPECT_EQ(new_id(), std::to_string(before + 5));
}

TEST(Repsec, ShrinkKeepsOneAndTheSpacer) {
  struct Case {
    size_t n;
    std::vector<std::string> want;
  };
  // A count of 0 still leaves "A", because the last item is the only pattern for later copies.
  for (const auto& c : {Case{1, {"A"}}, Case{0, {"A"}}, Case{3, {"A", "B", "C"}}}) {
    Fragment f(section("s", item("A", 10) + item("B", 20) + item("C", 30) + item("", 40, true)));
    Node sec = find_repsec_by_tag(f.body, "s");
    EXPECT_EQ(texts(ensure_repsec_count(sec, c.n)), c.want) << c.n;
    EXPECT_TRUE(is_hidden_row_item(children(sdt_content(sec), "w:sdt").back()));
  }
  // The minimum is a floor, not a target: five items stay five when two are asked for.
  Fragment f(section("s", item("1", 10) + item("2", 20) + item("3", 30) + item("4", 40) + item("5", 50)));
  EXPECT_EQ(ensure_min_repsec_items(find_repsec_by_tag(f.body, "s"), 2).size(), 5u);
}

TEST(Repsec, NothingToCopy) {
  Fragment f(section("spacer", item("", 10, true)) + "<w:sdt><w:sdtPr><w15:repeatingSection/></w:sdtPr></w:sdt>");
  // Covers a section whose only item is the spacer and one with no w:sdtContent at all.
  for (Node sec : find_repeating_sections(f.body)) {
    EXPECT_TRUE(repsec_items(sec).empty());
    EXPECT_FALSE(add_repsec_item(sec));
    EXPECT_TRUE(ensure_min_repsec_items(sec, 3).empty());
    EXPECT_TRUE(ensure_repsec_count(sec, 3).empty());
  }
  EXPECT_EQ(children(sdt_content(find_repsec_by_tag(f.body, "spacer")), "w:sdt").size(), 1u);
}

TEST(Repsec, FindingAndItemOperations) {
  // outer section holds an inner section that holds the tagged field
  Fragment f(section("outer", "<w:sdt><w:sdtPr><w15:repeatingSectionItem/></w:sdtPr><w:sdtContent>" +
                                  section("inner", item("X", 10)) + "</w:sdtContent></w:sdt>") +
             section("own_tag_only", item("Y", 50)));
  auto all = find_repeating_sections(f.body);
  ASSERT_EQ(all.size(), 3u);
  // The inner section also holds client_name, but the outer one comes first in document order. A
  // section's own tag does not count as an inner one.
  EXPECT_EQ(find_repsec_by_inner_tag(f.body, "client_name"), all[0]);
  EXPECT_EQ(find_repsec_by_inner_tag(f.body, "inner"), all[0]);
  EXPECT_FALSE(find_repsec_by_inner_tag(f.body, "own_tag_only"));
  EXPECT_FALSE(find_repsec_by_tag(f.body, "client_name"));
  EXPECT_TRUE(is_repeating_section(all[1]));
  EXPECT_FALSE(is_repeating_item(all[1]));

  Node sec = all[2];
  Node copy = add_repsec_item(sec, 7);  // past the end: the first item
  EXPECT_EQ(texts(repsec_items(sec)), (std::vector<std::string>{"Y", "Y"}));
  remove_repsec_item(sec, iter_sdts(copy)[1]);  // not a direct child: nothing happens
  EXPECT_EQ(repsec_items(sec).size(), 2u);
  remove_repsec_item(sec, copy);
  EXPECT_EQ(repsec_items(sec).size(), 1u);
}

TEST(Repsec, ReassignLeavesControlsWithoutIdAlone) {
  Fragment f("<w:sdt><w:sdtPr/><w:sdtContent><w:sdt><w:sdtPr><w:id w:val=\"5\"/></w:sdtPr></w:sdt>"
             "</w:sdtContent></w:sdt>");
  reassign_sdt_ids(f.body);
  auto sdts = iter_sdts(f.body);
  EXPECT_FALSE(sdt_pr(sdts[0]).child("w:id"));
  EXPECT_NE(id_of(sdts[1]), "5");
}

// An item's share of the document's index finds what a walk of the item finds: nested
// controls, untagged ones, an empty tag, and nothing of the next item.
TEST(Repsec, ItemIndexFromTheDocumentIndex) {
  const std::string empty_tag = "<w:sdt><w:sdtPr><w:tag w:val=\"\"/></w:sdtPr><w:sdtContent><w:p/></w:sdtContent></w:sdt>";
  Fragment f(section("outer", "<w:sdt><w:sdtPr><w15:repeatingSectionItem/></w:sdtPr><w:sdtContent>" +
                                  section("inner", item("X", 10) + item("Z", 20)) + empty_tag +
                                  "</w:sdtContent></w:sdt>") +
             section("second", item("Y", 50)));
  const SdtIndex whole(f.body);
  auto items = iter_sdts(f.body);
  ASSERT_GT(items.size(), 6u);
  for (Node it : items) {
    const SdtIndex shared(whole, it), walked(it);
    for (const char* tag : {"outer", "inner", "second", "client_name", ""})
      EXPECT_EQ(shared.all(tag), walked.all(tag)) << tag << " in the item of id " << id_of(it);
  }
  EXPECT_EQ(whole.all("client_name").size(), 3u);
  // items[1] is the outer section's item: it holds the fields X and Z but not Y. Controls without
  // a w:tag are not listed under the empty tag, which leaves one match there.
  EXPECT_EQ(SdtIndex(whole, items[1]).all("client_name").size(), 2u);
  EXPECT_EQ(SdtIndex(whole, items[1]).all("").size(), 1u);
  // A node the index does not hold is walked.
  Fragment other(section("elsewhere", item("W", 70)));
  EXPECT_EQ(SdtIndex(whole, other.body).all("client_name").size(), 1u);
}
