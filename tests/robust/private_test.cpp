// The user's copies stay the user's: private per-user folders for dropped files and
// converted .doc copies, conversions of one file side by side, and office programs that
// end with the conversion (time budget, cancel, our own end).
#include "api/api.h"
#include "doc_convert/detail.h"
#include "doc_convert/doc_convert.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "hostile.h"
#include "support/support.h"
#include "support/process.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using api::json;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using doc_convert::detail::Converter;
using doc_convert::detail::Overrides;

namespace {

using qv::test::gone_or_zombie;

const std::string kOle("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// Closes each expected error text below; the tests compare whole messages, so a change of wording
// has to be made here too.
const std::string kAdvice = "Open the file in Word and use 'Save As' -> Word Document (.docx), then try again.";

// What the folder tests need to know about a path; ok stays false when nothing exists there.
struct Stat {
  bool ok = false;
  bool dir = false, link = false;
  uid_t uid = 0;
  unsigned mode = 0;
};

// Uses lstat so that a symbolic link is reported as a link and not as the folder it points to. The
// mask 07777 drops the file type and keeps the permission bits, so a private file compares equal
// to 0600.
Stat lstat_of(const std::string& p) {
  struct stat st;
  Stat s;
  if (::lstat(p.c_str(), &st) != 0) return s;
  return Stat{true, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode), st.st_uid, st.st_mode & 07777u};
}

// Only the leading bytes resemble a .doc; the rest is zeros. The tests therefore supply their own
// converter through Overrides.
std::string fake_legacy(const std::string& dir, const std::string& name = "old.doc") {
  std::ofstream(dir + "/" + name, std::ios::binary) << kOle << std::string(600, '\0');
  return dir + "/" + name;
}

// Returns the first line only. A missing file gives an empty string, which the budget test uses to
// show that the office never wrote its pid.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::string s;
  std::getline(in, s);
  return s;
}

// Polls for up to 5 seconds (100 times 50 ms). The fake office sleeps for 300, so it cannot pass
// by ending on its own. A survivor is killed before false is returned, so a failing test leaves no
// process behind.
bool ends_soon(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (gone_or_zombie(pid)) return true;
    std::this_thread::sleep_for(50ms);
  }
  ::kill(pid, SIGKILL);
  return false;
}

// Waits for a pid written by a child program; 0 when none came.
pid_t wait_for_pid(const std::string& file) {
  // Up to 30 seconds (1200 times 25 ms). The shell creates the file before echo fills it, so an
  // empty file is a normal state and reads as 0, which means another try.
  for (int i = 0; i < 1200; ++i) {
    pid_t pid = 0;
    std::ifstream(file) >> pid;
    if (pid > 0) return pid;
    std::this_thread::sleep_for(25ms);
  }
  return 0;
}

// A stand-in office program: writes its pid, then hangs (or fails with `exit_status`).
std::string fake_office(const std::string& dir, const std::string& pid_file, int exit_status = -1) {
  const std::string path = dir + "/fake-soffice";
  // exec replaces the shell with sleep, so the pid written is that of the hanging process itself;
  // otherwise killing it would leave sleep running as an orphan. The temporary stream closes at
  // the end of this statement, before the script can be run.
  std::ofstream(path) << "#!/bin/sh\necho $$ > '" << pid_file << "'\n"
                      << (exit_status < 0 ? "exec sleep 300\n" : "exit " + std::to_string(exit_status) + "\n");
  stdfs::permissions(path, stdfs::perms::owner_all);
  return path;
}

}  // namespace

// ---- private folders ----

