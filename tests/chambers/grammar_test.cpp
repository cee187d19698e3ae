/*
 * Pins the text rules for reading a form's answers and writing them back. Table-driven tests run
 * their rows through one function and print the input on failure, so a broken row names itself.
 * Splitters turn an answer into names or firms, parsers turn it into a flag or date plus the rest,
 * and formatters build an answer from a model::Matter. The cross-border and status tests also feed
 * formatter output to the parser, so a change on one side must suit the other.
 */
#include "chambers/grammar.h"

#include <gtest/gtest.h>

namespace qv::chambers {
namespace {

using Strings = std::vector<std::string>;

TEST(ChambersPeople, SplitsAtSeparatorsOutsideParentheses) {
  struct Case {
    std::string in;
    Strings want;
  };
  // Brackets decide whether a comma separates: in "(Partner, Tax and Finance, London)" neither the
  // commas nor the "and" split. An unclosed bracket shields the rest of the text, so that input
  // stays one entry, while surplus closing brackets do not stop the next comma from splitting.
  // Blank pieces are dropped.
  const std::vector<Case> cases = {
      {"Anna Nowak, Piotr Zieliński and Maria Anderson", {"Anna Nowak", "Piotr Zieliński", "Maria Anderson"}},
      // "and" inside a name is not a separator.
      {"Sandra Alexander & Tom Brandt", {"Sandra Alexander", "Tom Brandt"}},
      {"Andrea Sand AND Ola Wand", {"Andrea Sand", "Ola Wand"}},
      {"Jan Kowalski (Partner, Tax and Finance, London); Eva Lund",
       {"Jan Kowalski (Partner, Tax and Finance, London)", "Eva Lund"}},
      // A role note on its own line rejoins its name; a leading note stays its own entry.
      {"Jan Kowalski\n(Partner, London)", {"Jan Kowalski (Partner, London)"}},
      {"Jan Kowalski, (Counsel)", {"Jan Kowalski (Counsel)"}},
      {"(Counsel)\nEva Lund", {"(Counsel)", "Eva Lund"}},
      {"Ann Lee (Partner, London, Eva Lund", {"Ann Lee (Partner, London, Eva Lund"}},
      {"Eva Lund)) , Ann Lee", {"Eva Lund))", "Ann Lee"}},
      {" ,  ; ", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_people(c.in), c.want) << c.in;
}

TEST(ChambersPeople, RawPartsKeepSpacesAndEmptyPieces) {
  // The raw variant neither trims nor filters: the trailing comma yields a last empty piece, and
  // the spaces around "and" stay with their neighbours.
  EXPECT_EQ(split_people_parts("A and B,"), (Strings{"A ", " B", ""}));
  EXPECT_EQ(split_people_parts("and"), (Strings{"", ""}));
}

TEST(ChambersCross, ParsesFlagAndJurisdictions) {
  struct Case {
    std::string in;
    bool flag;
    Strings juris;
    std::string kept;
  };
  // The leading yes, in English or Polish, sets the flag, and an introduction such as "66
  // jurisdictions worldwide including:" is cut before the list is split. Country names that
  // contain "and" stay whole in whatever case they are typed, and the joining word comes out in
  // lower case: "TRINIDAD AND TOBAGO" gives "TRINIDAD and TOBAGO". Prose that names no list stays
  // as a single entry.
  const std::vector<Case> cases = {
      {"Yes. Spain, Luxembourg and France", true, {"Spain", "Luxembourg", "France"},
       "Yes. Spain, Luxembourg and France"},
      {"Yes. 66 jurisdictions worldwide including: Algeria, Brazil, and Vietnam.", true,
       {"Algeria", "Brazil", "Vietnam"}, "Yes. 66 jurisdictions worldwide including: Algeria, Brazil, and Vietnam."},
      {"Yes - Bosnia and Herzegovina, Trinidad and Tobago", true, {"Bosnia and Herzegovina", "Trinidad and Tobago"},
       "Yes - Bosnia and Herzegovina, Trinidad and Tobago"},
      {"Yes: Bonaire, Sint Eustatius and Saba", true, {"Bonaire", "Sint Eustatius and Saba"},
       "Yes: Bonaire, Sint Eustatius and Saba"},
      {"TAK – England AND Wales / Poland", true, {"England and Wales", "Poland"},
       "TAK – England AND Wales / Poland"},
      {"Yes - TRINIDAD AND TOBAGO, Spain", true, {"TRINIDAD and TOBAGO", "Spain"}, "Yes - TRINIDAD AND TOBAGO, Spain"},
      {"No", false, {}, ""},
      {"No.", false, {}, ""},
      {"N/A", false, {}, ""},
      {"", false, {}, ""},
      {"Yes", true, {}, ""},
      {"Yes. N/A", true, {}, ""},
      // A bare list has no flag but is kept for the writer.
      {"France, Germany", false, {}, "France, Germany"},
      {"Yes, the syndicate was made up of over 40 banks from across Asia", true,
       {"the syndicate was made up of over 40 banks from across Asia"},
       "Yes, the syndicate was made up of over 40 banks from across Asia"},
      {"Yes, the matter involved France and related to Germany, etc.", true, {"France", "Germany"},
       "Yes, the matter involved France and related to Germany, etc."},
      {"Yes\u00a0–\n Spain", true, {"Spain"}, "Yes – Spain"},
  };
  for (const auto& c : cases) {
    auto [flag, juris] = parse_cross(c.in);
    EXPECT_EQ(flag, c.flag) << c.in;
    EXPECT_EQ(juris, c.juris) << c.in;
    // The kept text is empty when the answer adds nothing to the flag, as with "No", "Yes" or
    // "Yes. N/A"; otherwise it is the wording with white space collapsed.
    EXPECT_EQ(cross_text(c.in), c.kept) << c.in;
  }
}

TEST(ChambersCross, FormatsAnswer) {
  struct Case {
    std::string kept;
    Strings juris;
    bool flag;
    std::string client;
    std::string want;
  };
  // Kept wording wins over the list: the first row ignores {"Spain"} and returns the text as
  // typed. Unflagged country text gains "Yes - ", but a not-applicable phrase does not. When the
  // text is "N/A", the list is used without its blank and "na" entries, giving "Yes - Spain,
  // Poland". With nothing else to go on, a named client turns an empty answer into "No".
  const std::vector<Case> cases = {
      {"Yes. Spain and France", {"Spain"}, true, "", "Yes. Spain and France"},
      {"France, Germany", {}, false, "", "Yes - France, Germany"},
      {"nie dotyczy", {}, false, "", "nie dotyczy"},
      {"N/A", {"Spain", " ", "na", "Poland"}, false, "", "Yes - Spain, Poland"},
      {"", {}, true, "", "Yes"},
      {"", {}, false, "Acme", "No"},
      {"none", {"NONE"}, false, "", ""},
  };
  for (const auto& c : cases) {
    model::Matter m;
    m.cross_border_text = c.kept;
    m.jurisdictions = c.juris;
    m.cross_border = c.flag;
    m.client_name = c.client;
    EXPECT_EQ(format_cross(m), c.want) << c.kept;
  }
  // What the writer renders reads back as the same answer.
  model::Matter m;
  // The flag alone renders as "Yes", the shortest positive answer the parser has to recognise.
  m.cross_border = true;
  EXPECT_TRUE(parse_cross(format_cross(m)).first);
}

TEST(ChambersFirms, SplitsAtLinesSemicolonsAndSentenceEnds) {
  struct Case {
    std::string in;
    Strings want;
  };
  // A full stop splits after a lower-case letter or a closing bracket, as in "Co. Jones" and
  // "(UK). Beta", but commas do not split. A leading "and" or "&" and a closing full stop are
  // removed from the pieces.
  const std::vector<Case> cases = {
      {"Acting for the lenders; and Smith & Co. Jones LLP advised the borrower.",
       {"Acting for the lenders", "Smith & Co", "Jones LLP advised the borrower"}},
      {"Law LLP for the borrowers. Other LLP is advising the bank",
       {"Law LLP for the borrowers", "Other LLP is advising the bank"}},
      // A full stop after a capital letter is no sentence end.
      {"Smith LLP. Jones LLP", {"Smith LLP. Jones LLP"}},
      {"Alpha (UK). Beta\n\n& Gamma, counsel;;", {"Alpha (UK)", "Beta", "Gamma, counsel"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_firms(c.in), c.want) << c.in;
}

TEST(ChambersFirms, WritesDashAsComma) {
  EXPECT_EQ(firm_commas("Law LLP – counsel to the lenders"), "Law LLP, counsel to the lenders");
  // The first spaced dash becomes the comma and later ones stay; a hyphen without spaces, as in
  // Smith-Jones, is part of the name.
  EXPECT_EQ(firm_commas(" Law LLP - counsel - to X "), "Law LLP, counsel - to X");
  EXPECT_EQ(firm_commas(" Smith-Jones LLP "), "Smith-Jones LLP");
}

TEST(ChambersStatus, ParsesAndFormatsBothWays) {
  struct Case {
    std::string in, start, status;
  };
  // The labelled date may stand before, after or between status text, and what surrounds it is
  // joined with a space. Full stops inside "1.5.2023" do not end the date, and "Restart dates"
  // must not match the label.
  const std::vector<Case> cases = {
      {"Completed March 2024. Start date: January 2023", "January 2023", "Completed March 2024"},
      {"Start date: 1.5.2023", "1.5.2023", ""},
      {"Ongoing", "", "Ongoing"},
      {"Startdate – May 2022; ongoing.", "May 2022", "ongoing"},
      {"Start date: May 2022. Closed June 2023.", "May 2022", "Closed June 2023"},
      {"Signed 1 May 2024\nStart date: April 2024\nPending approval", "April 2024", "Signed 1 May 2024 Pending approval"},
      {"Restart dates vary", "", "Restart dates vary"},
  };
  for (const auto& c : cases) {
    auto [start, status] = parse_status_dates(c.in);
    EXPECT_EQ(start, c.start) << c.in;
    EXPECT_EQ(status, c.status) << c.in;
  }

  model::Matter m;
  m.status = "Completed March 2024";
  m.start_date = "January 2023";
  EXPECT_EQ(format_dates_status(m), "Completed March 2024. Start date: January 2023");
  // The parser returns the start date first, although the formatter writes the status first.
  EXPECT_EQ(parse_status_dates(format_dates_status(m)), std::make_pair(m.start_date, m.status));
  model::Matter end_only;
  end_only.end_date = "June 2024";
  EXPECT_EQ(format_dates_status(end_only), "June 2024");
  model::Matter start_only;
  start_only.start_date = "1.5.2023";
  EXPECT_EQ(format_dates_status(start_only), "Start date: 1.5.2023");
  EXPECT_EQ(format_dates_status(model::Matter{}), "");
}

TEST(ChambersMatter, BoilerplateIsNoRealMatter) {
  const std::string guidance = "Your first sentence should tell us what the matter was about.";
  EXPECT_TRUE(looks_boilerplate("WORK HIGHLIGHTS SHOULD BE SUCCINCT"));
  EXPECT_FALSE(looks_boilerplate("Advised Acme on its bond issue."));
  model::Matter m;
  EXPECT_FALSE(real_matter(m));
  m.description = guidance;
  EXPECT_FALSE(real_matter(m));
  m.client_name = "Acme";
  // A client name is enough by itself, even while the description still holds template guidance.
  EXPECT_TRUE(real_matter(m));
  m.client_name.clear();
  m.description = "Advised on a bond issue.";
  EXPECT_TRUE(real_matter(m));
}

TEST(ChambersYesNo, ShortForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" Yes ", "Y"}, {"y", "Y"}, {"NO", "N"}, {"n", "N"}, {"Tak", ""}, {"", ""}, {"maybe", ""}};
  // Unlike the cross-border parser, this one does not take the Polish "Tak" as a yes; unknown
  // words give an empty string.
  for (const auto& [in, want] : cases) EXPECT_EQ(yn_short(in), want) << in;
}

}  // namespace
}  // namespace qv::chambers
