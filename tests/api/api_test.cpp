#include "api/api.h"

#include "convert/errors.h"
#include "convert/driver.h"
#include "docx_io/package.h"
#include "docx_io/settings.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <chrono>
#include <thread>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

namespace stdfs = std::filesystem;
using qv::api::Api;
using qv::api::json;
using qv::convert::LawyerDialog;
using qv::convert::ReportRecord;
using qv::test::make_docx;
using qv::test::para;
using qv::test::sdt;
using qv::test::temp_dir;

// A path as the program gives it back after normalising it: in the system's own spelling,
// with backslashes on Windows.
json native(json j) {
#ifdef _WIN32
  // Every slash in the string is replaced, also inside an error message, so an expected value
  // passed through here must hold no slash that is not part of a path.
  if (j.is_string()) {
    auto s = j.get<std::string>();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
  }
  // A scalar iterates over itself: only objects and arrays recurse.
  if (j.is_structured())
    for (auto& v : j) v = native(v);
#endif
  // Outside Windows the value comes back unchanged, so expectations can be wrapped in this call on
  // every platform.
  return j;
}

// These two paragraphs are enough for the file to be recognised as Chambers. It holds no answers
// and no lawyers, so as a source it counts as empty and needs no dialog.
std::string chambers_docx(const std::string& dir, const std::string& name) {
  return make_docx(dir, name, para("A1 Firm name") + para("A2 Practice area"));
}
// An empty firm makes a blank template. With a firm name the same form counts as already used, and
// is reported as "submitted by: " plus that name.
std::string legal500_docx(const std::string& dir, const std::string& name, const std::string& firm = "") {
  return make_docx(dir, name, sdt("input_firm_name", firm) + para("Publishable matter"));
}
std::string write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are on disk before
  // the path is returned. Binary mode keeps Windows from changing line endings.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}
// A legacy binary Word file: the compound-file signature and some text.
std::string legacy_doc(const std::string& path, const std::string& text) {
  // Only the signature is real: the text starts at byte 8 + 100 = 108 with no valid structure
  // around it, so it can be found only by searching the raw bytes.
  return write_file(path, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0') + text);
}

// Stands in for the driver: saves a copy of the target where it is told to.
ReportRecord copy_target(const std::string&, const std::string& target, const std::string& output,
                         const LawyerDialog&, const LawyerDialog&) {
  // Opening and saving, instead of copying bytes, proves that the target was a readable package
  // and leaves a real Word file that a test can open again.
  qv::docx_io::Document doc(target);
  doc.save(output);
  // The fields for the read-back check stay at their defaults, which is why the expected record
  // further down has 0 checked and an empty missing list.
  ReportRecord r;
  r.direction = "Chambers  →  Legal 500";
  r.summary = {"Firm: —"};
  r.warnings = {"a note"};
  r.output_path = output;
  return r;
}

// The content decides, not the extension: "l500.bin" is still a Legal 500 form. A missing file
// answers "unknown" like an unrecognised one, without an exception.
TEST(FileLabel, DetectsByContentAndSniffsLegacyFiles) {
  auto dir = temp_dir();
  struct Case {
    std::string path;
    json fmt;
    std::string label;
  } cases[] = {
      {chambers_docx(dir, "whatever.docx"), "chambers", "Chambers"},
      {legal500_docx(dir, "l500.bin"), "legal500", "Legal 500"},
      {write_file(dir + "/notes.txt", "just text"), nullptr, "unknown"},
      {dir + "/missing.docx", nullptr, "unknown"},
      {legacy_doc(dir + "/old.doc", "A1 Firm name ... B1"), "chambers", "Chambers"},
      {legacy_doc(dir + "/plain.doc", "nothing known here"), "legacy_doc", "Word .doc"},
      {legacy_doc(dir + "/sheet.xls", "Sheet1"), "legacy_doc", "Word .doc"},
      // An unsupported Chambers variant keeps the generic label.
      {legacy_doc(dir + "/bar.doc", "A1 Firm name, name of set"), "legacy_doc", "Word .doc"},
  };
  Api api;
  for (const auto& c : cases) {
    json got = api.detect(c.path);
    // Whole records are compared, so an extra key would fail too. The "legacy" flag that
    // accept_path gives an old .doc is not part of this answer.
    EXPECT_EQ(got, (json{{"fmt", c.fmt}, {"label", c.label}})) << c.path;
  }
}

// SetUp runs again for each test, so a test may add, replace or remove files without affecting the
// next one. Both forms are blank inside, whatever the name "filled.docx" suggests; tests that need
// answers in a form make their own.
class ApiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_dir();
    source = chambers_docx(dir, "filled.docx");
    target = legal500_docx(dir, "blank form.docx");
  }
  std::string dir, source, target;
};

TEST_F(ApiFiles, SuggestsTheDirectoryNameBesideTheTargetAndCountsUp) {
  Api api;
  // The target was recognised, so the suggestion uses the template's standard name and drops
  // "blank form".
  EXPECT_EQ(api.suggest_output(target), dir + "/Legal500_Submission_Template - CONVERTED.docx");
  // Any existing file blocks a name, whatever it holds. With the plain name and "(2)" both taken
  // the answer is "(3)"; numbering starts at 2 because the plain name counts as the first.
  write_file(dir + "/Legal500_Submission_Template - CONVERTED.docx", "x");
  write_file(dir + "/Legal500_Submission_Template - CONVERTED (2).docx", "x");
  EXPECT_EQ(api.suggest_output(target), dir + "/Legal500_Submission_Template - CONVERTED (3).docx");
}

TEST_F(ApiFiles, SuggestsFromTheFileNameForUnknownTargets) {
  // With no recognised format the file's own stem is kept. The extension survives only if the
  // output can have it: ".XLSX" stays, in its own case, while ".doc" and a missing extension
  // become ".docx".
  Api api;
  EXPECT_EQ(api.suggest_output(write_file(dir + "/notes.doc", "?")), dir + "/notes - CONVERTED.docx");
  EXPECT_EQ(api.suggest_output(write_file(dir + "/Sheet.XLSX", "?")), dir + "/Sheet - CONVERTED.XLSX");
  EXPECT_EQ(api.suggest_output(write_file(dir + "/README", "?")), dir + "/README - CONVERTED.docx");
}

