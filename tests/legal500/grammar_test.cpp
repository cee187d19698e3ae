/*
 * Checks, mostly through tables of input and expected output, how the Legal 500 grammar takes
 * typed entries apart and puts them together again. Firm and person entries are split into three
 * cells, and the join functions turn such cells back into text, so the expectations for both
 * directions have to change together. Other tests cover the trimming of entry ends, yes/no
 * markers, matter headers, tag names and the sizes of the word lists. The tests share no state,
 * and nearly all work on plain strings; only the header cell test parses XML.
 */
#include "legal500/grammar.h"

#include "opc/xml.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qv::legal500 {
namespace {

using Cells = std::array<std::string, 3>;

// The cells are firm, role details and named party, in that order; a part that was not found is an
// empty string.
struct FirmCase {
  const char* entry;
  Cells cells;
};

// The cut falls at a role word outside brackets, and small linking words are dropped: "is acting
// for Meridian" after a name leaves "acting" and "Meridian". An entry that begins with the role
// word has no firm in front of it and stays whole in the first cell.
TEST(FirmEntry, SplitsIntoFirmRoleAndParty) {
  // The separator matters when no role word follows. Text after a comma stays with the firm, as
  // with ", Oslo", while text after a spaced dash moves to the role cell, as with "– Brightwater
  // Holdings".
  const FirmCase cases[] = {
      {"Halden & Roe LLP, counsel to Brightwater Holdings", {"Halden & Roe LLP", "counsel", "Brightwater Holdings"}},
      {"Halden & Roe LLP – counsel to Brightwater Holdings", {"Halden & Roe LLP", "counsel", "Brightwater Holdings"}},
      // A generic party stays in the role details.
      {"Halden & Roe LLP advised the lenders", {"Halden & Roe LLP", "advised the lenders", ""}},
      // "of" is a role word, so "Bank of Leith" is not a named party.
      {"Kessler Partners advising Bank of Leith", {"Kessler Partners", "advising Bank of Leith", ""}},
      {"Vance Ortiz is acting for Meridian", {"Vance Ortiz", "acting", "Meridian"}},
      {"Vance Ortiz – acting to Meridian", {"Vance Ortiz", "acting", "Meridian"}},
      {"and Kessler Partners (local counsel)", {"Kessler Partners", "local counsel", ""}},
      {"& Kessler Partners (local counsel).", {"Kessler Partners", "local counsel", ""}},
      {"Kessler Partners, Oslo", {"Kessler Partners, Oslo", "", ""}},
      {"Kessler Partners (Frankfurt)", {"Kessler Partners (Frankfurt)", "", ""}},
      {"Kessler Partners, local counsel", {"Kessler Partners", "local counsel", ""}},
      {"Halden & Roe LLP – Brightwater Holdings", {"Halden & Roe LLP", "Brightwater Holdings", ""}},
      {"advising Meridian", {"advising Meridian", "", ""}},
      // A role word inside brackets never cuts the entry.
      {"Kessler (advising arm) Partners", {"Kessler (advising arm) Partners", "", ""}},
      {"Texas Capital Law", {"Texas Capital Law", "", ""}},
      {"  Halden   &  Roe LLP ;", {"Halden & Roe LLP", "", ""}},
      {"N/A", {"N/A", "", ""}},
      {"", {"", "", ""}},
      {" . ; ", {"", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_firm(c.entry), c.cells) << c.entry;
  }
}

// Only entries already in the joined form come back unchanged, with a dash before the role and
// "to" before the party. The split does not keep the original linking word, so "acting for
// Meridian" would return as "acting to Meridian".
TEST(FirmEntry, JoinRoundTripsThroughSplit) {
  const char* entries[] = {"Halden & Roe LLP – counsel to Brightwater Holdings", "Vance Ortiz – acting to Meridian",
                           "Kessler Partners – local counsel", "Kessler Partners"};
  for (const char* e : entries) {
    auto cells = split_firm(e);
    EXPECT_EQ(join_firm({cells[0], cells[1], cells[2]}), e);
  }
  // Without a firm the dash is left out as well, and a party on its own still gets its "to".
  EXPECT_EQ(join_firm({"", "local counsel", "Meridian"}), "local counsel to Meridian");
  EXPECT_EQ(join_firm({"", "", "Meridian"}), "to Meridian");
  // Fewer than three cells are accepted; the absent ones count as empty, and the text is trimmed.
  EXPECT_EQ(join_firm({" Kessler "}), "Kessler");
  EXPECT_EQ(join_firm({}), "");
}

TEST(FirmEntry, RoleHelpers) {
  EXPECT_TRUE(looks_like_role("local counsel"));
  EXPECT_TRUE(looks_like_role("Counsel to the Lenders"));
  EXPECT_TRUE(looks_like_role("(Agent)"));
  EXPECT_FALSE(looks_like_role("Oslo"));
  EXPECT_FALSE(looks_like_role("  "));
  // depth0 matches only outside brackets. Here the sole role word is bracketed, so there is no
  // match; in the next entry "as agent" is passed over and the later "advising" is found.
  EXPECT_FALSE(depth0("Kessler (advising) LLP", firm_role_start_re()));
  auto m = depth0("Kessler (as agent) advising X", firm_role_start_re());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(0), "advising");
  // Handles the text that follows the firm. The leading "was" is dropped, and "the Arranger" is a
  // generic party, so it stays in the role text and the party is empty.
  EXPECT_EQ(route_firm_rest("was counsel for the Arranger"), (std::pair<std::string, std::string>{
                                                                 "counsel for the Arranger", ""}));
  EXPECT_EQ(route_firm_rest(" , "), (std::pair<std::string, std::string>{"", ""}));
}

// The cells are name, office and practice. The usual entry has practice before office, so the last
// two change places.
struct PersonCase {
  const char* entry;
  Cells cells;
};

// Titles are recognised and dropped, practices go to the third cell and what is left over is the
// office: "(Counsel, Banking, Zurich)" gives office Zurich and practice Banking. Without brackets,
// commas split the entry only when a title is among the parts, so a name followed by ", Leeds"
// stays whole.
TEST(PersonEntry, SplitsIntoNameOfficeAndPractice) {
  // A practice keeps the wording that was typed: "M and A" is recognised but not rewritten as
  // "M&A". Non-breaking spaces count as spaces, and runs of them shrink to one.
  const PersonCase cases[] = {
      {"Mara Voss (Counsel, Banking, Zurich)", {"Mara Voss", "Zurich", "Banking"}},
      {"Mara Voss (Partner, Banking, Zurich)", {"Mara Voss", "Zurich", "Banking"}},
      {"Mara Voss (Zurich)", {"Mara Voss", "Zurich", ""}},
      {"Mara Voss, Senior Associate, Real Estate", {"Mara Voss", "", "Real Estate"}},
      {"Tobin, Reyes & Co", {"Tobin, Reyes & Co", "", ""}},
      {"Mara Voss, Leeds", {"Mara Voss, Leeds", "", ""}},
      {"Mara Voss (Senior Associate, Real Estate).", {"Mara Voss", "", "Real Estate"}},
      {"Elias Grant Jr.", {"Elias Grant Jr.", "", ""}},
      {"Mara Voss (Partner) (Tax)", {"Mara Voss", "", "Tax"}},
      {"Mara Voss (Partner)", {"Mara Voss", "", ""}},
      {"Mara Voss (M and A)", {"Mara Voss", "", "M and A"}},
      {"Mara Voss (IP/Tech, Leeds);", {"Mara Voss", "Leeds", "IP/Tech"}},
      // Plain substring match: "intermediate" holds "media".
      {"Mara Voss (Partner, Intermediate Court)", {"Mara Voss", "", "Intermediate Court"}},
      // "Banking Partner" is a practice, not a title.
      {"Mara Voss (Banking Partner, Oslo)", {"Mara Voss", "Oslo", "Banking Partner"}},
      {"  Mara\u00A0 Voss  ( Zurich ,  ) ", {"Mara Voss", "Zurich", ""}},
      {"", {"", "", ""}},
      {";\u00A0", {"", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_person(c.entry), c.cells) << c.entry;
  }
}

TEST(PersonEntry, JoinPutsPracticeBeforeOffice) {
  EXPECT_EQ(join_person({"Mara Voss", "Zurich", "Banking"}), "Mara Voss (Banking, Zurich)");
  // A name that already ends in brackets has them extended, so the office joins "Partner" inside
  // one pair and no second pair is added.
  EXPECT_EQ(join_person({"Mara Voss (Partner)", "Zurich", ""}), "Mara Voss (Partner, Zurich)");
  EXPECT_EQ(join_person({"Mara Voss;", "", ""}), "Mara Voss");
  EXPECT_EQ(join_person({"Elias Grant Jr."}), "Elias Grant Jr.");
  EXPECT_EQ(join_person({}), "");
  // What the writer splits, the reader joins back (the title is gone).
  auto cells = split_person("Mara Voss (Counsel, Banking, Zurich)");
  EXPECT_EQ(join_person({cells[0], cells[1], cells[2]}), "Mara Voss (Banking, Zurich)");
}

TEST(PersonEntry, PracticeTitleAndAbbreviation) {
  // Normalising trims, upper-cases, turns "and" into an ampersand and closes up the spaces, so
  // differently typed forms of an abbreviation compare equal.
  EXPECT_EQ(norm_abbr(" m and a "), "M&A");
  EXPECT_EQ(norm_abbr("IP / Tech"), "IP/TECH");
  EXPECT_TRUE(is_practice("P and F"));
  EXPECT_TRUE(is_practice("Oil and Gas"));
  EXPECT_FALSE(is_practice("Leeds"));
  EXPECT_TRUE(is_title("Of Counsel"));
  EXPECT_TRUE(is_title("senior  associate"));
  // A title must match as a whole. "Tax Partner" and "Partnership Road" contain title letters but
  // are not titles, while letter case and extra spaces make no difference.
  EXPECT_FALSE(is_title("Tax Partner"));
  EXPECT_FALSE(is_title("Partnership Road"));
}

// A final stop is removed after a longer word or a closing bracket, but kept after short words
// such as "Tax" or "Jr", where it may mark an abbreviation. A stop standing alone stays too.
// Semicolons, dashes and non-breaking spaces go, at the front as well in the "Voss" case.
TEST(EntryEnd, StripsSeparatorsButKeepsAbbreviationStops) {
  const std::pair<const char*, const char*> cases[] = {
      {"Real Estate.", "Real Estate"}, {"Tax.", "Tax."},   {"S.A.", "S.A."},     {"Jr.", "Jr."},
      {"N.A.", "N.A."},                {"(Zurich).", "(Zurich)"}, {";\u00A0Voss\u00A0;", "Voss"},
      {"Voss –", "Voss"},              {"Estate. .", "Estate. ."}, {".", "."},    {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_entry_end(in), out) << in;
}

// Markers are matched as whole words in any letter case, in English and Polish, so "Norway" is
// untouched. They can follow one another: "yes. No: Poland" loses both. A marker with nothing
// after it leaves an empty string.
TEST(CrossMarker, RemovesLeadingYesNo) {
  const std::pair<const char*, const char*> cases[] = {
      {"Yes, France and Spain", "France and Spain"},
      {"No – Oman only", "Oman only"},
      {"yes. No: Poland", "Poland"},
      {"TAK – Polska", "Polska"},
      {"Yes", ""},
      {"Norway, Sweden", "Norway, Sweden"},
      {"  nie;  Niemcy.\n", "Niemcy"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(strip_cross_marker(in), out) << in;
}

// An empty string means that the reader found nothing for that part.
struct HeaderCase {
  const char* text;
  const char* number;
  const char* title;
  const char* label;
};

// The three readers must agree on what a header is. The plural "Publishable matters" and a bare
// "Matter 1" are none, so all three return empty text, even though the second has a number. The
// label keeps its letter case but has its spaces collapsed, while a line break inside the title
// survives.
TEST(MatterHeader, ReadsNumberTitleAndLabel) {
  const HeaderCase cases[] = {
      {"Publishable matter 3: Refinancing", "3", "Refinancing", "Publishable matter"},
      {"Confidential Matter 2", "2", "", "Confidential Matter"},
      {"Publishable matter – Refinancing", "", "Refinancing", "Publishable matter"},
      {"Publishable matter 3 - Refinancing", "3", "Refinancing", "Publishable matter"},
      {"Publishable matter: Sale\nof the port", "", "Sale\nof the port", "Publishable matter"},
      {"Non-publishable matter", "", "", "Non-publishable matter"},
      {"  NONPUBLISHABLE   matter 12 — X ", "12", "X", "NONPUBLISHABLE matter"},
      {"Publishable matters", "", "", ""},
      {"Matter 1", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_matter_number(c.text), c.number) << c.text;
    EXPECT_EQ(read_matter_title_text(c.text), c.title) << c.text;
    EXPECT_EQ(matter_header_label(c.text), c.label) << c.text;
  }
  EXPECT_EQ(format_matter_header("Publishable matter", "3", "Refinancing"), "Publishable matter 3: Refinancing");
  // An empty title also drops the colon, so no separator is left hanging.
  EXPECT_EQ(format_matter_header("Non-publishable matter", "4", ""), "Non-publishable matter 4");
}

TEST(MatterHeader, CellIsTheFirstCellOfTheFirstTable) {
  // The returned node belongs to the document passed in, so each case has its own document,
  // declared in the test body to outlive the node.
  auto parse = [](pugi::xml_document& d, const std::string& inner) {
    xml::parse(d, std::string("<w:sdt ") + test::kWordNs + "><w:sdtContent>" + inner + "</w:sdtContent></w:sdt>");
    return d.first_child();
  };
  pugi::xml_document a, b, c, d;
  // The paragraph in front shows that the table need not be the first thing in the item.
  auto item = parse(a, test::para("intro") + test::table({{"Publishable matter 2: Sale", "x"}, {"y", "z"}}));
  auto cell = matter_header_cell(item);
  ASSERT_TRUE(cell);
  EXPECT_EQ(docx_io::text_of(cell), "Publishable matter 2: Sale");
  EXPECT_FALSE(matter_header_cell(parse(b, test::table({{"Publishable matters", "x"}}))));
  // Header wording in a paragraph does not count, because without a table there is no header cell.
  EXPECT_FALSE(matter_header_cell(parse(c, test::para("Publishable matter 1"))));
  // Only the first table counts.
  EXPECT_FALSE(matter_header_cell(parse(d, test::table({{"Client"}}) + test::table({{"Publishable matter"}}))));
}

TEST(MatterTags, BuildsTheElevenTagsOfAKind) {
  auto p = matter_tags(KIND_PUBLISHABLE);
  EXPECT_EQ(p.name, "input_publishable_matter_name_repeatable");
  EXPECT_EQ(p.cross, "checkbox_publishable_matter_cross_border");
  EXPECT_EQ(p.firms, "table_publishable_matter_other_firms_advising_members_repeatable");
  // The confidential kind is spelled "non_publishable" inside its tags, so the tag text cannot be
  // built from the word "confidential".
  auto n = matter_tags(KIND_CONFIDENTIAL);
  EXPECT_EQ(n.value, "input_non_publishable_matter_deal_value_repeatable");
  EXPECT_EQ(n.team, "table_non_publishable_matter_other_key_team_members_repeatable");
  // The sizes catch an entry added to or lost from the word lists by accident; a deliberate change
  // has to update the number here.
  EXPECT_EQ(FIRM_ROLE_WORDS.size(), 61u);
  EXPECT_EQ(PRACTICE_KW.size(), 64u);
  EXPECT_EQ(PRACTICE_ABBR.size(), 46u);
}

}  // namespace
}  // namespace qv::legal500