TEST(PrivateFolders, DroppedFilesAndConvertedCopiesAreTheUsersAlone) {
  const std::string drop = api::drop_root();
  const std::string doc = fs::private_dir("doc");
  // The two levels above the drop folder are checked as well: a parent that others can write to
  // would let them swap the folder below it.
  for (const std::string& dir : {drop, doc, stdfs::path(drop).parent_path().string(),
                                 stdfs::path(drop).parent_path().parent_path().string()}) {
    SCOPED_TRACE(dir);
    Stat s = lstat_of(dir);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(s.dir && !s.link);
    EXPECT_EQ(s.uid, ::geteuid());
    // No bit for group or others may be set: 0700 passes, while 0750 leaves 050 and fails.
    EXPECT_EQ(s.mode & 077, 0u);
  }
  EXPECT_NE(drop.find("quorvane"), std::string::npos);

  api::Api api;
  json label = api.accept_dropped("source", "Submission.docx", "UEsDBA==");
  ASSERT_TRUE(label.contains("path")) << label.dump();
  EXPECT_EQ(lstat_of(label["path"]).mode, 0600u);

  // Replaces the converters with one that copies a sample, so the test needs no office program.
  Overrides o({[](const std::string&, const std::string& output) {
    stdfs::copy_file(robust::sample("chambers_blank.docx"), output);
    return true;
  }});
  const std::string copy = doc_convert::ensure_docx(fake_legacy(test::temp_dir()));
  // The converted copy has to land in the private folder and not beside the user's .doc.
  EXPECT_EQ(stdfs::path(copy).parent_path(), stdfs::path(doc));
  EXPECT_EQ(lstat_of(copy).mode, 0600u);
}

// Plants each kind of obstacle under the candidate name and asks for a private base. A usable
// folder is taken as it is; for any other the function has to answer with a different folder that
// is just as private.
TEST(PrivateFolders, APlantedBaseFolderIsNeverUsed) {
  const std::string parent = test::temp_dir();
  const std::string elsewhere = parent + "/elsewhere";
  stdfs::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  struct Case {
    const char* name;
    std::function<void(const std::string&)> plant;
    // Whether the candidate itself should be returned.
    bool used;
  } cases[] = {
      {"absent: made private", [](const std::string&) {}, true},
      {"ours and private", [](const std::string& p) { ::mkdir(p.c_str(), 0700); }, true},
      {"a link to a folder", [&](const std::string& p) { stdfs::create_directory_symlink(elsewhere, p); }, false},
      {"open to everyone", [](const std::string& p) { ::mkdir(p.c_str(), 0777), ::chmod(p.c_str(), 0777); }, false},
      {"another user's", [](const std::string& p) { ::mkdir(p.c_str(), 0700), (void)!::chown(p.c_str(), 54321, 54321); },
       false},
      {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Giving a folder to another user needs root; without it chown fails and the folder would stay
    // our own, which is a different case.
    if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;
    const std::string candidate = parent + "/base" + std::to_string(++n);
    c.plant(candidate);
    // Taken before the call, to show below that a rejected candidate is left alone.
    const Stat before = lstat_of(candidate);
    const std::string got = fs::detail::claim_private_base(candidate, parent);
    EXPECT_EQ(got == candidate, c.used) << got;
    Stat s = lstat_of(got);
    // Checked for the replacement too, not only for an accepted candidate.
    EXPECT_TRUE(s.dir && !s.link);
    EXPECT_EQ(s.uid, ::geteuid());
    EXPECT_EQ(s.mode & 077, 0u);
    if (!c.used) {
      // Rejecting must not turn into repairing: the mode and owner of a folder that is not used
      // stay as they were planted.
      const Stat after = lstat_of(candidate);
      EXPECT_EQ(after.mode, before.mode);
      EXPECT_EQ(after.uid, before.uid);
    }
  }
  // Nothing may have been created through the planted link.
  EXPECT_TRUE(stdfs::is_empty(elsewhere));
}

// A child process takes on the identity of "nobody" and tries to read and to plant files; its exit
// status tells the parent which attempts succeeded.
TEST(PrivateFolders, AnotherUserCanNeitherReadNorPlant) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const passwd* other = ::getpwnam("nobody");
  if (!other) GTEST_SKIP() << "no second user";
  api::Api api;
  json label = api.accept_dropped("target", "Blank.docx", "UEsDBA==");
  ASSERT_TRUE(label.contains("path"));
  const std::string dropped = label["path"];
  const std::string zone = stdfs::path(dropped).parent_path().string();
  const std::string doc = fs::private_dir("doc");
  const std::string copy = doc + "/copy.docx";
  fs::atomic_write(copy, "confidential", true);

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Status 100 cannot be mistaken for a result, since the five bits below add up to 31 at most.
    if (::setgid(other->pw_gid) != 0 || ::setuid(other->pw_uid) != 0) _exit(100);
    // One bit for each attempt: a status of 5, for example, means the dropped file could be read
    // (1) and its folder listed (4).
    int leaks = 0;
    if (::open(dropped.c_str(), O_RDONLY) >= 0) leaks |= 1;
    if (::open(copy.c_str(), O_RDONLY) >= 0) leaks |= 2;
    if (::open(zone.c_str(), O_RDONLY | O_DIRECTORY) >= 0) leaks |= 4;
    if (::symlink("/etc/passwd", (zone + "/planted.docx").c_str()) == 0) leaks |= 8;
    if (::open((doc + "/planted.docx").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666) >= 0) leaks |= 16;
    // _exit skips the exit handlers inherited from the parent, which would otherwise run in the
    // child too.
    _exit(leaks);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bit mask of what the other user could do";
}