TEST_F(ApiFiles, SuggestsDocumentsForATargetInTheDropFolder) {
  Api api;
  // Empty content is accepted and stored as an empty file. Its format is therefore unknown, and
  // the suggested name comes from "blank.docx".
  json dropped = api.accept_dropped("target", "blank.docx", "");
  ASSERT_FALSE(dropped.contains("error")) << dropped;
#ifdef _WIN32
  const char* home_var = "USERPROFILE";
  auto set_home = [&](const std::string& v) { _putenv_s(home_var, v.c_str()); };
#else
  const char* home_var = "HOME";
  auto set_home = [&](const std::string& v) { setenv(home_var, v.c_str(), 1); };
#endif
  const char* old_home = std::getenv(home_var);
  // The value is copied before the variable is changed, because setting it may invalidate the
  // pointer that getenv returned.
  std::string saved = old_home ? old_home : "";
  std::string home = temp_dir();
  set_home(home);
  // A dropped file is a stored copy, so its own folder is no use to the user and the suggestion
  // moves to the home folder. Comparing as paths makes the kind of slash irrelevant on Windows.
  EXPECT_EQ(stdfs::path(api.suggest_output(dropped["path"])), stdfs::path(home + "/blank - CONVERTED.docx"));
  // Once a Documents folder exists it wins over the bare home folder. The folder is looked up on
  // each call, so the same Api notices the change.
  stdfs::create_directory(home + "/Documents");
  EXPECT_EQ(stdfs::path(api.suggest_output(dropped["path"])),
            stdfs::path(home + "/Documents/blank - CONVERTED.docx"));
  // The environment belongs to the whole process, so later tests would otherwise see the temporary
  // home.
  set_home(saved);
}

TEST_F(ApiFiles, ConvertingAgainNeverOverwritesAnEarlierResult) {
  Api api(copy_target);
  const std::string first = dir + "/Legal500_Submission_Template - CONVERTED.docx";
  const std::string second = dir + "/Legal500_Submission_Template - CONVERTED (2).docx";
  const std::string third = dir + "/Legal500_Submission_Template - CONVERTED (3).docx";

  // An empty output asks the Api to choose the name. The first call gets the plain name, and the
  // same call repeated gets "(2)".
  json r1 = api.convert(source, target, "", std::nullopt, std::nullopt);
  EXPECT_EQ(r1, (json{{"ok", true},
                      {"direction", "Chambers  →  Legal 500"},
                      {"summary", {"Firm: —"}},
                      {"warnings", {"a note"}},
                      {"verification", {{"checked", 0}, {"missing", json::array()}}},
                      {"output", first}}));
  EXPECT_EQ(api.convert(source, target, "", std::nullopt, std::nullopt)["output"], second);
  // Here the caller names "(2)" outright. This Api wrote that file, so it moves on to "(3)" and
  // does not replace its own result.
  EXPECT_EQ(api.convert(source, target, second, std::nullopt, std::nullopt)["output"], third);
  // The set holds normalised paths, so the expected ones go through native() for Windows.
  EXPECT_EQ(api.produced(), (std::set<std::string>{native(first), native(second), native(third)}));

  // A result that has gone away may be written again under its own name.
  stdfs::remove(second);
  // The path is still in the produced set, but the file is gone. Protection needs both, so the
  // name is free again.
  EXPECT_EQ(api.convert(source, target, second, std::nullopt, std::nullopt)["output"], second);
}

TEST_F(ApiFiles, OverwritesAnOutputThatAnotherRunWrote) {
  Api api(copy_target);
  // The file was made outside this Api, so the protection of earlier results does not apply and
  // the given name is used as it stands. Asking the user first is the part of check_output.
  const std::string out = write_file(dir + "/mine.docx", "from yesterday");
  EXPECT_EQ(api.convert(source, target, out, std::nullopt, std::nullopt)["output"], out);
  // The old content was plain text and would not open as a package, so a successful open shows
  // that it was replaced.
  EXPECT_TRUE(qv::docx_io::Document(out).root);
}

TEST_F(ApiFiles, RefusesTheSameFileInTwoSpellings) {
  Api api(copy_target);
  auto cwd = stdfs::current_path();
  // Relative spellings only mean these files while the process stands in their folder. The folder
  // is restored before the results are checked.
  stdfs::current_path(dir);
  json r = api.convert("./filled.docx", source, "", std::nullopt, std::nullopt);
  // In this call the source and target differ, and it is the output that repeats the target. The
  // folder "sub" is never created, so the source path makes sense only once ".." has been folded
  // away.
  json r2 = api.convert("sub/../filled.docx", target, "./blank form.docx", std::nullopt, std::nullopt);
  stdfs::current_path(cwd);
  EXPECT_EQ(r, (json{{"error",
                      "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK "
                      "template as Target."}}));
  EXPECT_EQ(r2, (json{{"error", "The output file cannot overwrite the source or the template."}}));
  EXPECT_TRUE(api.produced().empty());
}

TEST_F(ApiFiles, HandsTheAnswersToTheConversion) {
  std::vector<std::optional<std::vector<std::string>>> seen;
  Api api([&](const std::string&, const std::string&, const std::string& out, const LawyerDialog& tiers,
              const LawyerDialog& ranked) {
    // Each conversion adds two entries, tiers and then ranked, so seen[0] and seen[1] belong to
    // a.docx and seen[2] and seen[3] to b.docx. An absent callback is recorded as nullopt, which
    // keeps it distinct from a callback that returns an empty list.
    seen.push_back(tiers ? tiers({}) : std::nullopt);
    seen.push_back(ranked ? ranked({}) : std::nullopt);
    ReportRecord r;
    r.output_path = out;
    return r;
  });
  std::vector<std::string> tiers = {"rising", "leading"}, ranked = {"Y", "", "N"};
  api.convert(source, target, dir + "/a.docx", tiers, std::nullopt);
  api.convert(source, target, dir + "/b.docx", std::nullopt, ranked);
  ASSERT_EQ(seen.size(), 4u);
  // The callback was asked about no lawyers at all, yet returns the full list: the answers are
  // passed on as given and not cut to the number of lawyers.
  EXPECT_EQ(seen[0], tiers);
  EXPECT_FALSE(seen[1]);  // no list, no callback
  EXPECT_FALSE(seen[2]);
  EXPECT_EQ(seen[3], ranked);
}

