// Legacy files turned into packages: recognition, the converter chain with stand-ins, the
// time-out, and a real LibreOffice round trip with the per-process cache.
#include "doc_convert/detail.h"
#include "doc_convert/doc_convert.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "support/office.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>

// Declared at global scope, outside the namespaces, so that it names the C library's own variable.
// spawn_sleeper() hands it to posix_spawnp, so the child gets this program's environment.
extern char** environ;
#endif

namespace qv::doc_convert {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using detail::Converter;
using detail::Overrides;

const std::string kAdvice = "Open the file in Word and use 'Save As' -> Word Document (.docx), then try again.";
// Ends with the advice already, so tests compare it whole; kOldFormat below has to be joined with
// a space and kAdvice.
const std::string kNoConverter =
    "This is an old binary Word .doc and no installed converter (Microsoft Word / LibreOffice) could open it. " +
    kAdvice;
const std::string kOldFormat = "The converter saved this file in the old .doc format instead of .docx.";
// The 180 seconds are fixed text: the tests below give up after 300 ms and still expect this
// sentence.
const std::string kTimedOut = "The conversion timed out — Word did not finish within 180 seconds. " + kAdvice;
// All eight bytes are needed to count as legacy. What follows them is not looked at, so any tail
// will do in a test.
const std::string kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. An existing file is replaced.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that is legacy by its signature; its content does not matter to stand-ins.
std::string fake_legacy(const std::string& name = "old.doc") {
  std::string path = test::temp_dir() + "/" + name;
  // 8 + 600 = 608 bytes. The cache test rewrites the file with 700 zeros, 708 bytes, to make it
  // count as changed.
  write(path, kOle + std::string(600, '\0'));
  return path;
}

// Returns text on success too, so that a conversion that unexpectedly works shows up as a readable
// mismatch. Exceptions of other types go through and fail the test.
std::string message_of(const std::string& path) {
  try {
    ensure_docx(path);
  } catch (const DocConvertError& e) {
    return e.what();
  }
  return "(no error)";
}

// A converter that writes a real package.
Converter writes_package(std::atomic<int>* calls = nullptr) {
  std::string package = test::make_docx(test::temp_dir(), "made.docx", test::para("Converted text"));
  return [package, calls](const std::string&, const std::string& output) {
    if (calls) ++*calls;
    stdfs::copy_file(package, output, stdfs::copy_options::overwrite_existing);
    return true;
  };
}

// Claims success whatever the bytes are, so a test can offer an empty or still-legacy result and
// see that the output itself is checked, not just the returned flag.
Converter writes_bytes(std::string bytes, std::atomic<int>* calls = nullptr) {
  return [bytes, calls](const std::string&, const std::string& output) {
    if (calls) ++*calls;
    write(output, bytes);
    return true;
  };
}

// Leaves no output and speaks only through detail::note, the way a converter reports why it
// failed.
Converter notes(std::string note, bool result = false) {
  return [note, result](const std::string&, const std::string&) {
    detail::note(note);
    return result;
  };
}

// Holds a converter in mid-run until the test lets it go. Tests share it through a shared_ptr
// because a worker given up at the time-out may still be waiting on it after the test function has
// returned.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void wait() {
    std::unique_lock lock(mu);
    // The predicate makes a release() that came first count, and sends the thread back to sleep
    // after a spurious wake-up.
    cv.wait(lock, [&] { return open; });
  }
  void release() {
    // The flag changes under the lock; otherwise a waiter could test it, miss the notification and
    // then sleep for good.
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

TEST(IsLegacyDoc, ReadsOnlyTheSignature) {
  const std::string dir = test::temp_dir();
  // Seven of the eight signature bytes: a truncated signature is not a match.
  write(dir + "/short", kOle.substr(0, 7));
  write(dir + "/xls", kOle + "workbook");
  // Named .doc but holding a package, so an answer based on the extension would be wrong here.
  const std::string package = test::make_docx(dir, "package.doc", test::para("x"));
  EXPECT_TRUE(is_legacy_doc(dir + "/xls"));
  EXPECT_FALSE(is_legacy_doc(dir + "/short"));
  EXPECT_FALSE(is_legacy_doc(package));
  EXPECT_FALSE(is_legacy_doc(dir + "/missing.doc"));
  // A folder, like a missing file, gives false rather than an exception.
  EXPECT_FALSE(is_legacy_doc(dir));
}

TEST(EnsureDocx, PackagesAndUnreadablePathsPassThroughWithoutConverting) {
  std::atomic<int> calls = 0;
  Overrides o({writes_package(&calls)});
  const std::string dir = test::temp_dir();
  const std::string package = test::make_docx(dir, "saved as.doc", test::para("x"));
  EXPECT_EQ(ensure_docx(package), package);
  // A path that cannot be read comes back unchanged and without an error, so the caller meets the
  // problem when it opens the file.
  EXPECT_EQ(ensure_docx(dir + "/missing.doc"), dir + "/missing.doc");
  EXPECT_EQ(calls, 0);
}

TEST(EnsureDocx, ConvertedCopyLivesInTheCacheFolderUnderADigestName) {
  Overrides o({writes_package()});
  const std::string out = ensure_docx(fake_legacy());
  const stdfs::path p(out);
  EXPECT_EQ(p.parent_path(), stdfs::temp_directory_path() / "quorvane_doc");
  EXPECT_EQ(p.extension(), ".docx");
  const std::string stem = p.stem().string();
  // The name is 32 lower-case hexadecimal digits, with nothing of the source's own name in it.
  EXPECT_EQ(stem.size(), 32u);
  EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos);
  docx_io::Document doc(out);
  EXPECT_NE(docx_io::text_of(doc.body).find("Converted text"), std::string::npos);
  // The copy lives in the shared cache folder, not in the test's own one, so each test removes
  // what it made.
  stdfs::remove(out);
}

