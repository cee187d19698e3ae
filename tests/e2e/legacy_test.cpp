// Legacy binary files made by LibreOffice, through the host operations and the command line:
// labelled, converted once per unchanged file, carried forward into the blank form.
#include "api/api.h"
#include "doc_convert/doc_convert.h"
#include "e2e.h"

#include <gtest/gtest.h>

#include <atomic>

namespace qv::e2e {
namespace {

using api::Api;
using namespace std::chrono_literals;
namespace detail = doc_convert::detail;

// The .docx sample as the readers see it; a result carried forward from its legacy copy
// must read back the same.
const json& sample_model() {
  // The sample is read once, on the first call, and the static keeps the returned reference valid
  // for the rest of the run. Bullets are taken out here, so a caller must pass its own model
  // through without_bullets before comparing.
  static const json m = without_bullets(api::read_form(sample("chambers_filled.docx"))["model"]);
  return m;
}

// Counts converter runs along the sequence detect, prepare, convert: 0 after detect, 1 after
// prepare, still 1 after convert, then 2 once the file's modification time has moved. Each
// expected count builds on the one before, so the order of the calls matters.
TEST(Legacy, DocThroughTheHostOperationsConvertsOncePerUnchangedFile) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string doc = legacy_copy(sample("chambers_filled.docx"), dir);
  ASSERT_TRUE(doc_convert::is_legacy_doc(doc));
  const std::string blank = copy_sample(dir, "chambers_blank.docx");
  // Taken before any operation runs, so the comparison at the end shows whether the legacy file
  // was written to.
  const std::string doc_bytes = bytes_of(doc);

  // The lambda below refers to this counter, which is declared first and therefore outlives the
  // override object.
  std::atomic<int> calls = 0;
  // The override only counts and then hands over to the real converter, so the results below come
  // from a true conversion.
  detail::Overrides counting({[&calls](const std::string& source, const std::string& output) {
    ++calls;
    return detail::soffice(source, output);
  }});
  Api api;

  // Labelling reads the bytes and never converts.
  EXPECT_EQ(api.detect(doc), (json{{"fmt", "chambers"}, {"label", "Chambers"}}));
  EXPECT_EQ(calls, 0);

  // Prepare reads the content of the source, so the one conversion happens here and convert reuses
  // its result.
  EXPECT_EQ(api.prepare(doc, blank),
            (json{{"needs", nullptr}, {"target_used", nullptr}, {"direction", "Chambers → Chambers (carry-forward)"}}));
  EXPECT_EQ(calls, 1);

  // The empty third argument leaves the output path to convert. The file expected below lies in
  // the folder that holds both inputs.
  json r = api.convert(doc, blank, "", std::nullopt, std::nullopt);
  ASSERT_EQ(r.value("ok", false), true) << r;
  EXPECT_EQ(calls, 1) << "an unchanged file is converted once per process";
  EXPECT_EQ(r["direction"], "Chambers → Chambers (carry-forward / new year)");
  EXPECT_EQ(r["output"], dir + "/Chambers_Submission_Template - CONVERTED.docx");
  // A search for the prefix that may only match at position 0 is a starts-with check, so the rest
  // of the warning can change freely.
  EXPECT_EQ(r["warnings"][0].get<std::string>().rfind("CARRY-FORWARD:", 0), 0u) << r["warnings"];
  EXPECT_EQ(without_bullets(api::read_form(r["output"])["model"]), sample_model());
  expect_opens_in_office(r["output"]);
  // Returns the path of the copy already converted, without another run; it is kept for comparison
  // and removal further down.
  const std::string cached = doc_convert::ensure_docx(doc);
  EXPECT_EQ(calls, 1);

  // Saved again: a new modification time is a new file.
  stdfs::last_write_time(doc, stdfs::last_write_time(doc) + 5s);
  // The first output still exists, so this run must pick the name ending in "(2)" and not write
  // over it.
  json again = api.convert(doc, blank, "", std::nullopt, std::nullopt);
  ASSERT_EQ(again.value("ok", false), true) << again;
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(again["output"], dir + "/Chambers_Submission_Template - CONVERTED (2).docx");
  expect_opens_in_office(again["output"]);
  const std::string recached = doc_convert::ensure_docx(doc);
  EXPECT_EQ(calls, 2);
  // The second conversion gets a file of its own and the first stays on disk, so a path handed out
  // earlier remains usable.
  EXPECT_NE(recached, cached);
  EXPECT_TRUE(stdfs::exists(cached));

