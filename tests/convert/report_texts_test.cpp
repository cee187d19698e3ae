/*
 * Checks the wording, number and order of the report lines that go with a conversion: notes on
 * fields without a place in the target, the short summary and the carry-forward reminders. The
 * tests fill a blank model by hand, pass it to one function and compare the strings that come
 * back, so no form is opened. The carry-forward report takes the year as an argument, which keeps
 * its results independent of the clock. Where whole lines are compared, dashes and curly quotes
 * count too, so a change of wording has to be repeated here.
 */
#include "convert/summary.h"
#include "mapping/mapping.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using model::Matter;
using model::Model;

namespace {
// Starts from blank_matter(), so the fields not named here keep their blank values and cannot
// trigger lines of their own.
Matter matter(const std::string& client, const std::string& start, const std::string& end, const std::string& status) {
  Matter m = model::blank_matter();
  m.client_name = client;
  m.start_date = start;
  m.end_date = end;
  m.status = status;
  return m;
}
}  // namespace

TEST(Mapping, NotesForChambersInOrder) {
  Model m = model::blank_canonical();
  Matter a = model::blank_matter();
  a.industry = "Energy";
  // Put among the confidential matters, so the industry note must not depend on there being a
  // publishable one.
  m.matters_confidential.push_back(a);
  m.firm.contact.job = "Partner";
  m.department.hires_departures.push_back({"Ann", "joined", "X LLP", std::nullopt, "2025"});
  auto notes = mapping::unmapped_notes(m, "chambers");
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0], "Matter industry — no equivalent field in Chambers; skipped.");
  EXPECT_EQ(notes[1], "Contact job title — the Chambers contact field has no column for it; not transferred.");
  EXPECT_EQ(notes[2], "Hires/departures “Date” — no equivalent column in the Chambers table; not transferred.");
}

TEST(Mapping, NotesForLegal500) {
  Model m = model::blank_canonical();
  m.lawyers.leading_individuals.push_back({});
  m.matters_publishable.push_back(matter("A", "", "", "Completed"));
  // Two matters with a status, one of them with an end date, still give a single date/status note.
  m.matters_publishable.push_back(matter("B", "", "2024", "Completed"));
  auto assigned = mapping::unmapped_notes(m, "legal500", true);
  ASSERT_EQ(assigned.size(), 2u);
  EXPECT_EQ(assigned[0],
            "Matter date/status (Chambers D8) — written to the Legal 500 End date field; check the start/end dates.");
  EXPECT_EQ(assigned[1],
            "Lawyers: categories were assigned during conversion — please verify and add locations in Legal 500.");
  // The flag says whether categories were chosen during conversion. Without it the second note
  // tells where the lawyers were put instead.
  auto placed = mapping::unmapped_notes(m, "legal500", false);
  EXPECT_NE(placed[1].find("all B9 lawyers were placed in “Leading partners”"), std::string::npos);
  // The same filled model gives no notes for a referee target.
  EXPECT_TRUE(mapping::unmapped_notes(m, "chambers_ref").empty());
}

// Missing names show as a dash and missing lists as 0, so the five lines are there even with
// nothing to report.
TEST(Summary, EmptyModel) {
  EXPECT_EQ(convert::summary(model::blank_canonical()),
            (std::vector<std::string>{"Firm: —", "Department: —", "Heads: 0",
                                      "Clients (publishable / confidential): 0 / 0",
                                      "Matters (publishable / confidential): 0 / 0"}));
}

TEST(CarryForward, OldOngoingAndNewLines) {
  Model m = model::blank_canonical();
  // Counts twice: its latest date, 2024, is outside the window for 2026, and its status is
  // "Ongoing".
  m.matters_publishable.push_back(matter("Alpha", "03/2024", "", "Ongoing"));
  m.matters_publishable.push_back(matter("", "", "2025", ""));              // matter 2: recent
  // Named "matter 1" in the report, because it has no client and is first in its own list. Its
  // status counts as current since "concurrently" contains "current".
  m.matters_confidential.push_back(matter("", "FY2019", "", "concurrently with the IPO"));  // glued year: no date
  auto lines = convert::carry_forward_report(m, 2026);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Matters outside the ~12-month window (consider removing or updating the dates): Alpha (latest date 2024)");
  EXPECT_EQ(lines[2], "Matters marked 'Ongoing/Current' — update the status and dates: Alpha; matter 1");
  EXPECT_EQ(lines[3],
            "Also update manually: partner/lawyer counts, matter values, and add new matters/lawyers from the past year.");
  // With year 0 the line on old dates drops out, leaving three of the four.
  EXPECT_EQ(convert::carry_forward_report(m, 0).size(), 3u);  // no year: no date test
}

TEST(CarryForward, CapsWithEllipsis) {
  Model m = model::blank_canonical();
  // Thirteen old matters against a limit of twelve: the line ends with M12 and an ellipsis, and
  // M13 is left out.
  for (int i = 1; i <= 13; ++i) m.matters_publishable.push_back(matter("M" + std::to_string(i), "2001", "", ""));
  // Eleven new clients against a limit of ten. Odd numbers are marked " Y " and even ones "new",
  // so both spellings, with spaces around, must be taken as new.
  for (int i = 1; i <= 11; ++i) m.clients.publishable.push_back({"C" + std::to_string(i), i % 2 ? " Y " : "new"});
  auto lines = convert::carry_forward_report(m, 2026);
  // The opening line, old matters, new clients and the closing line; with no status set there is
  // no line on ongoing matters.
  ASSERT_EQ(lines.size(), 4u);
  // The tail has 26 characters, which is the length of the expected text; change both together.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 26), "M12 (latest date 2001) ...");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 11), "C9, C10 ...");
}

// A field with no place in the target gets its line, as the other unmapped fields do;
// a formatted copy alone counts too.
TEST(Mapping, FieldsWithoutAPlaceAreNamed) {
  const std::string feedback =
      "Feedback on the Chambers coverage (Chambers C2) — no equivalent field in Legal 500; not transferred.";
  const std::string initiatives =
      "“Initiatives and innovation” (Legal 500) — no equivalent field in Chambers; not transferred.";
  struct Case {
    std::function<void(Model&)> fill;
    std::string target, note;
  } cases[] = {
      {[](Model& m) { m.department.rankings_feedback = "Cover fund finance."; }, "legal500", feedback},
      {[](Model& m) { m.department.initiatives_innovation = "A drafting platform."; }, "chambers", initiatives},
      {[](Model& m) {
         // Only the formatted copy is filled and the plain text stays empty. The paragraph is
         // created inside the copy's own holder, which must exist before a node can be added to
         // the list.
         m.department.initiatives_innovation_rich.emplace();
         m.department.initiatives_innovation_rich->paragraphs.push_back(
             m.department.initiatives_innovation_rich->holder->append_child("w:p"));
       },
       "chambers", initiatives},
  };
  for (const auto& c : cases) {
    // A fresh model for each case, so exactly one note can be expected.
    Model m = model::blank_canonical();
    c.fill(m);
    EXPECT_EQ(mapping::unmapped_notes(m, c.target), std::vector<std::string>{c.note}) << c.target;
    // The blank model gives no note for the same target, so the note above comes from the filled
    // field.
    EXPECT_TRUE(mapping::unmapped_notes(model::blank_canonical(), c.target).empty());
  }
}
