#include "api/api.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using qv::test::make_docx;
using qv::test::para;
using qv::test::sdt;

struct CliRun {
  int status;
  std::string out;
};

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CliRun cli(const std::vector<std::string>& args, const std::string& stderr_to = "/dev/null") {
  std::string cmd = quote(QV_CLI_PATH);
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>" + stderr_to;
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

json parsed(const CliRun& r) { return json::parse(r.out); }

TEST(Cli, UsageVersionAndHelp) {
  EXPECT_EQ(cli({"--version"}).out, "1.0.0\n");
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"convert", "a", "--help"}}) {
    CliRun r = cli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: quorvane-cli"), std::string::npos);
  }
  struct Case {
    std::vector<std::string> args;
  } usage_errors[] = {
      {{}},
      {{"frobnicate"}},
      {{"detect"}},
      {{"prepare", "only-one"}},
      {{"convert", "a", "b", "--output"}},
      {{"convert", "a", "b", "--colour", "red"}},
      {{"convert", "a", "b", "--tiers", "leading,gold"}},
      {{"convert", "a", "b", "--ranked", "Y,maybe"}},
  };
  auto dir = qv::test::temp_dir();
  for (const auto& c : usage_errors) {
    CliRun r = cli(c.args, dir + "/err.txt");
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << "nothing on standard output for a usage error";
    FILE* f = fopen((dir + "/err.txt").c_str(), "r");
    char line[256] = {};
    ASSERT_TRUE(f && fgets(line, sizeof line, f));
    fclose(f);
    EXPECT_EQ(std::string(line).rfind("quorvane-cli: ", 0), 0u) << line;
  }
}

TEST(Cli, PrintsOneRecordAndExitsByItsOutcome) {
  auto dir = qv::test::temp_dir();
  auto chambers = make_docx(dir, "c.docx", para("A1 Firm name"));
  auto legal500 = make_docx(dir, "l.docx", sdt("input_firm_name", ""));
  auto memo = make_docx(dir, "memo.docx", para("Dear client"));

  CliRun r = cli({"detect", chambers});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(parsed(r), (json{{"fmt", "chambers"}, {"label", "Chambers"}}));
  EXPECT_EQ(parsed(cli({"detect", dir + "/none.docx"})), (json{{"fmt", nullptr}, {"label", "unknown"}}));

  r = cli({"prepare", memo, legal500});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parsed(r), (json{{"error", "Could not recognise the file format (is it a Chambers or Legal 500 form?)."}}));
  r = cli({"prepare", chambers, legal500});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(parsed(r).contains("direction"));

  r = cli({"convert", chambers, dir + "/./c.docx", "--tiers=leading"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parsed(r)["error"].get<std::string>().rfind("The Source and Target are the same file.", 0), 0u);
  r = cli({"convert", chambers, legal500, "--output", legal500});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parsed(r), (json{{"error", "The output file cannot overwrite the source or the template."}}));

  r = cli({"read", chambers});
  EXPECT_EQ(r.status, 0);
  json doc = parsed(r);
  EXPECT_EQ(doc["format"], "chambers");
  EXPECT_EQ(doc["variant"], "chambers");
  EXPECT_TRUE(doc["model"].is_object());
  EXPECT_EQ(parsed(cli({"read", legal500}))["variant"], "current");
  r = cli({"read", memo});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(parsed(r).contains("error"));
}

TEST(Cli, ConvertWritesBesideTheTargetUnderTheSuggestedName) {
  auto dir = qv::test::temp_dir();
  auto filled = make_docx(dir, "filled.docx", para("A1 Firm name"));
  auto blank = make_docx(dir, "blank.docx", para("A1 Firm name"));

  CliRun r = cli({"convert", filled, blank});
  ASSERT_EQ(r.status, 0) << r.out;
  json rec = parsed(r);
  EXPECT_EQ(rec["ok"], true);
  EXPECT_EQ(rec["output"], dir + "/Chambers_Submission_Template - CONVERTED.docx");
  EXPECT_EQ(rec["direction"], "Chambers → Chambers (carry-forward / new year)");
  EXPECT_TRUE(rec["summary"].is_array() && rec["warnings"].is_array());
  EXPECT_EQ(parsed(cli({"read", rec["output"]}))["format"], "chambers");
  EXPECT_EQ(parsed(cli({"convert", filled, blank}))["output"], dir + "/Chambers_Submission_Template - CONVERTED (2).docx");

  r = cli({"convert", dir + "/old.xls", blank});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parsed(r)["error"].get<std::string>().rfind("Old binary Excel (.xls) is not supported. Open the SOURCE", 0), 0u);
}

