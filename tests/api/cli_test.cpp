/*
 * Runs the command-line program as a separate process and judges it by its exit status, the JSON
 * record on standard output and the text on standard error. One helper starts the program and
 * captures both streams, and another parses the record. Inputs are tiny documents built in a
 * temporary folder or sample forms from the source tree. The expected statuses are 0 for success,
 * 1 when the work itself fails and 2 for a usage error. Several tests convert a form and then
 * start the program again to read the output back.
 */
#include "api/api.h"
#include "doc_convert/detail.h"
#include "support/support.h"
#include "util/fs.h"
#include "util/path.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using qv::test::make_docx;
using qv::test::para;
using qv::test::sdt;

// A status of -1 means the program did not start or ran out of time, so it matches none of the
// statuses the tests expect.
struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// The program itself, started without a shell, so no argument is ever reinterpreted.
CliRun cli(const std::vector<std::string>& args) {
  // The program path comes first, then each argument as its own element, so spaces and quotes need
  // no escaping here.
  std::vector<std::string> argv = {QV_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // The limit is 300,000 ms, or five minutes, so a hung program ends in a failed test and not an
  // endless run.
  auto r = qv::doc_convert::detail::run_process(argv, std::chrono::milliseconds(300'000));
  return {r.started && !r.timed_out ? r.exit_status : -1, r.output, r.error_output};
}

// Parsing throws if the output is empty or has anything after the JSON value, so each use also
// checks that exactly one record was printed.
json parsed(const CliRun& r) { return json::parse(r.out); }

TEST(Cli, UsageVersionAndHelp) {
  EXPECT_EQ(cli({"--version"}).out, "1.0.0\n");
  // The second case asks for help after a command that lacks its second path, and help must still
  // win over the usage error.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"convert", "a", "--help"}}) {
    CliRun r = cli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: quorvane-cli"), std::string::npos);
  }
  // The first case is a run with no arguments at all. The last two hold one valid and one invalid
  // value, so every item of a list has to be checked. The paths "a" and "b" are not created here,
  // yet status 2 is expected, so a bad option must be reported ahead of a missing file.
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
  for (const auto& c : usage_errors) {
    CliRun r = cli(c.args);
    EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << "nothing on standard output for a usage error";
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.err.rfind("quorvane-cli: ", 0), 0u) << r.err;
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
  // A file that does not exist is reported as an unknown format, with a null code and no error
  // record.
  EXPECT_EQ(parsed(cli({"detect", dir + "/none.docx"})), (json{{"fmt", nullptr}, {"label", "unknown"}}));

  r = cli({"prepare", memo, legal500});
  // A failure of the work itself still prints its record on standard output, unlike a usage error,
  // which leaves that stream empty.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(parsed(r), (json{{"error", "Could not recognise the file format (is it a Chambers or Legal 500 form?)."}}));
  r = cli({"prepare", chambers, legal500});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(parsed(r).contains("direction"));

  // The "/./" spells the same file differently, so comparing the two paths as plain text would
  // miss the match. The option is also given in its "--name=value" form here.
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
  // The single input_firm_name control in this document is enough for it to be read as the
  // "current" variant.
  EXPECT_EQ(parsed(cli({"read", legal500}))["variant"], "current");
  r = cli({"read", memo});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(parsed(r).contains("error"));
}

TEST(Cli, ConvertWritesBesideTheTargetUnderTheSuggestedName) {
  auto dir = qv::test::temp_dir();
  auto filled = make_docx(dir, "filled.docx", para("A1 Firm name"));
  auto blank = make_docx(dir, "blank.docx", para("A1 Firm name"));

  // Without --output, the result goes into the target's folder under a name taken from the
  // target's format, not from its file name.
  CliRun r = cli({"convert", filled, blank});
  ASSERT_EQ(r.status, 0) << r.out;
  json rec = parsed(r);
  EXPECT_EQ(rec["ok"], true);
  EXPECT_EQ(rec["output"], dir + "/Chambers_Submission_Template - CONVERTED.docx");
  EXPECT_EQ(rec["direction"], "Chambers → Chambers (carry-forward / new year)");
  EXPECT_TRUE(rec["summary"].is_array() && rec["warnings"].is_array());
  EXPECT_EQ(parsed(cli({"read", rec["output"]}))["format"], "chambers");
  // The same command again finds the first output in place and must take the next free name,
  // "(2)".
  EXPECT_EQ(parsed(cli({"convert", filled, blank}))["output"], dir + "/Chambers_Submission_Template - CONVERTED (2).docx");

  // The file was never created, yet the message is about the old format, so the extension has to
  // be judged before the file is opened.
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
  // The "needs" value says which question is open, and the answers then go to the option of the
  // same name, --ranked.
  EXPECT_EQ(prep["needs"], "ranked");
  ASSERT_FALSE(prep["lawyers"].empty());
  EXPECT_EQ(prep["lawyers"][0]["tier"], "Leading partner");
  // Answers are matched to lawyers by position, and a blank one is allowed. With four lawyers the
  // loop gives "Y,N,,N": odd positions add ",N" and even ones only a comma. The first answer is
  // written before the loop, which is why the list must not be empty.
  std::string ranked = "Y";
  for (size_t i = 1; i < prep["lawyers"].size(); ++i) ranked += i % 2 ? ",N" : ",";
  r = cli({"convert", samples + "legal500_filled.docx", chambers_blank, "--ranked", ranked, "--output",
           dir + "/out.docx"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(parsed(r)["direction"], "Legal 500  →  Chambers");

  r = cli({"read", samples + "chambers_referees.xlsx"});
  ASSERT_EQ(r.status, 0) << r.out;
  json sheet = parsed(r);
  // A referee sheet yields a "referees" list in place of the "model" that a form gives.
  EXPECT_EQ(sheet["format"], "chambers_ref");
  EXPECT_TRUE(sheet["referees"].is_array() && !sheet["referees"].empty());
  EXPECT_FALSE(sheet.contains("model"));
}

// File names with spaces, non-ASCII letters and what a shell would expand or split reach
// the program, and its output, unchanged (on Windows through the wide command line).
TEST(Cli, PathsWithSpacesNonAsciiAndShellCharacters) {
  namespace stdfs = std::filesystem;
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  const std::string dir = qv::test::temp_dir() + "/Zürich & Łódź (2024) 日本";
  // Paths are held as UTF-8 and go through to_path before reaching the file system, because on
  // Windows a narrow string would be read in the system's code page and the non-ASCII letters
  // could be lost.
  stdfs::create_directories(qv::fs::to_path(dir));
  const std::string source = dir + "/filled $(echo x); %PATH% ^&.docx";
  const std::string target = dir + "/blank 'quoted' \"twice\".docx";
  const std::string output = dir + "/out – €100 *.docx";
#ifdef _WIN32
  // Windows forbids * and " in file names.
  const std::string win_target = dir + "/blank 'quoted' twice.docx";
  const std::string win_output = dir + "/out – €100.docx";
  const std::string& tgt = win_target;
  const std::string& out = win_output;
#else
  const std::string& tgt = target;
  const std::string& out = output;
#endif
  stdfs::copy_file(qv::fs::to_path(samples + "chambers_filled.docx"), qv::fs::to_path(source));
  stdfs::copy_file(qv::fs::to_path(samples + "chambers_blank.docx"), qv::fs::to_path(tgt));

  EXPECT_EQ(parsed(cli({"detect", source}))["fmt"], "chambers");
  CliRun r = cli({"convert", source, tgt, "--output", out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Compared as paths and not as text, so a different separator style on Windows does not count as
  // a change.
  EXPECT_EQ(stdfs::path(qv::fs::to_path(parsed(r)["output"].get<std::string>())), qv::fs::to_path(out));
  r = cli({"read", out});
  ASSERT_EQ(r.status, 0) << r.out;
  const json firm = parsed(r)["model"]["firm"];
  // Guards the comparison below, which would also hold if both names were empty.
  EXPECT_FALSE(firm["name"].get<std::string>().empty());
  EXPECT_EQ(firm, parsed(cli({"read", source}))["model"]["firm"]);
}

}  // namespace

namespace {

TEST(Cli, BatchConvertsAFolderNeverOverwritesAndReportsEachFile) {
  namespace stdfs = std::filesystem;
  using qv::fs::to_path;
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  auto dir = qv::test::temp_dir();
  auto src = dir + "/forms";
  auto out = dir + "/out";
  stdfs::create_directories(to_path(src));
  stdfs::create_directories(to_path(out));
  const std::string banking = src + "/Banking - Chambers 2025.docx", blank = dir + "/blank.docx";
  stdfs::copy_file(to_path(samples + "chambers_filled.docx"), to_path(banking));
  stdfs::copy_file(to_path(samples + "legal500_blank.docx"), to_path(blank));
  make_docx(src, "memo.docx", para("Dear client"));
  // The byte count comes from the string's size, so zero bytes are written too. A failed assertion
  // leaves only this lambda, and the test carries on.
  auto write = [](const std::string& path, const std::string& bytes) {
    std::FILE* f = qv::fs::open_file(path, "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // A damaged legacy file: it may hold a form, so it is tried, and its conversion fails.
  write(src + "/broken.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0'));
  // Someone's own file under the name the batch would choose.
  const std::string mine = qv::fs::to_utf8(to_path(out) / to_path(qv::fs::to_utf8(
                               to_path(qv::api::Api().suggest_output(blank, banking)).filename())));
  // The file name comes from suggest_output, but the folder is the batch's output folder. It has
  // to be the batch's first choice of name, or the overwrite check below would prove nothing.
  write(mine, "mine");
  // Only one person is answered for, so the others must bring up the "No answer" warning checked
  // below.
  write(dir + "/answers.csv", "person,answer\nSandra Alexander,next_gen\n");

  CliRun r = cli({"batch", blank, src, "--output-dir", out, "--answers", dir + "/answers.csv", "--jobs", "2",
                  "--report"});
  EXPECT_EQ(r.status, 1) << "the broken file fails, so the batch reports a failure";
  json rec = parsed(r);
  // The three files in the folder end in three different ways: the sample form converts, the
  // damaged one fails and the memo is skipped without being tried.
  EXPECT_EQ(rec["converted"], 1);
  EXPECT_EQ(rec["failed"], 1);
  EXPECT_EQ(rec["skipped"], 1);
  EXPECT_EQ(to_path(rec["skipped_files"][0]["source"].get<std::string>()), to_path(src + "/memo.docx"));
  ASSERT_EQ(rec["results"].size(), 2u);
  // With two jobs either file may finish first, but the results are expected in a fixed order,
  // with the sample form ahead of the damaged file.
  json ok = rec["results"][0], bad = rec["results"][1];
  EXPECT_EQ(to_path(bad["source"].get<std::string>()), to_path(src + "/broken.doc"));
  EXPECT_EQ(bad["ok"], false);
  EXPECT_TRUE(bad["error"].is_string());
  EXPECT_EQ(to_path(ok["source"].get<std::string>()), to_path(banking));
  EXPECT_EQ(ok["ok"], true);
  EXPECT_NE(to_path(ok["output"].get<std::string>()), to_path(mine));
  EXPECT_EQ(qv::fs::read_file(mine), "mine") << "an existing file is never overwritten";
  EXPECT_TRUE(qv::api::exists(ok["report"].get<std::string>()));
  EXPECT_TRUE(qv::api::exists(rec["batch_report"].get<std::string>()));
  EXPECT_TRUE(ok["verification"].is_object());

  // The output is read back to show that the answer from the CSV placed the person in the matching
  // group of the converted form.
  json model = parsed(cli({"read", ok["output"]}))["model"];
  std::vector<std::string> next_gen;
  for (const auto& p : model["lawyers"]["next_gen"]) next_gen.push_back(p["name"]);
  EXPECT_NE(std::find(next_gen.begin(), next_gen.end(), "Sandra Alexander"), next_gen.end());
  EXPECT_NE(ok["warnings"].dump().find("No answer in the answers file for"), std::string::npos);
  // The text before "/2]" is left out of the match because the finishing order can vary. The total
  // is 2 because the skipped memo is not counted.
  EXPECT_NE(r.err.find("/2] Banking - Chambers 2025.docx … done"), std::string::npos) << r.err;

  // A missing source, zero jobs, an answers file that is really a document and an output folder
  // that does not exist all count as usage errors. Status 1 is kept for a batch that ran and had a
  // failure.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"batch", blank},
           {"batch", blank, src, "--jobs", "0"},
           {"batch", blank, src, "--answers", blank},
           {"batch", blank, src, "--output-dir", dir + "/none"}})
    EXPECT_EQ(cli(args).status, 2) << testing::PrintToString(args);
}

}  // namespace