TEST(PrivateFolders, RemovedWhenTheProcessEndsOrIsTerminated) {
  const std::string dead_session = [] {
    // private_dir returns base/session/name, so two steps up lead to the folder that holds the
    // sessions.
    const std::string base = stdfs::path(fs::private_dir("x")).parent_path().parent_path().string();
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Once waited for, the child is gone for good, and its pid makes a session name whose owner is
    // no longer running.
    waitpid(pid, nullptr, 0);
    const std::string d = base + "/" + std::to_string(pid) + "-left";
    stdfs::create_directory(d);
    std::ofstream(d + "/copy.docx") << "left by a killed run";
    return d;
  }();
  // A normal exit last: it also runs the test helpers' own clean-up of their folders. The child
  // names its folder through a pipe, which its own exit cannot take away before it is read.
  for (int how : {SIGTERM, SIGINT, 0}) {
    SCOPED_TRACE(how);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      const std::string dir = fs::private_dir("doc");
      fs::atomic_write(dir + "/copy.docx", "converted", true);
      const std::string line = dir + "\n";
      // An incomplete line would give the parent a wrong path to check, so the child gives up
      // instead.
      if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
      ::close(fds[1]);
      // std::exit and not _exit: the exit handlers are what this case is about.
      if (how == 0) std::exit(0);
      // pause returns after a handled signal, hence the loop; the child may end only through the
      // signal.
      for (;;) ::pause();
    }
    ::close(fds[1]);
    std::string dir;
    char buf[512];
    // A read may return part of the line, so pieces are collected up to the newline. The parent
    // has closed its own write end, so a child that dies early gives end of file instead of a
    // hang.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
      dir.append(buf, static_cast<size_t>(n));
      if (dir.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    if (auto nl = dir.find('\n'); nl != std::string::npos) dir.resize(nl);
    // The assertion below leaves the test, so a child still waiting in pause has to be ended
    // first.
    if (dir.empty()) ::kill(pid, SIGKILL);
    ASSERT_FALSE(dir.empty());
    if (how) ::kill(pid, how);
    int status = 0;
    waitpid(pid, &status, 0);
    if (how) {
      // The clean-up must not swallow the signal: the process still has to die of it, as a shell
      // or service manager expects, and not exit with a status.
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    }
    // The whole session folder has to go, not just the "doc" folder in it.
    EXPECT_FALSE(stdfs::exists(stdfs::path(dir).parent_path())) << dir;
  }
  // Its owner could not clean up, so the folder of the dead session has to be removed by somebody
  // else's run.
  EXPECT_FALSE(stdfs::exists(dead_session));
}

// ---- the same .doc converted twice at once ----

