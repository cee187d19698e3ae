#include "chambers/layout.h"

#include "chambers/fixture.h"

#include <gtest/gtest.h>

namespace qv::chambers {
namespace {

using qv::test::para;
using qv::test::table;
using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

// "code[answer]section" per field entry, for compact comparisons.
Strings walk(const std::string& body_xml) {
  auto doc = test::open_body(body_xml);
  Strings out;
  for (const auto& e : walk_simple_fields(doc->body)) {
    std::string s = e.code;
    if (e.answer) s += "[" + first_cell_text(e.answer) + "]";
    s += e.section == Section::Pub ? "pub" : "conf";
    out.push_back(s);
  }
  return out;
}

TEST(ChambersLayout, FieldCodes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"B10 What is the department best known for?", "B10"},
      {"A1 Firm name", "A1"},
      {"E9", "E9"},
      {"D1Group", ""},
      {"d1 client", ""},
      {"F1 Other", ""},
      {"D123 x", ""},
      {" D1 indented", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(field_code(in).value_or(""), want) << in;
}

TEST(ChambersLayout, MatterHeadings) {
  struct Case {
    std::string in;
    bool found;
    Section section;
    std::string number, title;
  };
  const std::vector<Case> cases = {
      {"Publishable Matter 3: Acquisition of Beta", true, Section::Pub, "3", "Acquisition of Beta"},
      {"Non-publishable matter 4 – Refinancing", true, Section::Conf, "4", "Refinancing"},
      {"NONPUBLISHABLE MATTER 5", true, Section::Conf, "5", ""},
      {"Confidential Matter 2.", true, Section::Conf, "2", ""},
      {"Publishable\nMatter 10", true, Section::Pub, "10", ""},
      {"Publishable Matters", false, Section::Pub, "", ""},
      {"Details of publishable matter 1", false, Section::Pub, "", ""},
  };
  for (const auto& c : cases) {
    auto h = matter_heading(c.in);
    ASSERT_EQ(h.has_value(), c.found) << c.in;
    if (!h) continue;
    EXPECT_EQ(h->section, c.section) << c.in;
    EXPECT_EQ(h->number, c.number) << c.in;
    EXPECT_EQ(h->title, c.title) << c.in;
  }
  auto doc = test::open_body(table({{"Publishable Matter 1"}, {"D1 Client"}, {"Publishable Matter 2: Beta; "}}) +
                             table({{"Confidential Matter 1 – Gamma"}, {"Non-publishable matter 2 —"}}));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(matter_headings(doc->body, true), (Pairs{{"1", ""}, {"2", "Beta"}}));
  EXPECT_EQ(matter_headings(doc->body, false), (Pairs{{"1", "Gamma"}, {"2", ""}}));
}

TEST(ChambersLayout, LabelKey) {
  EXPECT_EQ(label_key(" Lead lawyer(s):\nName and role"), "lead lawyer s");
  EXPECT_EQ(label_key("Détails — client"), "d tails client");
  EXPECT_EQ(label_key(std::string(60, 'x')), std::string(40, 'x'));
  EXPECT_EQ(label_key(" .; "), "");
  // The key is cut at 40 characters whatever follows; a sign that lower-cases to an ASCII
  // letter counts as that letter until then (KELVIN SIGN to "k").
  const std::string long_label = "Name of the firm as it should appear in the guide é";
  EXPECT_EQ(label_key(long_label), "name of the firm as it should appear in ");
  EXPECT_EQ(label_key("Wor\u212A done; " + std::string(30, 'y') + " \u212A"), "work done " + std::string(30, 'y'));
  EXPECT_EQ(label_key("ab" + std::string(39, ' ') + "cd \u212A"), "ab cd k");
}

TEST(ChambersLayout, WalkPairsHeadingsWithAnswers) {
  // Heading then answer; heading then heading; heading last in its table.
  EXPECT_EQ(walk(table({{"A1 Firm name"}, {"Kestrel LLP"}, {"A2 Practice area"}, {"A3 Jurisdiction"}}) +
                 table({{"Poland"}, {"B1 Department"}, {"Banking"}})),
            (Strings{"A1[Kestrel LLP]pub", "A2pub", "A3pub", "B1[Banking]pub"}));
  // An answer that looks like a code is walked as a field of its own.
  EXPECT_EQ(walk(table({{"D1 Client"}, {"C1 Holdings acted for the buyer"}})), (Strings{"D1pub", "C1pub"}));
  // Composite codes give no entry; the row below is examined on its own.
  EXPECT_EQ(walk(table({{"B9 Information regarding Ranked lawyers"}, {"B2 Partners"}, {"4"}, {"D0 Clients"}})),
            (Strings{"B2[4]pub"}));
  // Extra columns beside the first cell are ignored.
  EXPECT_EQ(walk("<w:tbl>" + test::row({test::cell({"B3 Other lawyers"}), test::cell({"%"})}) +
                 test::row({test::cell({"12"}), test::cell({"B2 x"})}) + "</w:tbl>"),
            (Strings{"B3[12]pub"}));
}

TEST(ChambersLayout, WalkTracksSectionsAcrossTables) {
  EXPECT_EQ(walk(table({{"Publishable Matter 1"}, {"D1 Client"}, {"Acme"}}) +
                 table({{"Confidential Matter 2: Secret"}, {"D1 Client"}, {"Beta"}}) + table({{"D2 Summary"}, {"x"}}) +
                 table({{"Publishable Matter 3"}, {"D1 Client"}, {"Gamma"}})),
            (Strings{"D1[Acme]pub", "D1[Beta]conf", "D2[x]conf", "D1[Gamma]pub"}));
}

TEST(ChambersLayout, WalkRepairsCodesFromTheSameDocument) {
  EXPECT_EQ(walk(table({{"E5 Lead lawyer"}, {"Ann"}, {"E Lead lawyer"}, {"Bob"}})),
            (Strings{"E5[Ann]pub", "E5[Bob]pub"}));
  // Only a code with the same letter repairs; the wording must match.
  EXPECT_EQ(walk(table({{"D5 Lead lawyer"}, {"Ann"}, {"E3 Lead partner"}, {"x"}, {"E Lead lawyer"}, {"Bob"}})),
            (Strings{"D5[Ann]pub", "E3[x]pub"}));
  // The first code learned with that letter wins.
  EXPECT_EQ(walk(table({{"E3 Lead lawyer"}, {"a"}, {"E5 Lead lawyer"}, {"b"}, {"E  Lead lawyer"}, {"c"}})),
            (Strings{"E3[a]pub", "E5[b]pub", "E3[c]pub"}));
  // White space beyond ASCII around the letter, as a re-saved form may have.
  EXPECT_EQ(walk(table({{"E5 Lead lawyer"}, {"a"}, {"\u00a0E\u00a0Lead lawyer"}, {"b"}})),
            (Strings{"E5[a]pub", "E5[b]pub"}));
  // A bare-letter row below a heading is that heading's answer.
  EXPECT_EQ(walk(table({{"E5 Lead lawyer"}, {"E Lead lawyer"}})), (Strings{"E5[E Lead lawyer]pub"}));
  LabelMap none;
  EXPECT_FALSE(recover_code("E Lead lawyer", none));
}

TEST(ChambersLayout, FindTableAndDataStart) {
  // Nested tables come right after the table that holds them.
  const std::string nested = "<w:tbl>" + test::row({test::cell({"Outer"})}) +
                             test::row({"<w:tc>" + table({{"Department Head"}, {"Name"}}) + para("") + "</w:tc>"}) +
                             "</w:tbl>";
  auto doc = test::open_body(nested + table({{"Head or Heads of department"}, {"Name"}, {"Ann"}}) +
                             table({{"D0 Publishable clients"}, {"No.", "Name of Client", "New?"}}));
  Node heads = find_table(doc->body, HEADS_NEEDLE);
  ASSERT_TRUE(heads);
  EXPECT_EQ(first_cell_text(docx_io::table_rows(heads)[0]), "Department Head");
  EXPECT_FALSE(find_table(doc->body, {"Nothing"}));

  auto rows = docx_io::table_rows(find_table(doc->body, {"D0"}));
  EXPECT_EQ(data_start_index(rows, "Name of Client", true), 2u);  // header is the last row
  EXPECT_FALSE(data_start_index(rows, "Name of Client"));
  EXPECT_EQ(data_start_index(docx_io::table_rows(heads), "Name"), 2u);
  EXPECT_FALSE(data_start_index(docx_io::table_rows(heads), "name"));
}

TEST(ChambersLayout, TemplateCoverage) {
  auto doc = test::open_body(table({{"A1 Firm"}, {""}, {"B2 Partners"}, {""}, {"B3 Others"}, {""}, {"D0 Clients"},
                                    {"E0 Clients"}, {"D5 Lead lawyer"}, {""}, {"E Other team"}}));
  auto [found, missing] = coverage(doc->body);
  EXPECT_EQ(found, (Strings{"Number of partners", "Number of other lawyers", "Publishable clients",
                            "Confidential clients", "Lead lawyer"}));
  EXPECT_EQ(missing, (Strings{"Department name", "Hires / departures", "Ranked lawyers", "Feedback on rankings",
                              "Other team members", "Other firms advising", "Date / status",
                              "Other information (press coverage)"}));
  // The ranked-lawyers table counts by its wording, even without its code.
  auto doc2 = test::open_body(para("Information regarding RANKED lawyers"));
  EXPECT_EQ(coverage(doc2->body).first, (Strings{"Ranked lawyers"}));
}

}  // namespace
}  // namespace qv::chambers