TEST_F(ApiFiles, MapsEveryFailureToARecord) {
  // Each row throws one kind of failure from inside the conversion. Messages of a ConvertError
  // reach the user word for word, while "boom" and "disk full" are replaced by fixed advice. For a
  // SaveError the second argument selects the permission wording, and the error code ENOSPC the
  // disk-full one.
  struct Case {
    std::function<void()> fail;
    json expected;
  } cases[] = {
      {[] { throw qv::convert::Cancelled(); }, json{{"cancelled", true}}},
      {[] { throw qv::convert::ConvertError("The SOURCE is wrong."); }, json{{"error", "The SOURCE is wrong."}}},
      {[] { throw qv::docx_io::SaveError("locked", true); }, json{{"error", qv::api::permission_message(false)}}},
      {[] { throw qv::docx_io::SaveError("disk full", false, ENOSPC); },
       json{{"error",
             "Cannot save the output — the disk is full. Free some space or choose another location, then try "
             "again."}}},
      {[] { throw std::runtime_error("boom"); },
       json{{"error",
             "Quorvane could not process these files — one of them may be damaged or built in an unusual way. Open "
             "it in Word (or Excel), save it again, then try again."}}},
  };
  for (const auto& c : cases) {
    // The generic parameters accept the conversion's arguments without naming them. The empty
    // return only gives the lambda a value to end on, since each row throws first.
    Api api([&](auto&&...) -> ReportRecord {
      c.fail();
      return {};
    });
    EXPECT_EQ(api.convert(source, target, dir + "/out.docx", std::nullopt, std::nullopt), c.expected);
    // A failed conversion must not be recorded as produced, or a retry under the same name could
    // be treated as a second result.
    EXPECT_TRUE(api.produced().empty());
  }
}