TEST(EnsureDocx, CachedCopyIsReusedWhileItExists) {
  std::atomic<int> calls = 0;
  Overrides o({writes_package(&calls)});
  const std::string doc = fake_legacy();
  const std::string first = ensure_docx(doc);
  EXPECT_EQ(ensure_docx(doc), first);
  EXPECT_EQ(calls, 1);
  // With the copy gone the converter has to run again, yet the path stays the same: the name comes
  // from the source file, not from the conversion.
  stdfs::remove(first);
  EXPECT_EQ(ensure_docx(doc), first);
  EXPECT_EQ(calls, 2);
  // A new size is a new file.
  write(doc, kOle + std::string(700, '\0'));
  const std::string changed = ensure_docx(doc);
  EXPECT_NE(changed, first);
  EXPECT_EQ(calls, 3);
  // The second conversion put this copy back, so both paths need removing.
  stdfs::remove(first);
  stdfs::remove(changed);
}

TEST(EnsureDocx, LegacyOutputIsRejectedAndTheNextConverterRuns) {
  std::atomic<int> first = 0, second = 0;
  {
    Overrides o({writes_bytes(kOle + "still legacy", &first), writes_package(&second)});
    const std::string out = ensure_docx(fake_legacy());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(is_legacy_doc(out));
    stdfs::remove(out);
  }
  {
    // With no other converter to fall back on, the rejection itself becomes the message.
    Overrides o({writes_bytes(kOle + "still legacy")});
    EXPECT_EQ(message_of(fake_legacy()), kOldFormat + " " + kAdvice);
  }
}

TEST(EnsureDocx, EmptyOrMissingOutputLetsTheNextConverterRun) {
  std::atomic<int> last = 0;
  // Three claims of success in a row: an empty file, no file at all, then a real package. Only the
  // last may end the chain.
  Overrides o({writes_bytes(""), [](const std::string&, const std::string&) { return true; }, writes_package(&last)});
  const std::string out = ensure_docx(fake_legacy());
  EXPECT_EQ(last, 1);
  EXPECT_GT(stdfs::file_size(out), 0u);
  stdfs::remove(out);
}

