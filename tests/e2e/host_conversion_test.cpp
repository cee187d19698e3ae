// Conversions through the host operations with the real driver and the bundled forms:
// reports, refusals, output naming, and what is (not) left on disk afterwards.
#include "api/api.h"
#include "e2e.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>

namespace qv::e2e {
namespace {

using api::Api;
using doc_convert::detail::Converter;
using doc_convert::detail::Overrides;

// get throws on an element that is not a string, so a report with a wrong type fails the test
// instead of being converted.
std::vector<std::string> strings(const json& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.get<std::string>());
  return out;
}

// Lists the names directly inside the folder, without their contents. Comparing two listings
// reveals added or leftover files but not changed ones, so the tests compare bytes separately.
std::set<std::string> listing(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// The expected checklist depends on the year in which the test runs, so it cannot be a fixed text.
int current_year() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The Windows function takes the result first and the time second, the reverse of localtime_r.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm_year counts from 1900, so 126 means 2026.
  return local.tm_year + 1900;
}

// The review checklist expected for the bundled filled Chambers form in `year`.
std::vector<std::string> chambers_checklist(int year) {
  // Matters of the sample with the latest year in their dates, publishable then confidential.
  const std::pair<const char*, int> latest[] = {{"Baltic Rail Leasing S.A.", 2025},
                                                {"Northmoor Capital Partners", 2025},
                                                {"Amberline Logistics", 2025},
                                                {"Orion Mutual Insurance", 2026},
                                                {"Silverpine Family Office", 2025}};
  // The order of these lines is part of the expectation, since the caller compares them one by one
  // with the start of the warnings.
  std::vector<std::string> lines = {
      "CARRY-FORWARD: data from last year's submission was copied into this year's form (same directory, new "
      "year). Review and update the items below before submitting."};
  std::string old;
  // A matter is old when its latest year is before last year. For 2026 nothing qualifies, since
  // 2025 is not less than 2025; for 2027 the four matters of 2025 are listed, joined by "; ", and
  // the one of 2026 is not.
  for (const auto& [name, y] : latest)
    if (y < year - 1) old += (old.empty() ? "" : "; ") + std::string(name) + " (latest date " + std::to_string(y) + ")";
  // With no old matters the line is left out entirely rather than shown with an empty list.
  if (!old.empty())
    lines.push_back("Matters outside the ~12-month window (consider removing or updating the dates): " + old);
  lines.push_back("Matters marked 'Ongoing/Current' — update the status and dates: Vistula Energy Holdings");
  lines.push_back(
      "Clients marked 'New' last year — check whether they are still new: Baltic Rail Leasing S.A., Northmoor "
      "Capital Partners, Silverpine Family Office");
  lines.push_back(
      "Also update manually: partner/lawyer counts, matter values, and add new matters/lawyers from the past year.");
  return lines;
}

TEST(HostConversion, ChambersCarryForwardWithChecklistAndUniqueNames) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string src = copy_sample(dir, "chambers_filled.docx");
  const std::string tgt = copy_sample(dir, "chambers_blank.docx");
  // Taken before any call, to prove at the end that neither input was changed.
  const std::string src_bytes = bytes_of(src), tgt_bytes = bytes_of(tgt);
  Api api;

  // prepare gives a shorter direction text than convert does below. The json type here keeps
  // insertion order, so the order of the keys counts in the comparison.
  EXPECT_EQ(api.prepare(src, tgt),
            (json{{"needs", nullptr}, {"target_used", nullptr}, {"direction", "Chambers → Chambers (carry-forward)"}}));

  // With an empty output path the name is derived from the target and the file lands in the
  // target's folder, which is why the samples were copied to a temporary one.
  json first = api.convert(src, tgt, "", std::nullopt, std::nullopt);
  // An error record has no "ok" key, so value falls back to false and the whole record is printed.
  ASSERT_EQ(first.value("ok", false), true) << first;
  EXPECT_EQ(first["output"], dir + "/Chambers_Submission_Template - CONVERTED.docx");
  EXPECT_EQ(first["direction"], "Chambers → Chambers (carry-forward / new year)");
  // The counts, including the 115 answers, belong to the bundled sample and have to be updated
  // together with it.
  EXPECT_EQ(strings(first["summary"]),
            (std::vector<std::string>{"Firm: Kestrel Whitlow Sp.k.", "Department: Banking & Finance", "Heads: 2",
                                      "Clients (publishable / confidential): 4 / 2",
                                      "Matters (publishable / confidential): 4 / 2",
                                      "Checked: 115 answers read back from the output, all present"}));
  // The checklist comes first and whole; the writer's own lines may follow it.
  const auto expected = chambers_checklist(current_year());
  const auto warnings = strings(first["warnings"]);
  // Must stop the test if it fails, because the next line builds an iterator that would run past
  // the end of a shorter list.
  ASSERT_GE(warnings.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(warnings.begin(), warnings.begin() + long(expected.size())), expected);

