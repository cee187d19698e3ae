#include "api/batch.h"
#include "api/report_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::api::AnswersError;
using qv::api::json;
using qv::api::parse_answers_csv;

TEST(BatchAnswers, ReadsCodesLabelsQuotesAndNameForms) {
  auto a = parse_answers_csv(
      "\xEF\xBB\xBFPerson,Answer\r\n"
      "Helena Marsh,next_gen\r\n"
      "\"Brzeziński, Tomasz\",Leading partner\r\n"
      "\r\n"
      "  anna   NOWAK ,Leading associate\n"
      "Piotr Zieliński,yes\n"
      "Sandra Alexander,\n");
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
  std::string text = qv::api::report_text(result, "/in/Banking.docx", "/in/blank.docx", "2026-12-14");
  for (const char* part : {"Direction: Chambers → Legal 500", "Source: /in/Banking.docx", "Target: /in/blank.docx",
                           "Output: /out/Banking - Legal 500.docx", "Date: 2026-12-14", "- Firm: Harrowgate Lisle LLP",
                           "- Lawyers: categories were assigned", "read back from the output: 31, missing: 1",
                           "- Publishable matter 3 — client name: Delta"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  EXPECT_EQ(qv::api::report_path_for("/out/Banking - Legal 500.docx"), "/out/Banking - Legal 500 - report.txt");
}

}  // namespace