TEST_F(ApiFiles, WordsAPermissionFailureWhileSaving) {
#ifdef _WIN32
  // The output is open in Word, which shares it with nobody.
  const std::string out = dir + "/out.docx";
  write_file(out, "old");
  // Share mode 0 makes Windows refuse other attempts to open the file until this handle is closed,
  // so the handle has to stay open during the conversion.
  HANDLE held = CreateFileW(stdfs::path(out).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Api api(copy_target);
  json r = api.convert(source, target, out, std::nullopt, std::nullopt);
  // Closed before the check, so that the temporary file can be removed even if the comparison
  // fails.
  CloseHandle(held);
#else
  // Root writes into read-only folders; /sys refuses even root.
  std::string folder = "/sys";
  if (geteuid() != 0) {
    folder = dir + "/locked";
    stdfs::create_directory(folder);
    // Read and execute without write lets the folder be entered and listed but refuses new files
    // in it.
    stdfs::permissions(folder, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  }
  Api api(copy_target);
  // A folder that takes no files is named as such ...
  json r = api.convert(source, target, folder + "/out.docx", std::nullopt, std::nullopt);
  EXPECT_EQ(r, (json{{"error", "Quorvane cannot write to the folder “" + folder +
                                   "”. Choose another folder with Save as…."}}));
  // ... anything else refused for lack of permission is the file itself.
  Api locked([](auto&&...) -> ReportRecord { throw qv::docx_io::SaveError("locked", true); });
  r = locked.convert(source, target, dir + "/out.docx", std::nullopt, std::nullopt);
#endif
  EXPECT_EQ(r, (json{{"error",
                      "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different "
                      "name, then try again."}}));
  // The true variant points to the macOS settings page for folder access; false gives the plain
  // wording used in the table of failures above.
  EXPECT_NE(qv::api::permission_message(true).find("System Settings > Privacy & Security > Files and Folders"),
            std::string::npos);
}

TEST(AcceptDropped, StoresAPlainFileNameInsideItsZone) {
  Api api;
  const std::string docx_b64 = "UEsDBA==";  // "PK\3\4"
  // The expected zone is "source" or "target", and "x" for any other value of which, so the
  // caller's text never becomes a folder name. Of the file name only the last component counts,
  // with both kinds of slash as separators. If that leaves nothing, "." or "..", the name is
  // "dropped.docx".
  struct Case {
    std::string which, name, content, stored_as, zone;
  } cases[] = {
      {"source", "form.docx", docx_b64, "form.docx", "source"},
      {"target", "C:/Users/me/form.docx", "data:application/octet-stream;base64," + docx_b64, "form.docx", "target"},
      {"elsewhere", "a\\b\\c.docx", docx_b64, "c.docx", "x"},
      {"source", "", docx_b64, "dropped.docx", "source"},
      {"source", "..", docx_b64, "dropped.docx", "source"},
      {"source", "../..", docx_b64, "dropped.docx", "source"},
      {"source", "folder/", docx_b64, "dropped.docx", "source"},
      {"source", ".", docx_b64, "dropped.docx", "source"},
      {"source", "..\\..\\..\\etc\\evil.docx", docx_b64, "evil.docx", "source"},
  };
  for (const auto& c : cases) {
    json r = api.accept_dropped(c.which, c.name, c.content);
    ASSERT_FALSE(r.contains("error")) << c.name << ": " << r;
    // Several rows expect the same "dropped.docx" in the same zone, so a later drop takes the name
    // again and is not numbered like an output.
    std::string expected = (stdfs::path(qv::api::drop_root()) / c.zone / c.stored_as).string();
    // Four bytes are a signature but not a whole package, which is why the label is "unknown"
    // although the name ends in .docx.
    EXPECT_EQ(r, (json{{"path", expected}, {"name", c.stored_as}, {"fmt", nullptr}, {"label", "unknown"}})) << c.name;
    std::ifstream in(expected, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("PK\3\4")) << c.name;
  }
}

TEST(AcceptDropped, LabelsTheStoredFileAndReportsBadContent) {
  Api api;
  auto dir = temp_dir();
  std::ifstream in(chambers_docx(dir, "c.docx"), std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  static const char* const abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  // Encodes base64 by hand: three bytes form one 24-bit number, cut into four 6-bit indexes. For
  // "PK" and byte 3 the number is 0x504B03, the indexes are 20, 4, 44 and 3, and the output is
  // "UEsD".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Going through unsigned char keeps bytes above 127 from turning negative and setting the
    // higher bits of n.
    unsigned n = (unsigned char)bytes[i] << 16;
    if (i + 1 < bytes.size()) n |= (unsigned char)bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) n |= (unsigned char)bytes[i + 2];
    b64 += abc[n >> 18 & 63];
    b64 += abc[n >> 12 & 63];
    // With one byte left both last places become "="; with two bytes left only the final one does.
    b64 += i + 1 < bytes.size() ? abc[n >> 6 & 63] : '=';
    b64 += i + 2 < bytes.size() ? abc[n & 63] : '=';
    // i moves in steps of 3, so this holds at 54, 111 and so on: a break after each 19 groups, or
    // 76 characters.
    if (i % 57 == 54) b64 += "\r\n";  // line breaks are skipped
  }
  json r = api.accept_dropped("source", "Chambers form.docx", b64);
  EXPECT_EQ(r["fmt"], "chambers");
  EXPECT_EQ(r["label"], "Chambers");

  // The lengths 5, 3 and 1 leave an incomplete group at the end. "QUJD" alone would decode, but
  // the extra "R" makes the whole text invalid, and no partial file is reported.
  for (const char* bad : {"QUJDR", "QUI", "Q"}) {
    json e = api.accept_dropped("source", "x.docx", bad);
    ASSERT_TRUE(e.contains("error")) << bad;
    // Finding the text at position 0 is a prefix test; the rest of the message may vary.
    EXPECT_EQ(e["error"].get<std::string>().rfind("Could not read the dropped file: ", 0), 0u) << e;
  }
}

// Dialogs that answer from a script.
class FakeDialogs : public qv::api::Dialogs {
 public:
  // Returned by both the open and the save dialog. An empty list stands for the user closing the
  // dialog without a choice.
  std::vector<std::string> answer;
  // Makes both dialogs throw, as on a machine without a display.
  bool fail = false;
  // The arguments of the latest call are kept for the test to inspect. They stay as they were when
  // a dialog throws, because the check for fail comes first.
  std::vector<qv::api::FileFilter> filters;
  std::string folder, name, start;
  void set_start_folder(const std::string& f) override { start = f; }
  std::vector<std::string> open_file(const std::vector<qv::api::FileFilter>& f) override {
    if (fail) throw std::runtime_error("no display");
    filters = f;
    return answer;
  }
  std::vector<std::string> save_file(const std::string& d, const std::string& n,
                                     const std::vector<qv::api::FileFilter>& f) override {
    if (fail) throw std::runtime_error("no display");
    folder = d, name = n, filters = f;
    return answer;
  }
};

TEST_F(ApiFiles, PickersUseTheFrontEndsDialogs) {
  Api api;
  FakeDialogs dialogs;
  // The Api works with this very object, not a copy: answers changed below take effect in the next
  // call. It must therefore exist for as long as pickers are used.
  api.set_window(&dialogs);

  // Two files are offered but only the first is taken, and it is labelled by its content, even
  // though it was picked for the target.
  dialogs.answer = {source, target};
  EXPECT_EQ(api.pick_file("target"),
            (json{{"path", source}, {"name", "filled.docx"}, {"fmt", "chambers"}, {"label", "Chambers"}}));
  EXPECT_EQ(dialogs.filters.front().label, "Word and Excel forms (*.docx;*.doc;*.xlsx)");
  dialogs.answer.clear();
  EXPECT_TRUE(api.pick_file("source").is_null());

  // Cancelling still shows what the dialog was given: the suggested path is split into a start
  // folder and a file name.
  EXPECT_TRUE(api.pick_output(dir + "/out.docx").is_null());
  EXPECT_EQ(dialogs.folder, dir);
  EXPECT_EQ(dialogs.name, "out.docx");
  EXPECT_EQ(dialogs.filters.front().label, "Word document (*.docx)");
  dialogs.answer = {dir + "/chosen.docx"};
  // Without a suggestion the folder is left empty and the name falls back to "result.docx".
  EXPECT_EQ(api.pick_output(""), dir + "/chosen.docx");
  EXPECT_EQ(dialogs.folder, "");
  EXPECT_EQ(dialogs.name, "result.docx");

  dialogs.fail = true;
  // The two pickers differ on failure: pick_file turns the exception into an error record, while
  // pick_output lets it through to the caller.
  EXPECT_EQ(api.pick_file("source"), (json{{"error", "Could not open the file picker: no display"}}));
  EXPECT_THROW(api.pick_output(""), std::runtime_error);
}

TEST_F(ApiFiles, PrepareAnswersWithOneOfItsShapes) {
  Api api;
  auto other_chambers = chambers_docx(dir, "other.docx");
  auto unknown = make_docx(dir, "memo.docx", para("Dear client"));
  // A zip with just this entry is enough to be taken for a spreadsheet. It has no sheets, so the
  // answer below shows that prepare can finish without referees to read.
  qv::test::write_zip(dir + "/sheet.xlsx", {{"xl/workbook.xml", "<workbook/>"}});

  EXPECT_EQ(api.prepare(dir + "/sheet.xlsx", target), (json{{"needs", nullptr}, {"direction", "Referee spreadsheet"}}));
  // Two forms of the same kind are allowed and labelled as a carry-forward. No lawyer question
  // follows, and the source is reported as empty because it has no answers.
  EXPECT_EQ(api.prepare(source, other_chambers), (json{{"needs", nullptr},
                                                       {"target_used", nullptr},
                                                       {"direction", "Chambers → Chambers (carry-forward)"},
                                                       {"source_empty", true}}));
  EXPECT_EQ(api.prepare(unknown, target),
            (json{{"error", "Could not recognise the file format (is it a Chambers or Legal 500 form?)."}}));
  json not_fillable = api.prepare(source, make_docx(dir, "bare.docx", para("select Practice Area")));
  // The text is recognised as Legal 500 but has no fields to fill, which gets its own message and
  // not the "could not recognise" one. Only the start of it is pinned.
  EXPECT_EQ(not_fillable["error"].get<std::string>().rfind("The TARGET is not a fillable Legal 500", 0), 0u);
  // The name ends in .docx but the content does not open as a package, so the advice comes from
  // trying the file and not from its name.
  EXPECT_EQ(api.prepare(write_file(dir + "/fake.docx", "%PDF-1.4"), target)["error"],
            "The SOURCE file is not a valid Word document — it may be a PDF or a corrupt/locked file. Open it in "
            "Word and 'Save As' .docx, then try again.");
  // A source without lawyers needs no dialog: the direction table's label.
  EXPECT_EQ(api.prepare(source, target), (json{{"needs", nullptr},
                                               {"target_used", nullptr},
                                               {"direction", "Chambers  →  Legal 500"},
                                               {"source_empty", true}}));
  // A target that already holds a submission says so.
  EXPECT_EQ(api.prepare(source, legal500_docx(dir, "used.docx", "Harcourt & Vale LLP"))["target_used"],
            json({"submitted by: Harcourt & Vale LLP"}));
}

// A folder nobody may write to: root writes into read-only folders, /sys refuses even root.
std::string unwritable_folder(const std::string& dir) {
#ifdef _WIN32
  // The Windows tests run under Wine, where the build machine's /sys is on drive Z:.
  (void)dir;
  return "Z:/sys";
#else
  // Permissions do not stop root, so the prepared folder below would be writable for it.
  if (geteuid() == 0) return "/sys";
  std::string folder = dir + "/locked";
  stdfs::create_directory(folder);
  stdfs::permissions(folder, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  return folder;
#endif
}

TEST_F(ApiFiles, ChecksTheOutputBeforeAnythingIsAsked) {
  Api api(copy_target);
  // Written behind the Api's back, so the Api knows it only as an existing file and has to report
  // exists as true.
  write_file(dir + "/taken.docx", "someone's file");
  stdfs::create_directory(dir + "/folder.docx");
  // Written through the Api, which marks it as this session's own. Typing the same path later
  // yields "mine (2).docx" and no question.
  const std::string produced = api.convert(source, target, dir + "/mine.docx", std::nullopt, std::nullopt)["output"];
  const std::string locked = unwritable_folder(dir);
  const std::string sheet = dir + "/referees.xlsx";
  qv::test::write_zip(sheet, {{"xl/workbook.xml", "<workbook/>"}});
  // The typed text is trimmed, and a known Word extension is brought in line with the target:
  // "old.doc" becomes "old.docx". The ".2" in "v1.2" is not taken for an extension, so ".docx" is
  // added after it. "blank form" is completed first and then collides with the target, which shows
  // that comparison comes after completion.
  struct Case {
    std::string target, typed;
    json expected;
  } cases[] = {
      {target, "", json{{"output", dir + "/Legal500_Submission_Template - CONVERTED.docx"}, {"exists", false}, {"confirmed", false}}},
      // a bare name goes beside the target, and gets the target's extension
      {target, " Banking 2026 ", json{{"output", dir + "/Banking 2026.docx"}, {"exists", false}, {"confirmed", false}}},
      {target, "v1.2", json{{"output", dir + "/v1.2.docx"}, {"exists", false}, {"confirmed", false}}},
      {target, "old.doc", json{{"output", dir + "/old.docx"}, {"exists", false}, {"confirmed", false}}},
      {sheet, "referees 2027", json{{"output", dir + "/referees 2027.xlsx"}, {"exists", false}, {"confirmed", false}}},
      // a file this session did not write is there: the page must ask
      {target, "taken", json{{"output", dir + "/taken.docx"}, {"exists", true}, {"confirmed", false}}},
      // one this session wrote is never replaced
      {target, produced, json{{"output", dir + "/mine (2).docx"}, {"exists", false}, {"confirmed", false}}},
      {target, source, json{{"error", "The output file cannot overwrite the source or the template."}}},
      {target, "blank form", json{{"error", "The output file cannot overwrite the source or the template."}}},
      {target, "nowhere/x.docx",
       json{{"error", "The folder “" + dir + "/nowhere” does not exist. Choose another folder with Save as…."}}},
      {target, locked + "/x.docx",
       json{{"error", "Quorvane cannot write to the folder “" + locked + "”. Choose another folder with Save as…."}}},
      {target, "folder.docx", json{{"error", "“folder.docx” is a folder. Type a file name, or use Save as…."}}},
  };
  // The expected records hold paths, some of them inside error messages, so the whole record is
  // converted for Windows.
  for (const auto& c : cases) EXPECT_EQ(api.check_output(source, c.target, c.typed), native(c.expected)) << c.typed;
}

TEST_F(ApiFiles, TheSaveDialogAddsTheExtensionAndItsConfirmationCounts) {
  Api api(copy_target);
  FakeDialogs dialogs;
  api.set_window(&dialogs);
  write_file(dir + "/taken.docx", "x");
  dialogs.answer = {dir + "/taken.docx"};  // the dialog asked before replacing it
  // The suggestion differs from the dialog's answer, and it is the answer that comes back.
  EXPECT_EQ(api.pick_output(dir + "/out.docx"), dir + "/taken.docx");
  EXPECT_EQ(api.check_output(source, target, dir + "/taken.docx")["confirmed"], true);
  // Adding the extension changes the name to one the user was never asked about. The earlier
  // confirmation of the same path must be dropped too, or the file would be replaced without a
  // question.
  dialogs.answer = {dir + "/taken"};  // it did not ask about "taken.docx"
  EXPECT_EQ(api.pick_output(dir + "/out.docx"), dir + "/taken.docx");
  EXPECT_EQ(api.check_output(source, target, dir + "/taken.docx")["confirmed"], false);
  dialogs.answer = {dir + "/list"};
  // The missing extension is taken from the suggested path, here .xlsx, and not fixed to .docx.
  EXPECT_EQ(api.pick_output(dir + "/out.xlsx"), dir + "/list.xlsx");
  // the next open dialog starts where the last one ended
  dialogs.answer = {dir + "/x/y.docx"};
  api.pick_file("source");
  // The start folder is set before the dialog opens, so this call still sees the folder of the
  // previous save. The answer in "x" counts only from the next call on.
  EXPECT_EQ(dialogs.start, dir);
  api.pick_file("source");
  EXPECT_EQ(dialogs.start, dir + "/x");
}

TEST_F(ApiFiles, ChecksThePairWhenFilesArePicked) {
  Api api;
  const std::string filled = legal500_docx(dir, "filled l500.docx", "Harrowgate Lisle");
  const std::string blank = legal500_docx(dir, "blank l500.docx");
  auto cwd = stdfs::current_path();
  // One row spells the source as "./blank l500.docx", which must be recognised as the same file as
  // its full path.
  stdfs::current_path(dir);
  // A swap is offered only if the source is empty and the target is used. In the last row the
  // source is empty but so is the target, so swapping would gain nothing. For the same file twice
  // the other questions are not answered: source_empty is null, not false.
  struct Case {
    std::string source, target;
    json same, source_empty, target_used, swap;
  } cases[] = {
      {blank, filled, false, true, json({"submitted by: Harrowgate Lisle"}), true},  // swapped
      {filled, blank, false, false, nullptr, false},
      {blank, blank, true, nullptr, nullptr, false},
      {"./blank l500.docx", blank, true, nullptr, nullptr, false},
      {source, blank, false, true, nullptr, false},  // empty, nothing to swap with
  };
  for (const auto& c : cases) {
    json r = api.check_pair(c.source, c.target);
    EXPECT_EQ(r["same"], c.same) << c.source << " " << c.target;
    EXPECT_EQ(r["source_empty"], c.source_empty) << c.source << " " << c.target;
    EXPECT_EQ(r["target_used"], c.target_used) << c.source << " " << c.target;
    EXPECT_EQ(r["swap"], c.swap) << c.source << " " << c.target;
  }
  stdfs::current_path(cwd);
  // Advice that fits the file: an old Excel file or a damaged spreadsheet is not a Word document.
  EXPECT_EQ(api.check_pair(legacy_doc(dir + "/old.xls", "Sheet1"), blank)["refusal"],
            "Old binary Excel (.xls) is not supported. Open the SOURCE spreadsheet in Excel and 'Save As' .xlsx (Excel "
            "Workbook), then try again.");
  // Neither this file nor the earlier fake .docx is a zip, so only the extension can tell which
  // program the advice should name.
  write_file(dir + "/broken.xlsx", "not a zip");
  EXPECT_EQ(api.prepare(filled, dir + "/broken.xlsx")["error"],
            "The TARGET file is not a valid Excel spreadsheet — it may be damaged or locked. Open it in Excel and "
            "'Save As' .xlsx (Excel Workbook), then try again.");
}

TEST(Referees, PrepareAndThePairSayWhatTheSheetsHold) {
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  // The samples are used in place, so these tests may only read them.
  const std::string filled = samples + "legal500_referees.xlsx", blank = samples + "legal500_referees_blank.xlsx";
  Api api;
  json prep = api.prepare(samples + "chambers_referees.xlsx", filled);
  EXPECT_EQ(prep["direction"], "Referee spreadsheet");
  ASSERT_TRUE(prep["target_used"].is_array()) << prep;
  // The number of referees depends on the sample, so only the wording after it is checked.
  EXPECT_NE(prep["target_used"][0].get<std::string>().find(" referees"), std::string::npos);
  // A source with referees leaves the key out altogether; it is not present with the value false.
  EXPECT_FALSE(prep.contains("source_empty"));
  // The blank sheet is now the source and the filled one the target, the same mix-up as with Word
  // forms, so a swap is offered here too.
  json pair = api.check_pair(blank, filled);
  EXPECT_EQ(pair["source_empty"], true);
  EXPECT_EQ(pair["swap"], true);
}

TEST(LawyerFacts, StartEachLawyerWhereTheSourceSuggests) {
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  Api api;
  json prep = api.prepare(samples + "chambers_filled.docx", samples + "legal500_blank.docx");
  // The checks below read keys that exist only if tiers are asked for, so the test stops here
  // otherwise.
  ASSERT_EQ(prep["needs"], "tiers") << prep;
  // The two lists run in parallel: about[i] describes lawyers[i]. The loop below relies on equal
  // lengths.
  ASSERT_EQ(prep["about"].size(), prep["lawyers"].size());
  std::map<std::string, std::string> suggest;
  for (size_t i = 0; i < prep["lawyers"].size(); ++i) suggest[prep["lawyers"][i]] = prep["about"][i]["suggest"];
  EXPECT_EQ(suggest["Tomasz Brzeziński"], "leading");  // partner, ranked
  EXPECT_EQ(suggest["Piotr Zieliński"], "next_gen");   // partner, not ranked
  EXPECT_EQ(suggest["Sandra Alexander"], "rising");    // not a partner: "Senior associate"
  // Index 3 depends on the order of lawyers in the sample, so a lawyer inserted further up would
  // shift it.
  EXPECT_EQ(prep["about"][3]["partner"], "No");
  EXPECT_EQ(prep["about"][3]["note"], "Senior associate; real estate finance.");
}

TEST(OutputName, ComesFromTheSourcesFirmAndPracticeArea) {
  using qv::api::name_from_source;
  // The practice area comes first and the department name steps in when it is empty; with nothing
  // known the result is empty. In the last row slashes of both kinds become dashes, while the
  // colon, quotes and question mark go. The double space shrinks to one and the final dot is
  // dropped, giving "A-B Law LLP".
  struct Case {
    std::string firm, practice, department, fmt, expected;
  } cases[] = {
      {"Harrowgate Lisle", "Banking and finance", "", "legal500", "Harrowgate Lisle - Banking and finance - Legal 500 2026"},
      {"Harrowgate Lisle", "", "Tax", "chambers", "Harrowgate Lisle - Tax - Chambers 2026"},
      {"", "", "", "chambers", ""},
      {"A/B: \"Law\"  LLP.", "Banking\\Finance?", "", "legal500", "A-B Law LLP - Banking-Finance - Legal 500 2026"},
  };
  for (const auto& c : cases) {
    qv::model::Model m;
    m.firm.name = c.firm;
    m.firm.practice_area = c.practice;
    m.department.name = c.department;
    EXPECT_EQ(name_from_source(m, c.fmt, 2026), c.expected) << c.firm;
  }
  auto dir = temp_dir();
  Api api;
  const std::string filled = legal500_docx(dir, "filled.docx", "Harrowgate Lisle");
  // With a source given, the name is built from its firm but still ends with the target's format.
  // There is no practice area, so that part and its dash are left out.
  std::string got = api.suggest_output(chambers_docx(dir, "blank.docx"), filled);
  // The year comes from the clock, so only its first two digits are pinned.
  EXPECT_EQ(got.rfind(dir + "/Harrowgate Lisle - Chambers 20", 0), 0u) << got;
}

TEST_F(ApiFiles, TheReportSaysWhoWentWhere) {
  qv::model::Person a, b, c;
  a.name = "Ada Byrne", b.name = "", c.name = "Chloé Martin";
  Api api([&](const std::string&, const std::string&, const std::string& out, const LawyerDialog& tiers,
              const LawyerDialog& ranked) {
    // Calling the callback is what tells the Api which lawyers were asked about, in which order.
    // The conversion's own report holds just "Firm: X"; the other lines are added by the Api from
    // this exchange.
    if (tiers) tiers({&a, &b, &c});
    if (ranked) ranked({&a, &b, &c});
    ReportRecord r;
    r.summary = {"Firm: X"};
    r.output_path = out;
    return r;
  });
  // Answers match lawyers by position: the first and third are "rising", the second "leading".
  // Leading partners are listed first although a rising answer came first, and an empty name is
  // shown as "(no name)" so that nobody disappears from the report.
  EXPECT_EQ(api.convert(source, target, dir + "/a.docx", std::vector<std::string>{"rising", "leading", "rising"},
                        std::nullopt)["summary"],
            json({"Firm: X", "Leading partners: (no name)", "Leading associates: Ada Byrne, Chloé Martin"}));
  // The empty second answer means the question was left open, which gets a line of its own and is
  // not counted as a no.
  EXPECT_EQ(api.convert(source, target, dir + "/b.docx", std::nullopt, std::vector<std::string>{"Y", "", "N"})["summary"],
            json({"Firm: X", "Ranked by Chambers: Ada Byrne", "Not ranked by Chambers: Chloé Martin",
                  "Ranked by Chambers not answered: (no name)"}));
}

TEST_F(ApiFiles, ACancelledConversionAnswersCancelledNotItsError) {
  // The lambda has to reach the Api that is being constructed around it, so it goes through a
  // pointer that is set right afterwards, before the conversion can run.
  Api* self = nullptr;
  Api api([&](auto&&...) -> ReportRecord {
    self->cancel();  // the user pressed Cancel; the office program then failed
    throw qv::convert::ConvertError("SOURCE file: The conversion was cancelled.");
  });
  self = &api;
  // Only three arguments are passed, so the output is the last one needed and the two answer lists
  // may be left out.
  EXPECT_EQ(api.call("convert", {source, target, dir + "/out.docx"}), (json{{"cancelled", true}}));
  // The next call starts afresh.
  Api plain([](auto&&...) -> ReportRecord { throw qv::convert::ConvertError("The SOURCE is wrong."); });
  // No conversion is running at this point. The request must not be kept, or the next conversion
  // would answer "cancelled" in place of its real error.
  plain.cancel();
  EXPECT_EQ(plain.convert(source, target, dir + "/out.docx", std::nullopt, std::nullopt),
            (json{{"error", "The SOURCE is wrong."}}));
}

TEST(AcceptPath, LabelsADroppedFileInPlace) {
  auto dir = temp_dir();
  Api api;
  const std::string form = chambers_docx(dir, "form.docx");
  // The path is the one given: unlike accept_dropped, nothing is copied to the drop folder.
  EXPECT_EQ(api.accept_path("source", form),
            (json{{"path", form}, {"name", "form.docx"}, {"fmt", "chambers"}, {"label", "Chambers"}}));
  EXPECT_EQ(api.accept_path("target", legacy_doc(dir + "/old.doc", "x"))["legacy"], true);
  // The message shows only the last part of the path, the name the user saw when dropping it.
  EXPECT_EQ(api.accept_path("source", dir)["error"],
            "Could not read the dropped file: “" + stdfs::path(dir).filename().string() + "” is a folder — drop the form itself.");
  EXPECT_TRUE(api.accept_path("source", dir + "/gone.docx").contains("error"));
}

TEST(Call, DispatchesByNameAndRejectsMalformedArguments) {
  Api api;
  EXPECT_EQ(api.call("bootstrap", json::array()), (json{{"version", QV_VERSION}}));
  EXPECT_EQ(api.call("detect", {"/nonexistent"}), (json{{"fmt", nullptr}, {"label", "unknown"}}));
  // Too few arguments, a wrong type and an unknown name are mistakes of the calling page and not
  // of the user, so they throw and do not become an error record.
  EXPECT_THROW(api.call("detect", json::array()), std::invalid_argument);
  // The fourth argument has to be a list of answers; a single string is refused, not wrapped into
  // a list.
  EXPECT_THROW(api.call("convert", {"a", "b", "", "leading"}), std::invalid_argument);
  EXPECT_THROW(api.call("rm_rf", json::array()), std::invalid_argument);
}

}  // namespace

namespace {

qv::model::Person person(const std::string& name) {
  qv::model::Person p;
  p.name = name;
  return p;
}

TEST(DialogRecord, AsksForTiersOrRankedOnlyWhenThereAreLawyers) {
  using qv::api::dialog_record;
  qv::model::Model none;
  qv::model::Model some;
  // The unnamed person stays in the list on purpose. Answers are matched by position, so leaving
  // one out would shift those after it.
  some.lawyers.leading_individuals = {person("Ada Byrne"), person("")};
  some.lawyers.next_gen = {person("Ben Osei")};
  some.lawyers.rising_stars = {person("Chloé Martin")};
  const json used = {"submitted by: Harcourt LLP", "3 clients"};

  // For tiers plain names are enough, taken group by group: leading individuals, next generation,
  // rising stars.
  EXPECT_EQ(dialog_record("chambers", "legal500", some, used),
            (json{{"needs", "tiers"},
                  {"direction", "Chambers → Legal 500"},
                  {"target_used", used},
                  {"lawyers", {"Ada Byrne", "", "Ben Osei", "Chloé Martin"}}}));
  // For the ranked question each lawyer also carries the tier held in the source, named after the
  // group the lawyer was found in.
  EXPECT_EQ(dialog_record("legal500", "chambers", some, nullptr),
            (json{{"needs", "ranked"},
                  {"direction", "Legal 500 → Chambers"},
                  {"target_used", nullptr},
                  {"lawyers",
                   {{{"name", "Ada Byrne"}, {"tier", "Leading partner"}},
                    {{"name", ""}, {"tier", "Leading partner"}},
                    {{"name", "Ben Osei"}, {"tier", "Next-generation partner"}},
                    {{"name", "Chloé Martin"}, {"tier", "Leading associate"}}}}}));
  // Without lawyers: the direction table's label, two spaces around the arrow.
  EXPECT_EQ(dialog_record("chambers", "legal500", none, nullptr),
            (json{{"needs", nullptr}, {"target_used", nullptr}, {"direction", "Chambers  →  Legal 500"}}));
  EXPECT_EQ(dialog_record("legal500", "chambers", none, used)["direction"], "Legal 500  →  Chambers");
  // A pair without a known label falls back to the raw format names around a single-spaced arrow.
  EXPECT_EQ(dialog_record("legal500", "odd", some, nullptr)["direction"], "legal500 → odd");
}

}  // namespace

namespace {

#ifndef _WIN32
TEST(OpenFolder, HandsTheFolderToTheFileManagerAsOneArgument) {
  auto dir = temp_dir();
  const std::string record = dir + "/args.txt";
  // A stand-in file manager that records its arguments, one per line.
  write_file(dir + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\n");
  // The script needs the execute permission to be started as a program.
  stdfs::permissions(dir + "/xdg-open", stdfs::perms::owner_all);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Placed in front of the old PATH, so this script is found before a real xdg-open.
  setenv("PATH", (dir + ":" + old_path).c_str(), 1);
  // The name holds spaces, a command substitution and a semicolon. Passed through a shell it would
  // be split or run; passed as one argument it arrives unchanged. The folder need not exist, since
  // only the script receives it.
  const std::string folder = dir + "/Q3 $(touch pwned); rm -rf x";
  Api api;
  EXPECT_TRUE(api.open_folder(folder + "/result.docx"));
  setenv("PATH", old_path.c_str(), 1);
  std::string got;
  // open_folder may return before the script has written its record, so the file is polled for up
  // to 100 x 50 ms = 5 seconds and the loop ends at the first content.
  for (int i = 0; i < 100 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(record);
    got.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The script writes one line per argument, so a single line means a single argument. It is the
  // folder, without the file name.
  EXPECT_EQ(got, folder + "\n");
  // A shell would have created this file in the current folder, so the relative name is the right
  // place to look.
  EXPECT_FALSE(stdfs::exists("pwned"));
}
#endif

}  // namespace

namespace {

// The window runs many conversions in one process: each frees the pictures it carried.
TEST(ConversionContext, PrepareAndConvertLeaveNoPicturesBehind) {
  const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
  const std::string src = samples + "chambers_filled.docx", tgt = samples + "legal500_blank.docx";
  const std::string dir = temp_dir();
  size_t stashed_during = 0;
  Api api([&](const std::string& s, const std::string& t, const std::string& o, const LawyerDialog& tiers,
              const LawyerDialog& ranked) {
    // Runs the real conversion and adds a hook that is called with the model while the conversion
    // is still going on. That is the moment to count pictures, since afterwards the stash is
    // expected to be empty. The hook returns no lines of its own.
    return qv::convert::convert(s, t, o, tiers, ranked, [&](qv::model::Model&) {
      stashed_during = qv::docx_io::settings().img_stash.size();
      return std::vector<std::string>{};
    });
  });
  // Repeated in one process so that anything left by one round would be seen by the checks of that
  // round or a later one.
  for (int i = 0; i < 10; ++i) {
    json prep = api.prepare(src, tgt);
    ASSERT_EQ(prep.value("needs", json()), "tiers") << prep.dump();
    EXPECT_TRUE(qv::docx_io::settings().img_stash.empty()) << "after prepare " << i;
    // Reset each time, so that a hook that did not run cannot pass on the count of the round
    // before.
    stashed_during = 0;
    // No answers are given although prepare asked for tiers; the conversion has to succeed without
    // them.
    json done = api.convert(src, tgt, dir + "/out" + std::to_string(i) + ".docx", std::nullopt, std::nullopt);
    ASSERT_TRUE(done.value("ok", false)) << done.dump();
    EXPECT_GT(stashed_during, 0u);  // the picture was carried, in the conversion's own context
    EXPECT_TRUE(qv::docx_io::settings().img_stash.empty()) << "after convert " << i;
  }
}

}  // namespace
