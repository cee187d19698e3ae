// Office failures and attempt notes turned into the one sentence the user sees.
#include "doc_convert/detail.h"

#include <gtest/gtest.h>

namespace qv::doc_convert::detail {
namespace {

// Complete as it stands: this sentence tells the user what to do, so failure_message adds no
// general advice to it.
const std::string kPassword =
    "This file is password-protected, so Word cannot open it for conversion. Remove the password in Word (File ▸ "
    "Info ▸ Protect Document), save, and try again.";
const std::string kRefused =
    "Microsoft Word is installed but refused to start (COM error 0x80080005). Close every Word window — or restart "
    "the PC — and try again.";
const std::string kNoResponse =
    "Microsoft Word did not respond — it may be busy or waiting on a dialog. Close every Word window and try again.";
const std::string kBusyOrDamaged =
    "Microsoft Word could not open this file — it may be open in another program or damaged. Close it everywhere, "
    "then try again.";
const std::string kAdvice = "Open the file in Word and use 'Save As' -> Word Document (.docx), then try again.";
// Ends with a space, so kAdvice is appended directly; the other sentences need a space put
// between.
const std::string kNoConverter =
    "This is an old binary Word .doc and no installed converter (Microsoft Word / LibreOffice) could open it. ";
// The program's name comes from default_program(), so the expected text follows the platform the
// test runs on.
const std::string kTimedOut =
    "The conversion timed out — " + default_program() + " did not finish within 180 seconds.";

TEST(ComHint, MapsFailuresInPriorityOrder) {
  struct Case {
    // Filled in the order text, HRESULT, scode; a scode of 0 means there is none.
    ComFailure failure;
    std::string expected;
  };
  // The low 16 bits of a Word scode hold its error number: 0x800A1520 ends in 0x1520, which is
  // 5408, while 0x16A0 is 5792 and 0x156F is 5487. The row with 0x00005408 differs: there the
  // hexadecimal digits themselves read 5408. Rows that fit two rules, such as a server failure
  // with a password scode, fix which rule is tried first.
  const Case cases[] = {
      {{"com_error", 0x80020009u, 0x800A1520u}, kPassword},  // Word error 5408 in the scode
      {{"Word said 5408", 0x80004005u, 0}, kPassword},        // only in the text
      {{"com_error", 0x00005408u, 0}, kPassword},             // in the blob's hexadecimal part
      // The password wins even when the server also failed.
      {{"com_error", 0x80080005u, 0x800A1520u}, kPassword},
      {{"com_error", 0x80080005u, 0}, kRefused},
      {{"CO_E_SERVER_EXEC_FAILURE", 0x80004005u, 0}, kRefused},
      {{"com_error", 0x800706BAu, 0}, kNoResponse},
      {{"com_error", 0x80010001u, 0}, kNoResponse},
      {{"com_error", 0x8001010Au, 0}, kNoResponse},
      {{"com_error", 0x80020009u, 0x800A16A0u}, kBusyOrDamaged},  // 5792
      {{"com_error", 0x80020009u, 0x800A156Fu}, kBusyOrDamaged},  // 5487
      {{"com_error", 0x80004005u, 0},
       "Microsoft Word could not open this file (error 0x80004005). Open it in Word and use 'Save As' ▸ Word Document "
       "(.docx), then convert that copy."},
      // The scode, when there is one, is the code shown; upper-case hexadecimal.
      {{"com_error", 0x80020009u, 0x800A00AFu},
       "Microsoft Word could not open this file (error 0x800A00AF). Open it in Word and use 'Save As' ▸ Word Document "
       "(.docx), then convert that copy."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(com_hint(c.failure), c.expected) << c.failure.text << " " << std::hex << c.failure.hresult << " "
                                               << c.failure.scode;
}

TEST(ScriptNotes, PowerShellRecognisesPasswordsInAnyCase) {
  struct Case {
    int exit;
    std::string err;
    std::string expected;
  };
  // The upper-case Polish row needs case folding beyond ASCII, because Ł is not an ASCII letter. A
  // message that is not about a password is not quoted to the user; only the exit code is shown,
  // as a signed decimal, so a negative one keeps its sign.
  const Case cases[] = {
      {1, "Exception calling \"Open\": Word error 5408", kPassword},
      {1, "The PASSWORD is incorrect.", kPassword},
      {1, "Hasło jest nieprawidłowe.", kPassword},  // Polish Word
      {1, "HASŁO jest nieprawidłowe.", kPassword},
      {1, "Die Datei ist beschädigt.", "Microsoft Word could not open this file (PowerShell exit 1)."},
      {-1073741510, "", "Microsoft Word could not open this file (PowerShell exit -1073741510)."},
  };
  for (const auto& c : cases) EXPECT_EQ(powershell_failure_note(c.exit, c.err), c.expected) << c.err;
}

TEST(ScriptNotes, AppleScriptTellsPermissionFromMissingWord) {
  const std::string blocked =
      "macOS blocked Quorvane from using Microsoft Word to convert this old .doc. Allow it in System Settings > "
      "Privacy & Security > Automation > Quorvane > Microsoft Word, then try again.";
  const std::string failed = "Microsoft Word is installed on this Mac but could not open this file.";
  struct Case {
    std::string err;
    std::string expected;
  };
  // An empty expectation means no note at all: when Word is missing or not running, the attempt
  // stays silent and leaves the message to other converters. Permission is recognised by the
  // number -1743 or by the wording, in British and American spelling. Anything else, even empty
  // error text, counts as Word being there but failing.
  const Case cases[] = {
      {"execution error: Not authorised to send Apple events to Microsoft Word. (-1743)", blocked},
      {"Quorvane is not allowed to send Apple events to Microsoft Word.", blocked},
      {"not authorized", blocked},
      {"execution error: Can't get application \"Microsoft Word\". (-1728)", ""},
      {"Microsoft Word got an error: Application isn't running. (-600)", ""},
      {"Microsoft Word got an error: Parameter error. (-50)", failed},
      {"", failed},
  };
  for (const auto& c : cases) EXPECT_EQ(applescript_failure_note(c.err), c.expected) << c.err;
}

TEST(Tasklist, TakesTheSecondFieldOfEachCsvLine) {
  // Covers the awkward shapes: a blank first line, a pid padded with spaces, which is trimmed to
  // 77, and a field that is not a number, whose line is skipped.
  const std::string out =
      "\r\n\"WINWORD.EXE\",\"4242\",\"Console\",\"1\",\"180,112 K\"\r\n"
      "\"WINWORD.EXE\",\" 77 \",\"Console\",\"1\",\"90,000 K\"\r\n"
      "\"WINWORD.EXE\",\"n/a\",\"Console\"\r\n";
  EXPECT_EQ(parse_tasklist(out), (std::set<long long>{77, 4242}));
  // The notice printed when nothing matches is not CSV and must give an empty set, not an error.
  EXPECT_TRUE(parse_tasklist("INFO: No tasks are running which match the specified criteria.\r\n").empty());
  EXPECT_TRUE(parse_tasklist("").empty());
}

TEST(FailureMessage, PicksOneNoteByPriority) {
  struct Case {
    std::vector<std::string> notes;
    bool timed_out;
    std::string expected;
  };
  const std::string first = "Microsoft Word could not open this file (PowerShell exit 1).";
  const std::string old = "The converter saved this file in the old .doc format instead of .docx.";
  // Each row places a stronger note after a weaker one, so simply taking the first would fail. The
  // order shown is password, refused start, no response, then the PowerShell note ahead of the
  // old-format one. A no-response note also beats the time-out sentence, which is used when there
  // are no notes.
  const Case cases[] = {
      {{}, false, kNoConverter + kAdvice},
      {{first, kNoResponse, kPassword}, false, kPassword},  // the password sentence stands alone
      {{first, kBusyOrDamaged, kRefused, kNoResponse}, false, kRefused + " " + kAdvice},
      {{first, kNoResponse}, true, kNoResponse + " " + kAdvice},
      {{first, old}, false, first + " " + kAdvice},
      {{old}, false, old + " " + kAdvice},
      {{}, true, kTimedOut + " " + kAdvice},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_message(c.notes, c.timed_out), c.expected);
}

TEST(FileUrl, EscapesWhatAUrlCannotHold) {
  // The percent sign must be escaped too: prof%1 becomes prof%251, or a reader would take %1 for
  // the start of an escape.
  EXPECT_EQ(file_url("/tmp/a b/prof%1"), "file:///tmp/a%20b/prof%251");
  // A drive letter gets a third slash before it and keeps its colon, backslashes turn into
  // slashes, and ë is escaped as its two UTF-8 bytes, C3 and AB.
  EXPECT_EQ(file_url("C:\\Users\\Zoë\\p"), "file:///C:/Users/Zo%C3%AB/p");
}

}  // namespace
}  // namespace qv::doc_convert::detail