TEST(LegacyCache, TwoConversionsOfOneFileAtOnceBothGetAWholeCopy) {
  // The converter runs on both threads, and both append to outputs.
  std::mutex mu;
  std::vector<std::string> outputs;
  const std::string made = robust::sample("chambers_filled.docx");
  Overrides o({[&](const std::string&, const std::string& output) {
    {
      std::lock_guard lock(mu);
      outputs.push_back(output);
    }
    // Written in two steps, slowly: a conversion that shared this name would see half.
    const std::string bytes = fs::read_file(made);
    {
      std::ofstream f(output, std::ios::binary);
      f << bytes.substr(0, bytes.size() / 2);
    }
    // Holds the half-written state long enough for the two conversions to overlap.
    std::this_thread::sleep_for(300ms);
    std::ofstream(output, std::ios::binary) << bytes;
    return true;
  }});
  const std::string doc = fake_legacy(test::temp_dir());
  std::string a, b;
  std::thread t1([&] { a = doc_convert::ensure_docx(doc); });
  std::thread t2([&] { b = doc_convert::ensure_docx(doc); });
  t1.join();
  t2.join();
  // Both conversions really ran, so the comparison of names below has two entries to work on.
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_NE(outputs[0], outputs[1]);
  for (const std::string& got : {a, b}) {
    // A zip keeps its directory at the end, so a copy cut in half would not open.
    docx_io::Document d(got);
    EXPECT_NE(docx_io::text_of(d.body).find("Kestrel"), std::string::npos);
  }
  // Whichever finishes second gives up its own result and returns the copy that is already
  // published.
  EXPECT_EQ(a, b);
  // Only the published copy stays.
  size_t files = 0;
  for (const auto& e : stdfs::directory_iterator(stdfs::path(a).parent_path()))
    files += e.path().filename().string().find(".run-") != std::string::npos;
  EXPECT_EQ(files, 0u);
}

// A converted copy once published is never replaced under a conversion that reads it: a
// later copy gives way.
TEST(LegacyCache, APublishedCopyIsNeverReplaced) {
  const std::string dir = test::temp_dir();
  fs::atomic_write(dir + "/a.run", "first");
  fs::atomic_write(dir + "/b.run", "second");
  EXPECT_TRUE(fs::move_if_absent(dir + "/a.run", dir + "/copy.docx"));
  // The loser's file stays where it was, as the last check shows, so removing it is up to the
  // caller.
  EXPECT_FALSE(fs::move_if_absent(dir + "/b.run", dir + "/copy.docx"));
  EXPECT_EQ(fs::read_file(dir + "/copy.docx"), "first");
  EXPECT_FALSE(stdfs::exists(dir + "/a.run"));
  EXPECT_EQ(fs::read_file(dir + "/b.run"), "second");
}

// ---- office programs end with the conversion ----

TEST(OfficePrograms, EndWithinTheBudgetAndTheWorkFolderGoes) {
  const std::string dir = test::temp_dir();
  const std::string pid_file = dir + "/office.pid";
  const std::string office = fake_office(dir, pid_file);
  std::atomic<int> started = 0, attempts = 0;
  // Two programs, each allowed far longer than the whole conversion.
  Overrides o({[&](const std::string& source, const std::string& output) {
                 // The first sleep uses up the 700 ms. The second call is still made but must not
                 // start anything, so attempts reaches 2 while started stays at 1.
                 for (int i = 0; i < 2; ++i) {
                   ++attempts;
                   auto r = doc_convert::detail::run_process({"sleep", "300"}, 120s);
                   started += r.started;
                 }
                 return doc_convert::detail::soffice_with({office}, source, output);
               }},
              700ms);
  try {
    doc_convert::ensure_docx(fake_legacy(dir));
    ADD_FAILURE() << "converted";
  } catch (const doc_convert::DocConvertError& e) {
    // The text names 180 seconds although this run is given 700 ms; the number does not follow the
    // override.
    EXPECT_EQ(std::string(e.what()),
              "The conversion timed out — LibreOffice did not finish within 180 seconds. " + kAdvice);
  }
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(started, 1) << "a program started after the budget was spent";
  // The pid file would hold a line if the script had run even briefly.
  EXPECT_EQ(read_text(pid_file), "") << "the office started after the budget was spent";
  EXPECT_TRUE(stdfs::is_empty(fs::private_dir("office")));
}