TEST(Cli, SampleFormsThroughPrepareConvertAndRead) {
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  auto dir = qv::test::temp_dir();
  auto chambers_blank = make_docx(dir, "chambers.docx", para("A1 Firm name"));

  CliRun r = cli({"prepare", samples + "legal500_filled.docx", chambers_blank});
  ASSERT_EQ(r.status, 0) << r.out;
  json prep = parsed(r);
  EXPECT_EQ(prep["needs"], "ranked");
  ASSERT_FALSE(prep["lawyers"].empty());
  EXPECT_EQ(prep["lawyers"][0]["tier"], "Leading partner");
  std::string ranked = "Y";
  for (size_t i = 1; i < prep["lawyers"].size(); ++i) ranked += i % 2 ? ",N" : ",";
  r = cli({"convert", samples + "legal500_filled.docx", chambers_blank, "--ranked", ranked, "--output",
           dir + "/out.docx"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(parsed(r)["direction"], "Legal 500  →  Chambers");

  r = cli({"read", samples + "chambers_referees.xlsx"});
  ASSERT_EQ(r.status, 0) << r.out;
  json sheet = parsed(r);
  EXPECT_EQ(sheet["format"], "chambers_ref");
  EXPECT_TRUE(sheet["referees"].is_array() && !sheet["referees"].empty());
  EXPECT_FALSE(sheet.contains("model"));
}

}  // namespace

namespace {

TEST(Cli, BatchConvertsAFolderNeverOverwritesAndReportsEachFile) {
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  auto dir = qv::test::temp_dir();
  auto src = dir + "/forms";
  auto out = dir + "/out";
  ASSERT_EQ(system(("mkdir -p '" + src + "' '" + out + "' && cp '" + samples + "chambers_filled.docx' '" + src +
                    "/Banking - Chambers 2025.docx' && cp '" + samples + "legal500_blank.docx' '" + dir + "/blank.docx'")
                       .c_str()),
            0);
  make_docx(src, "memo.docx", para("Dear client"));
  FILE* f = nullptr;
  // A damaged legacy file: it may hold a form, so it is tried, and its conversion fails.
  f = fopen((src + "/broken.doc").c_str(), "wb");
  const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  fwrite(ole, 1, sizeof ole, f);
  for (int i = 0; i < 512; ++i) fputc(0, f);
  fclose(f);
  std::string mine = out + "/Legal500_Submission_Template - CONVERTED.docx";
  f = fopen(mine.c_str(), "w");
  fputs("mine", f);
  fclose(f);
  f = fopen((dir + "/answers.csv").c_str(), "w");
  fputs("person,answer\nSandra Alexander,next_gen\n", f);
  fclose(f);

  CliRun r = cli({"batch", dir + "/blank.docx", src, "--output-dir", out, "--answers", dir + "/answers.csv",
                  "--jobs", "2", "--report"},
                 dir + "/progress.txt");
  EXPECT_EQ(r.status, 1) << "the broken file fails, so the batch reports a failure";
  json rec = parsed(r);
  EXPECT_EQ(rec["converted"], 1);
  EXPECT_EQ(rec["failed"], 1);
  EXPECT_EQ(rec["skipped"], 1);
  EXPECT_EQ(rec["skipped_files"][0]["source"], src + "/memo.docx");
  ASSERT_EQ(rec["results"].size(), 2u);
  json ok = rec["results"][0], bad = rec["results"][1];
  EXPECT_EQ(bad["source"], src + "/broken.doc");
  EXPECT_EQ(ok["source"], src + "/Banking - Chambers 2025.docx");
  EXPECT_EQ(ok["ok"], true);
  EXPECT_NE(ok["output"], mine);
  EXPECT_EQ(bad["ok"], false);
  EXPECT_TRUE(bad["error"].is_string());
  f = fopen(mine.c_str(), "r");
  char buf[8] = {};
  ASSERT_TRUE(f && fgets(buf, sizeof buf, f));
  fclose(f);
  EXPECT_STREQ(buf, "mine") << "an existing file is never overwritten";
  EXPECT_TRUE(qv::api::exists(ok["report"].get<std::string>()));
  EXPECT_TRUE(qv::api::exists(rec["batch_report"].get<std::string>()));

  json model = parsed(cli({"read", ok["output"]}))["model"];
  std::vector<std::string> next_gen;
  for (const auto& p : model["lawyers"]["next_gen"]) next_gen.push_back(p["name"]);
  EXPECT_EQ(next_gen, std::vector<std::string>{"Sandra Alexander"});
  std::string warnings = ok["warnings"].dump();
  EXPECT_NE(warnings.find("No answer in the answers file for"), std::string::npos);

  f = fopen((dir + "/progress.txt").c_str(), "r");
  std::string progress;
  while (f && fgets(buf, sizeof buf, f)) progress += buf;
  if (f) fclose(f);
  EXPECT_NE(progress.find("/2] Banking - Chambers 2025.docx … done"), std::string::npos) << progress;

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"batch", dir + "/blank.docx"},
           {"batch", dir + "/blank.docx", src, "--jobs", "0"},
           {"batch", dir + "/blank.docx", src, "--answers", dir + "/blank.docx"},
           {"batch", dir + "/blank.docx", src, "--output-dir", dir + "/none"}})
    EXPECT_EQ(cli(args).status, 2) << testing::PrintToString(args);
}

}  // namespace
