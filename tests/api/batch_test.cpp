/*
 * Checks batch work at three levels: reading an answers CSV, turning a result record into report
 * text, and the JSON calls a window makes to plan, convert and report on several forms. The window
 * tests share a fixture of small files in a temporary folder and pass in a fake converter that
 * logs the answers it is given. Data runs from batch_plan through one batch_convert per form to a
 * closing batch_report, with records from one call passed on to the next. The last test ties
 * saving a report and opening an output to conversions made earlier by the same Api object.
 */
#include "api/batch.h"
#include "api/report_file.h"

#include "convert/driver.h"
#include "docx_io/package.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using qv::api::AnswersError;
using qv::api::json;
using qv::api::parse_answers_csv;

TEST(BatchAnswers, ReadsCodesLabelsQuotesAndNameForms) {
  // One input covers a byte order mark, a header row, CRLF and LF endings, a blank line, a quoted
  // "Surname, First" field and stray spaces and capitals. The lookups below use the plain "First
  // Last" form, so the parser has to normalise all of these.
  auto a = parse_answers_csv(
      "\xEF\xBB\xBFPerson,Answer\r\n"
      "Helena Marsh,next_gen\r\n"
      "\"Brzeziński, Tomasz\",Leading partner\r\n"
      "\r\n"
      "  anna   NOWAK ,Leading associate\n"
      "Piotr Zieliński,yes\n"
      "Sandra Alexander,\n");
  // Labels come back as codes: "Leading partner" gives "leading", "Leading associate" gives
  // "rising" and "yes" gives "Y". A person with an empty answer is still found, with an empty
  // code, whereas a name absent from the file finds nothing.
  struct Case {
    const char* name;
    const char* code;
  } cases[] = {{"Helena Marsh", "next_gen"},   {"Tomasz Brzeziński", "leading"}, {"Anna Nowak", "rising"},
               {"Piotr Zieliński", "Y"},      {"Sandra Alexander", ""}};
  for (const auto& c : cases) {
    auto got = a.find(c.name);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.code) << c.name;
  }
  EXPECT_FALSE(a.find("Nobody"));
}