TEST(OfficePrograms, AnOfficeKilledAtItsTimeOutOrFailingIsNamed) {
  const std::string dir = test::temp_dir();
  const std::string pid_file = dir + "/office.pid";
  struct Case {
    const char* name;
    int exit_status;
    std::string expected;
  } cases[] = {
      {"hangs", -1, "The conversion timed out — LibreOffice did not finish within 180 seconds. " + kAdvice},
      {"fails", 1,
       "LibreOffice could not convert this file — it may be damaged or not really a Word document. " + kAdvice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise wait_for_pid could return the pid left by the previous case.
    stdfs::remove(pid_file);
    const std::string office = fake_office(dir, pid_file, c.exit_status);
    Overrides o({[&](const std::string& source, const std::string& output) {
                   // The same program is listed twice, so trying the next entry cannot rescue the
                   // conversion and the error has to describe this kind of failure.
                   return doc_convert::detail::soffice_with({office, office}, source, output);
                 }},
                800ms);
    try {
      doc_convert::ensure_docx(fake_legacy(dir));
      ADD_FAILURE() << "converted";
    } catch (const doc_convert::DocConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
    pid_t pid = wait_for_pid(pid_file);
    ASSERT_GT(pid, 0);
    // Both cases pass through here: the failing script has exited by itself, while the hanging one
    // has to have been killed.
    EXPECT_TRUE(ends_soon(pid));
    EXPECT_TRUE(stdfs::is_empty(fs::private_dir("office")));
  }
}

TEST(OfficePrograms, CancelEndsThemAndTheConversionReportsCancelled) {
  const std::string dir = test::temp_dir();
  const std::string pid_file = dir + "/office.pid";
  const std::string office = fake_office(dir, pid_file);
  Overrides o({[&](const std::string& source, const std::string& output) {
    // A second program follows the fake office, and the result must be "cancelled" all the same.
    return doc_convert::detail::soffice_with({office, "soffice"}, source, output);
  }});
  api::Api api;
  // The window's Cancel button, through the page's call.
  std::thread canceller([&] {
    // Waiting for the pid makes sure that the cancel meets a running office and not a conversion
    // that has yet to start.
    if (wait_for_pid(pid_file) > 0) api.call("cancel", json::array());
  });
  json r = api.convert(fake_legacy(dir), robust::sample("chambers_blank.docx"), dir + "/out.docx", std::nullopt,
                       std::nullopt);
  canceller.join();
  // Compares the whole object, so an error text or an output path beside the flag would fail.
  EXPECT_EQ(r, (json{{"cancelled", true}}));
  pid_t pid = wait_for_pid(pid_file);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ends_soon(pid));
  EXPECT_TRUE(stdfs::is_empty(fs::private_dir("office")));
  EXPECT_FALSE(stdfs::exists(dir + "/out.docx"));
  // A later conversion is not affected.
  Overrides ok({[](const std::string&, const std::string& output) {
    stdfs::copy_file(robust::sample("chambers_filled.docx"), output);
    return true;
  }});
  EXPECT_NO_THROW(doc_convert::ensure_docx(fake_legacy(dir, "later.doc")));
}

TEST(OfficePrograms, EndWhenWeAreTerminated) {
  const std::string dir = test::temp_dir();
  const std::string pid_file = dir + "/office.pid";
  const std::string office = fake_office(dir, pid_file);
  const std::string doc = fake_legacy(dir);
  // The conversion runs in a child because the signal has to end a whole process, and that cannot
  // be the test runner.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Overrides o({[&](const std::string& source, const std::string& output) {
      return doc_convert::detail::soffice_with({office}, source, output);
    }});
    try {
      doc_convert::ensure_docx(doc);
    } catch (...) {
    }
    // Keeps the child from returning into the test framework and running the remaining tests a
    // second time.
    _exit(0);
  }
  pid_t office_pid = wait_for_pid(pid_file);
  // Ends the child before the assertion leaves the test, as nothing else would stop it.
  if (office_pid <= 0) ::kill(pid, SIGKILL);
  ASSERT_GT(office_pid, 0);
  ::kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Either the signal ends it or, its office gone, the conversion returns first.
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || WIFEXITED(status)) << status;
  EXPECT_TRUE(ends_soon(office_pid)) << "the office outlived us";
}