  // The same request again, now that the first output exists: the name gets " (2)" and the earlier
  // result stays.
  json second = api.convert(src, tgt, "", std::nullopt, std::nullopt);
  ASSERT_EQ(second.value("ok", false), true) << second;
  EXPECT_EQ(second["output"], dir + "/Chambers_Submission_Template - CONVERTED (2).docx");
  EXPECT_EQ(second["warnings"], first["warnings"]);

  EXPECT_EQ(bytes_of(src), src_bytes);
  EXPECT_EQ(bytes_of(tgt), tgt_bytes);
  // An exact comparison, so a temporary file left by either run would fail it as well.
  EXPECT_EQ(listing(dir), (std::set<std::string>{"chambers_filled.docx", "chambers_blank.docx",
                                                 "Chambers_Submission_Template - CONVERTED.docx",
                                                 "Chambers_Submission_Template - CONVERTED (2).docx"}));
  // Everything the form held reads back from the result.
  const json source_model = without_bullets(api::read_form(src)["model"]);
  // Without this check, two null models would compare equal below and prove nothing.
  ASSERT_TRUE(source_model.is_object());
  for (const auto& out : {first["output"], second["output"]}) {
    EXPECT_EQ(without_bullets(api::read_form(out.get<std::string>())["model"]), source_model) << out;
    expect_opens_in_office(out);
  }
}

TEST(HostConversion, EmptySourceWarnsFirstAndStillWrites) {
  QV_REQUIRE_OFFICE();
  const std::string dir = test::temp_dir();
  const std::string blank = copy_sample(dir, "chambers_blank.docx");
  // The blank form is the source in both cases. The carry-forward target is a copy under another
  // name, because convert refuses a source and target that are the same file.
  struct Case {
    std::string target, direction, warning;
  } cases[] = {
      {copy_sample(dir, "chambers_blank.docx", "this year.docx"), "Chambers → Chambers (carry-forward / new year)",
       "WARNING: the source file looks EMPTY — did you select a FILLED last-year form?"},
      {copy_sample(dir, "legal500_blank.docx"), "Chambers  →  Legal 500",
       "WARNING: the source file looks EMPTY (no firm name and no matters). Did you select a FILLED form rather "
       "than a blank template?"},
  };
  const std::string blank_bytes = bytes_of(blank);
  Api api;
  for (const auto& c : cases) {
    json r = api.convert(blank, c.target, "", std::nullopt, std::nullopt);
    ASSERT_EQ(r.value("ok", false), true) << r;
    EXPECT_EQ(r["direction"], c.direction);
    // Stops here on an empty list, since the next line reads its first element. Other warnings may
    // follow, but this one must lead.
    ASSERT_FALSE(r["warnings"].empty());
    EXPECT_EQ(r["warnings"][0], c.warning);
    EXPECT_EQ(r["summary"][0], "Firm: —");
    expect_opens_in_office(r["output"]);
  }
  EXPECT_EQ(bytes_of(blank), blank_bytes);
}