TEST(EnsureDocx, FailureSentences) {
  const std::string password =
      "This file is password-protected, so Word cannot open it for conversion. Remove the password in Word (File ▸ "
      "Info ▸ Protect Document), save, and try again.";
  const std::string not_opened = "Microsoft Word could not open this file (PowerShell exit 1).";
  struct Case {
    const char* name;
    std::vector<Converter> converters;
    std::string expected;
  };
  // Notes are given in the order the converters run. An empty note counts as none, so two silent
  // failures read the same as an empty list.
  const Case cases[] = {
      {"no converters", {}, kNoConverter},
      {"silent failures", {notes(""), notes("")}, kNoConverter},
      {"one note", {notes(not_opened)}, not_opened + " " + kAdvice},
      {"password wins, alone", {notes(not_opened), notes(password)}, password},
      {"escaped failure becomes a COM hint",
       {[](const std::string&, const std::string&) -> bool {
         // The exception leaves the converter without a note of its own. ensure_docx must catch it
         // and turn the code 0x80010001 into a sentence; the last argument, 0, means there is no
         // scode.
         throw detail::ComError("com_error", 0x80010001u, 0);
       }},
       "Microsoft Word did not respond — it may be busy or waiting on a dialog. Close every Word window and try "
       "again. " +
           kAdvice},
  };
  for (const auto& c : cases) {
    // A new override for each row, so no row sees the converters of the one before.
    Overrides o(c.converters);
    EXPECT_EQ(message_of(fake_legacy()), c.expected) << c.name;
  }
}

TEST(EnsureDocx, NotesOfOneConversionDoNotCarryIntoTheNext) {
  Overrides o({notes("Microsoft Word could not open this file (PowerShell exit 1).")});
  // The message is dropped on purpose: this run is here only to leave a note behind.
  message_of(fake_legacy());
  // Takes over while the first override still exists. With no converters the second run makes no
  // notes, so a sentence about PowerShell could only come from the first.
  Overrides none(std::vector<Converter>{});
  EXPECT_EQ(message_of(fake_legacy()), kNoConverter);
}

// POSIX processes stand in for Word here; process_win_test.cpp has the Windows side.
#ifndef _WIN32
pid_t spawn_sleeper() {
  pid_t pid = 0;
  // posix_spawnp takes non-const strings, hence the arrays. The 300 seconds outlast the tests, yet
  // the process ends by itself if nobody kills it; 0 is returned when it could not start.
  char sleep_arg[] = "sleep", secs[] = "300";
  char* argv[] = {sleep_arg, secs, nullptr};
  if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return 0;
  return pid;
}

// Waits a bounded while for our child to end; true when a kill signal ended it.
bool killed_by_signal(pid_t pid) {
  // 200 polls of 50 ms allow about 10 seconds for the kill to arrive.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    // waitpid also reaps the child. An ordinary exit or another signal gives false, so a sleeper
    // that ended by itself does not pass for a killed one.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return false;
}

TEST(EnsureDocx, HungConverterTimesOutAndTheWordItStartedIsKilled) {
  auto gate = std::make_shared<Gate>();
  std::atomic<pid_t> word = 0;
  Overrides o({[gate, &word](const std::string&, const std::string&) {
                 word = spawn_sleeper();
                 // This call marks the process as the conversion's own, which is what allows it to
                 // be killed at the time-out. The worker uses `word` only before it blocks on the
                 // gate.
                 detail::set_spawned_word(word);
                 gate->wait();
                 return true;
               }},
              300ms);
  EXPECT_EQ(message_of(fake_legacy()), kTimedOut);
  // A pid of 0 would make waitpid and kill address the whole process group, so the test must stop
  // here.
  ASSERT_GT(word.load(), 0);
  EXPECT_TRUE(killed_by_signal(word));
  // The worker is still blocked although ensure_docx has returned; opening the gate lets its
  // thread finish.
  gate->release();
}

TEST(EnsureDocx, TimeOutLeavesAWordItDidNotStartAlone) {
  auto gate = std::make_shared<Gate>();
  Overrides o({[gate](const std::string&, const std::string&) {
                 gate->wait();
                 return false;
               }},
              300ms);
  // Started by the test and never passed to set_spawned_word, like a Word the user already had
  // open.
  pid_t users_word = spawn_sleeper();
  ASSERT_GT(users_word, 0);
  EXPECT_EQ(message_of(fake_legacy()), kTimedOut);
  // With WNOHANG, 0 means the child exists and has not ended; its pid would mean it had.
  EXPECT_EQ(::waitpid(users_word, nullptr, WNOHANG), 0) << "a process the conversion did not start was ended";
  ::kill(users_word, SIGKILL);
  ::waitpid(users_word, nullptr, 0);
  gate->release();
}

#endif