  EXPECT_EQ(bytes_of(doc), doc_bytes);
  stdfs::remove(cached);
  stdfs::remove(recached);
}

// Follows the same carry-forward through separate commands: the file written by convert is the one
// read back afterwards.
TEST(Legacy, DocThroughTheCommandLine) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string doc = legacy_copy(sample("chambers_filled.docx"), dir);
  const std::string doc_bytes = bytes_of(doc);
  // The name holds a space, so the path has to reach the program as one argument.
  const std::string out = dir + "/carried forward.docx";

  CliRun r = cli({"detect", doc});
  EXPECT_EQ(r.record, (json{{"fmt", "chambers"}, {"label", "Chambers"}})) << r.raw;

  r = cli({"convert", doc, sample("chambers_blank.docx"), "--output", out});
  ASSERT_EQ(r.status, 0) << r.raw;
  EXPECT_EQ(r.record["ok"], true);
  EXPECT_EQ(r.record["output"], out);
  EXPECT_EQ(r.record["direction"], "Chambers → Chambers (carry-forward / new year)");

  r = cli({"read", out});
  ASSERT_EQ(r.status, 0) << r.raw;
  EXPECT_EQ(r.record["format"], "chambers");
  EXPECT_EQ(without_bullets(r.record["model"]), sample_model());
  expect_opens_in_office(out);
  EXPECT_EQ(bytes_of(doc), doc_bytes);
}

TEST(Legacy, DocAsTheBlankTarget) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string blank_doc = legacy_copy(sample("chambers_blank.docx"), dir);
  const std::string source = sample("legal500_filled.docx");
  Api api;

  json prep = api.prepare(source, blank_doc);
  // The default value makes an absent "needs" fail the comparison, and the assertion stops the
  // test before "lawyers" is read.
  ASSERT_EQ(prep.value("needs", json()), "ranked") << prep;
  std::vector<std::string> ranked;
  // Answers alternate from the first lawyer on, so three lawyers give Y, N, Y. The final check on
  // entry 0 relies on the first being Y.
  for (size_t i = 0; i < prep["lawyers"].size(); ++i) ranked.push_back(i % 2 ? "N" : "Y");

  json r = api.convert(source, blank_doc, "", std::nullopt, ranked);
  ASSERT_EQ(r.value("ok", false), true) << r;
  EXPECT_EQ(r["direction"], "Legal 500  →  Chambers");
  // A legacy target is not labelled by its form, so the name comes from the file's own.
  EXPECT_EQ(r["output"], dir + "/chambers_blank - CONVERTED.docx");
  json out = api::read_form(r["output"]);
  EXPECT_EQ(out["format"], "chambers");
  EXPECT_EQ(out["model"]["firm"]["name"], api::read_form(source)["model"]["firm"]["name"]);
  ASSERT_EQ(out["model"]["lawyers"]["leading_individuals"].size(), ranked.size());
  EXPECT_EQ(out["model"]["lawyers"]["leading_individuals"][0]["ch_ranked"], "Y");
  expect_opens_in_office(r["output"]);
}

TEST(Legacy, OldExcelWorkbookIsLabelledAsWordButRefusedByConvert) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string xls = legacy_copy(sample("chambers_referees.xlsx"), dir, "xls");
  ASSERT_TRUE(doc_convert::is_legacy_doc(xls));
  int calls = 0;
  // This override starts nothing and reports failure; its counter covers the convert and prepare
  // calls below and must stay at 0.
  detail::Overrides counting({[&calls](const std::string&, const std::string&) {
    ++calls;
    return false;
  }});
  Api api;
  EXPECT_EQ(api.detect(xls), (json{{"fmt", "legacy_doc"}, {"label", "Word .doc"}}));
  // The workbook is tried in each position, with a valid .docx in the other, so the error must
  // name the side that is at fault.
  for (const char* which : {"SOURCE", "TARGET"}) {
    const bool source = std::string(which) == "SOURCE";
    json r = api.convert(source ? xls : sample("chambers_filled.docx"), source ? sample("chambers_blank.docx") : xls,
                         dir + "/out.docx", std::nullopt, std::nullopt);
    EXPECT_EQ(r, (json{{"error", std::string("Old binary Excel (.xls) is not supported. Open the ") + which +
                                     " spreadsheet in Excel and 'Save As' .xlsx (Excel Workbook), then try again."}}));
  }
  // Prepare refuses it the same way, before any office program is started.
  EXPECT_EQ(api.prepare(xls, sample("chambers_blank.docx")),
            (json{{"error",
                   "Old binary Excel (.xls) is not supported. Open the SOURCE spreadsheet in Excel and 'Save As' "
                   ".xlsx (Excel Workbook), then try again."}}));
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(stdfs::exists(dir + "/out.docx"));
}

}  // namespace
}  // namespace qv::e2e