TEST(HostConversion, RefusalsWriteNothing) {
  const std::string dir = test::temp_dir();
  const std::string filled = copy_sample(dir, "chambers_filled.docx");
  const std::string blank = copy_sample(dir, "chambers_blank.docx");
  // Built here from a heading and two labelled rows, which is enough for convert to recognise a
  // barristers' form.
  const std::string bar = test::make_docx(
      dir, "bar.docx",
      test::para("Chambers UK Bar — submission form") +
          test::table({{"A1 Name of set", "Lincoln Row Chambers"}, {"A2 Head of chambers", "J. Ashdown KC"}}));
  // A legacy target: opening it would run the office converter, which counts.
  const std::string legacy_target = dir + "/this year.doc";
  // Only the signature of the old binary format matters, so zero bytes fill the rest. The length
  // is given explicitly so that copying does not depend on a terminating zero.
  fs::atomic_write(legacy_target, std::string(doc_convert::detail::kOleMagic, 8) + std::string(512, '\0'));
  int converter_calls = 0;
  // Replaces the office converter with one that counts its calls and reports failure. It captures
  // the counter by reference, so the counter is declared first and outlives it.
  Overrides counting({[&](const std::string&, const std::string&) {
    ++converter_calls;
    return false;
  }});

  const std::string bar_label = "Chambers Bar (barristers)";
  // The .xls files are never created, so those refusals rest on the name alone, whatever its
  // letter case. When both are .xls the message is about the source, which shows that it is
  // checked first.
  struct Case {
    std::string source, target, error;
  } cases[] = {
      {dir + "/last year.xls", dir + "/this year.xls",
       "Old binary Excel (.xls) is not supported. Open the SOURCE spreadsheet in Excel and 'Save As' .xlsx (Excel "
       "Workbook), then try again."},
      {filled, dir + "/THIS YEAR.XLS",
       "Old binary Excel (.xls) is not supported. Open the TARGET spreadsheet in Excel and 'Save As' .xlsx (Excel "
       "Workbook), then try again."},
      {bar, legacy_target,
       "The SOURCE looks like a " + bar_label +
           " submission form. Quorvane currently supports law-firm Chambers / Legal 500 submissions — the " +
           bar_label + " format is not yet supported."},
      {"./chambers_filled.docx", filled,
       "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK template as Target."},
  };
  // Taken after every input has been written, so any difference later comes from the conversions.
  const auto before = listing(dir);
  const std::string filled_bytes = bytes_of(filled), bar_bytes = bytes_of(bar);
  const auto cwd = stdfs::current_path();
  // The last case names its source relative to the current folder, to show that two spellings of
  // one file are recognised. The setting is process-wide and is restored after the loop, which
  // uses EXPECT so that a failed case cannot return early.
  stdfs::current_path(dir);
  Api api;
  for (const auto& c : cases) {
    EXPECT_EQ(api.convert(c.source, c.target, "", std::nullopt, std::nullopt), (json{{"error", c.error}})) << c.source;
    // An explicit output path must be refused with the same sentence and must not create the file.
    EXPECT_EQ(api.convert(c.source, c.target, dir + "/out.docx", std::nullopt, std::nullopt), (json{{"error", c.error}}))
        << c.source;
  }
  stdfs::current_path(cwd);
  EXPECT_EQ(converter_calls, 0) << "the target was opened";
  EXPECT_TRUE(api.produced().empty());
  EXPECT_EQ(listing(dir), before);
  EXPECT_EQ(bytes_of(filled), filled_bytes);
  EXPECT_EQ(bytes_of(bar), bar_bytes);
  // detect reports a barristers' form simply as unknown, while convert names the kind in its
  // refusal.
  EXPECT_EQ(api.detect(bar), (json{{"fmt", nullptr}, {"label", "unknown"}}));
}

TEST(HostConversion, LockedOutputGivesThePermissionSentenceAndLeavesNoTemporaryFile) {
  const std::string dir = test::temp_dir();
  const std::string sentence =
      "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different name, then try "
      "again.";
  stdfs::create_directories(dir + "/locked folder");
  stdfs::create_directories(dir + "/open file");
  const std::string earlier = dir + "/open file/result.docx";
  // Has to be written before the attribute is set, because afterwards the file cannot be changed.
  fs::atomic_write(earlier, "an earlier result the user is editing");
  // The attributes are cleared when these objects go out of scope, also when the test is skipped
  // on the next line.
  Immutable folder(dir + "/locked folder"), file(earlier);
  if (!folder.ok() || !file.ok()) GTEST_SKIP() << "chattr does not work here";

  // A folder that takes no files is named as such; a locked file gets the sentence about the file.
  const std::string folder_sentence =
      "Quorvane cannot write to the folder “" + dir + "/locked folder”. Choose another folder with Save as….";
  // The cases cover a Chambers form, a Legal 500 form and a referee spreadsheet, so each kind of
  // output has to report the failure in the same way.
  struct Case {
    std::string source, target, output, error;
  } cases[] = {
      {sample("chambers_filled.docx"), sample("chambers_blank.docx"), dir + "/locked folder/result.docx",
       folder_sentence},
      {sample("chambers_filled.docx"), sample("legal500_blank.docx"), earlier, sentence},
      {sample("chambers_referees.xlsx"), sample("legal500_referees_blank.xlsx"), dir + "/locked folder/referees.xlsx",
       folder_sentence},
  };
  Api api;
  for (const auto& c : cases) {
    EXPECT_EQ(api.convert(c.source, c.target, c.output, std::nullopt, std::nullopt), (json{{"error", c.error}}))
        << c.output;
    // This matters most for the locked file: its folder still accepts new files, so a temporary
    // one could be created there and left behind when replacing the result fails.
    EXPECT_FALSE(stdfs::exists(c.output + ".tmp")) << c.output;
  }
  EXPECT_TRUE(listing(dir + "/locked folder").empty());
  EXPECT_EQ(listing(dir + "/open file"), std::set<std::string>{"result.docx"});
  // The earlier result must survive the failed save byte for byte, and no failed run may be
  // recorded as produced.
  EXPECT_EQ(bytes_of(earlier), "an earlier result the user is editing");
  EXPECT_TRUE(api.produced().empty());
}

}  // namespace
}  // namespace qv::e2e