TEST(EnsureDocx, AbandonedWorkerCannotSpeakForALaterConversion) {
  // The lambda owns these through shared pointers, since the first worker goes on using them after
  // its conversion has been given up.
  auto gate = std::make_shared<Gate>();
  auto late_done = std::make_shared<std::promise<void>>();
  auto calls = std::make_shared<std::atomic<int>>(0);
  Overrides o({[gate, late_done, calls](const std::string&, const std::string&) {
                 if (++*calls == 1) {
                   // The first conversion hangs, then speaks after it was given up.
                   gate->wait();
                   detail::note("Microsoft Word could not open this file (PowerShell exit 7).");
                   detail::set_spawned_word(999999);
                   late_done->set_value();
                   return false;
                 }
                 // The second conversion frees the first worker and waits until it has spoken, so
                 // the late note and pid arrive while this conversion is still open and any leak
                 // would show in its message.
                 gate->release();
                 late_done->get_future().wait();
                 return false;
               }},
              300ms);
  EXPECT_EQ(message_of(fake_legacy()), kTimedOut);
  // Neither the late note nor a time-out: the second conversion reports only that no converter
  // worked.
  EXPECT_EQ(message_of(fake_legacy()), kNoConverter);
}

// ---- with LibreOffice ----

std::string make_real_doc(const std::string& dir) {
  const std::string docx = test::make_docx(dir, "Submission 2025.docx",
                                           test::para("Firm name: Harrow & Vale LLP") + test::para("Legacy text"));
  // A profile of its own keeps this soffice apart from one that is already running under the
  // user's profile.
  const std::string url = detail::file_url(dir + "/profile");
  auto r = detail::run_process({"soffice", "-env:UserInstallation=" + url, "--headless", "--convert-to", "doc",
                                "--outdir", dir, docx},
                               180s);
  const std::string doc = dir + "/Submission 2025.doc";
  // ADD_FAILURE does not stop the test; the path is returned anyway and the caller's ASSERT on
  // is_legacy_doc ends it.
  if (r.exit_status != 0 || !stdfs::exists(doc))
    ADD_FAILURE() << "soffice could not make the fixture: " << r.output << r.error_output << r.failure;
  // Leaves only the .doc, so the text found later must come from converting it.
  stdfs::remove(docx);
  return doc;
}

TEST(EnsureDocxWithLibreOffice, ConvertsOncePerUnchangedFileAndAgainAfterASave) {
  if (!test::office_available()) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string dir = test::temp_dir();
  const std::string doc = make_real_doc(dir);
  ASSERT_TRUE(is_legacy_doc(doc));

  std::atomic<int> calls = 0;
  // A missing first program must not stop the next one.
  Overrides o({[&calls](const std::string& source, const std::string& output) {
    // Counts calls to the converter, not programs tried: the failed start of the first name and
    // the run of the second are one call.
    ++calls;
    return detail::soffice_with({"qv-no-such-office", "soffice"}, source, output);
  }});

  const std::string first = ensure_docx(doc);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(first, doc);
  EXPECT_FALSE(is_legacy_doc(first));
  {
    docx_io::Document d(first);
    const std::string text = docx_io::text_of(d.body);
    EXPECT_NE(text.find("Harrow & Vale LLP"), std::string::npos) << text;
    EXPECT_NE(text.find("Legacy text"), std::string::npos) << text;
  }
  // LibreOffice's own copy under the source's name does not stay behind in the cache folder.
  EXPECT_FALSE(stdfs::exists(stdfs::path(first).parent_path() / "Submission 2025.docx"));

  EXPECT_EQ(ensure_docx(doc), first);
  EXPECT_EQ(calls, 1);

  // Content and size stay the same, so only the modification time can tell this save apart. Five
  // seconds is more than coarse file-system time stamps would round away.
  stdfs::last_write_time(doc, stdfs::last_write_time(doc) + 5s);
  const std::string second = ensure_docx(doc);
  EXPECT_EQ(calls, 2);
  EXPECT_NE(second, first);
  // A new conversion does not delete the copy made from the earlier state, so a caller still
  // holding that path can go on reading it.
  EXPECT_TRUE(stdfs::exists(first));
  docx_io::Document again(second);
  EXPECT_NE(docx_io::text_of(again.body).find("Legacy text"), std::string::npos);

  stdfs::remove(first);
  stdfs::remove(second);
}

}  // namespace
}  // namespace qv::doc_convert