TEST(BatchAnswers, MalformedFilesNameTheLine) {
  struct Case {
    const char* csv;
    const char* says;
  } cases[] = {
      {"Helena Marsh,gold\n", "unknown answer \"gold\" (line 1)"},
      {"person,answer\nHelena Marsh\n", "two columns, person and answer (line 2)"},
      {"Helena Marsh,Y\nhelena  marsh,N\n", "twice (line 2)"},
      {"\"Helena Marsh,Y\n", "ends inside a quoted field"},
      {",Y\n", "without a person (line 1)"},
  };
  for (const auto& c : cases) {
    try {
      parse_answers_csv(c.csv);
      // Reached only when the parser accepts bad input. ADD_FAILURE does not stop the test, so the
      // remaining cases still run.
      ADD_FAILURE() << c.csv;
    } catch (const AnswersError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(ReportFile, HoldsEverythingTheWindowShowed) {
  json result = {{"ok", true},
                 {"direction", "Chambers → Legal 500"},
                 {"summary", {"Firm: Harrowgate Lisle LLP"}},
                 {"warnings", {"Lawyers: categories were assigned during conversion"}},
                 {"output", "/out/Banking - Legal 500.docx"},
                 {"verification",
                  {{"checked", 31},
                   {"missing", {{{"where", "Publishable matter 3"}, {"field", "client name"}, {"expected", "Delta"}}}}}}};
  // The date is passed in as text, so the expected report does not depend on the day of the run.
  // The record holds 31 checks and a missing list with one entry, which must give "31, missing: 1"
  // plus a line for that entry.
  std::string text = qv::api::report_text(result, "/in/Banking.docx", "/in/blank.docx", "2026-12-14");
  for (const char* part : {"Direction: Chambers → Legal 500", "Source: /in/Banking.docx", "Target: /in/blank.docx",
                           "Output: /out/Banking - Legal 500.docx", "Date: 2026-12-14", "- Firm: Harrowgate Lisle LLP",
                           "- Lawyers: categories were assigned", "read back from the output: 31, missing: 1",
                           "- Publishable matter 3 — client name: Delta"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(qv::api::report_path_for("/out/Banking - Legal 500.docx"), "/out/Banking - Legal 500 - report.txt");
}

// ---- the window's batch ----

std::string slurp(const std::string& path) {
  // Binary mode keeps line endings as they are on disk. A file that cannot be opened reads as an
  // empty string, so the comparison fails instead of throwing.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Stands in for the driver: asks the tier question for one lawyer, then saves a copy of the target.
struct AskingConverter {
  // Owned by the test, which must keep the vector alive for as long as the converter can be
  // called.
  std::vector<std::vector<std::string>>* answers;
  qv::convert::ReportRecord operator()(const std::string&, const std::string& target, const std::string& output,
                                       const qv::convert::LawyerDialog& tiers, const qv::convert::LawyerDialog&) {
    qv::model::Person ada;
    ada.name = "Ada Byrne";
    // The dialog gets a pointer to a local object, valid only during this call. A dialog that
    // returns no value is logged as an empty list, so it still leaves an entry.
    if (tiers) answers->push_back(tiers({&ada}).value_or(std::vector<std::string>{}));
    qv::docx_io::Document doc(target);
    doc.save(output);
    qv::convert::ReportRecord r;
    r.direction = "Chambers  →  Legal 500";
    r.warnings = {"a note"};
    r.output_path = output;
    return r;
  }
};

// SetUp runs before each test. The target and the two sources carry just enough text to be
// recognised as forms, while the notes file is there to be skipped.
class WindowBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qv::test::temp_dir();
    target = qv::test::make_docx(dir, "blank.docx", qv::test::sdt("input_firm_name", "") + qv::test::para("Publishable matter"));
    a = qv::test::make_docx(dir, "a.docx", qv::test::para("A1 Firm name") + qv::test::para("A2 Practice area"));
    b = qv::test::make_docx(dir, "b.docx", qv::test::para("A1 Firm name") + qv::test::para("A2 Practice area"));
    notes = dir + "/notes.txt";
    std::ofstream(notes) << "not a form";
  }
  std::string dir, target, a, b, notes;
};

TEST_F(WindowBatch, PlansConvertsEachFormWithItsReportAndNeverOverwrites) {
  std::vector<std::vector<std::string>> asked;
  qv::api::Api api(AskingConverter{&asked});
  json plan = api.call("batch_plan", json::array({target, json::array({a, notes, b})}));
  // Paths come back in the system's own spelling.
  auto P = [](const std::string& path) { return qv::fs::absolute_normal(path); };
  ASSERT_EQ(plan["folder"], P(dir)) << plan.dump();
  const std::string first = P(dir + "/Legal500_Submission_Template - CONVERTED.docx");
  // Nothing has been written yet, so the "(2)" comes from the plan counting the name it gave the
  // first form. The skipped file between them uses up no number.
  const std::string second = P(dir + "/Legal500_Submission_Template - CONVERTED (2).docx");
  EXPECT_EQ(plan["files"], (json::array({{{"source", P(a)}, {"output", first}},
                                         {{"source", P(notes)}, {"skipped", "not a Chambers or Legal 500 form or referee sheet"}},
                                         {{"source", P(b)}, {"output", second}}})));

  // The user saves a file under the first name while the window asks its questions.
  std::ofstream(first) << "someone's own";
  json ra = api.call("batch_convert", json::array({a, target, first, json::array({"rising"}), nullptr, true}));
  json rb = api.call("batch_convert", json::array({b, target, second, json::array({"leading"}), nullptr, false}));
  EXPECT_EQ(slurp(first), "someone's own");
  ASSERT_TRUE(ra.value("ok", false)) << ra.dump();
  ASSERT_TRUE(rb.value("ok", false)) << rb.dump();
  // Planned names are settled again at conversion. The first is now taken, so this form moves to
  // "(2)", and the next form, planned as "(2)", moves on to "(3)".
  EXPECT_EQ(ra["output"], second);
  EXPECT_EQ(rb["output"], P(dir + "/Legal500_Submission_Template - CONVERTED (3).docx"));
  EXPECT_EQ(ra["source"], P(a));
  // Each conversion asks once and gets its own answers, in call order. The extra parentheses keep
  // the macro from splitting its argument at the comma inside the braces.
  EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"rising"}, {"leading"}}));

  // Each output has its report beside it; answers the user never saw are said to be so.
  for (const json* r : {&ra, &rb}) {
    std::string out = (*r)["output"];
    ASSERT_EQ((*r)["report"], qv::api::report_path_for(out));
    EXPECT_NE(slurp((*r)["report"]).find("Output: " + out), std::string::npos);
  }
  auto says_defaults = [](const json& r) {
    for (const auto& w : r["warnings"])
      if (w.get<std::string>().find("questions were not shown") != std::string::npos) return true;
    return false;
  };
  // The last argument of batch_convert makes the difference: true adds the note about unseen
  // questions, false leaves it out.
  EXPECT_TRUE(says_defaults(ra));
  EXPECT_FALSE(says_defaults(rb));
  EXPECT_NE(slurp(ra["report"]).find("questions were not shown"), std::string::npos);

  json failed = {{"source", dir + "/c.docx"}, {"ok", false}, {"error", "The SOURCE is wrong."}};
  // The totals come from the records handed in: two successes and one hand-made failure in the
  // third argument, one skipped file in the fourth. The second argument is the folder that
  // receives the report.
  json report = api.call("batch_report", json::array({target, dir, json::array({ra, rb, failed}),
                                                      json::array({{{"source", notes}, {"reason", "not a form"}}})}));
  ASSERT_TRUE(report.contains("batch_report")) << report.dump();
  EXPECT_EQ(report["batch_report"], dir + "/Batch report " + qv::api::today() + ".txt");
  std::string text = slurp(report["batch_report"]);
  for (const char* part : {"Converted: 2, failed: 1, skipped: 1", "failed: The SOURCE is wrong.", "skipped: not a form"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

  // The sources must be an array. A bare path throws, unlike a refused save_report, which returns
  // a record with an error.
  EXPECT_THROW(api.call("batch_plan", json::array({target, a})), std::invalid_argument);
}

TEST_F(WindowBatch, SaveReportAndOpenOnlyReachOutputsThisProcessWrote) {
  std::vector<std::vector<std::string>> asked;
  qv::api::Api api(AskingConverter{&asked});
  const std::string stranger = dir + "/elsewhere.docx";
  // The record claims success, but this Api never wrote that output, so the call must return an
  // error and leave no report on disk.
  json forged = {{"ok", true}, {"direction", "x"}, {"output", stranger}};
  EXPECT_TRUE(api.call("save_report", json::array({forged, a, target})).contains("error"));
  EXPECT_FALSE(qv::api::exists(qv::api::report_path_for(stranger)));
  EXPECT_EQ(api.call("open_output", json::array({a})), false);

  // A real conversion makes its output known to the Api, so the same save_report call now
  // succeeds.
  json result = api.convert(a, target, dir + "/Banking.docx", std::vector<std::string>{"leading"}, std::nullopt);
  ASSERT_TRUE(result.value("ok", false)) << result.dump();
  json saved = api.call("save_report", json::array({result, a, target}));
  EXPECT_EQ(saved, (json{{"report", dir + "/Banking - report.txt"}}));
  EXPECT_NE(slurp(dir + "/Banking - report.txt").find("Source: " + a), std::string::npos);
  // Pressed again: a second file, the first kept.
  EXPECT_EQ(api.call("save_report", json::array({result, a, target})),
            (json{{"report", dir + "/Banking - report (2).txt"}}));
}

}  // namespace
