// Nothing of the user's is lost or exposed: the same file reached by another spelling, the
// atomic save and its temporary files, pipes and devices as input, and the sentences that
// reach the user instead of internals.
#include "api/api.h"
#include "convert/driver.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "hostile.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using api::json;
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// These sentences are compared whole with the error the interface returns, so a change of wording
// there must be repeated here.
const char kSameFile[] =
    "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK template as Target.";
const char kOverwrite[] = "The output file cannot overwrite the source or the template.";

// Returns the destination path, so that a caller can copy and name the file in one expression. An
// existing destination is overwritten.
std::string copy_sample(const std::string& name, const std::string& to) {
  stdfs::copy_file(robust::sample(name), to, stdfs::copy_options::overwrite_existing);
  return to;
}

std::string bytes_of(const std::string& path) { return fs::try_read_file(path).value_or("(missing)"); }

// The mask drops the file type and keeps the permission, set-id and sticky bits. A failed stat
// gives 0, which matches none of the modes expected here.
unsigned mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names in `dir` that carry our temporary mark.
std::vector<std::string> temp_files(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    // The mark may stand anywhere in the name, so files with a further suffix after it are found
    // too. Subfolders are not searched.
    if (n.find(fs::kTempMark) != std::string::npos) out.push_back(n);
  }
  return out;
}

// A process id that is surely not running: a child that has ended and been reaped.
pid_t dead_pid() {
  pid_t pid = fork();
  // _exit ends the child without running exit handlers or flushing output buffers copied from the
  // parent.
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child still occupies its process id and would look alive. The
  // id counts as dead only as long as the system does not hand it out again.
  waitpid(pid, nullptr, 0);
  return pid;
}

// True when `dir` shows "A.docx" and "a.docx" as one file (a case-insensitive volume).
bool case_insensitive(const std::string& dir) {
  std::ofstream(dir + "/CaseProbe.docx") << "x";
  std::error_code ec;
  // On a volume that tells case apart the second spelling does not exist, so equivalent reports an
  // error or false, and both give false here.
  bool same = stdfs::equivalent(dir + "/CaseProbe.docx", dir + "/caseprobe.docx", ec) && !ec;
  stdfs::remove(dir + "/CaseProbe.docx", ec);
  return same;
}

}  // namespace

// ---- the same file under another spelling ----

TEST(SameFile, ReachedThroughALinkAHardLinkOrLetterCaseIsRefused) {
  const std::string d = test::temp_dir();
  const std::string src = copy_sample("chambers_filled.docx", d + "/src.docx");
  const std::string tgt = copy_sample("legal500_blank.docx", d + "/tgt.docx");
  const std::string src_bytes = bytes_of(src), tgt_bytes = bytes_of(tgt);
  // The link leads back to its own folder, so d/L/src.docx and d/src.docx are one file with two
  // different paths.
  stdfs::create_directory_symlink(d, d + "/L");
  // A hard link has no link to resolve: both names are equal entries for one file. Comparing
  // resolved paths would miss it, and only the identity of the file shows it.
  stdfs::create_hard_link(src, d + "/hard.docx");
  stdfs::create_symlink(src, d + "/link_to_src.docx");
  const bool folds = case_insensitive(d);

  struct Case {
    const char* name;
    std::string source, target, output;
    const char* error;
    // Marks the cases in which the other letter case names the same file only on a folding volume.
    // Elsewhere "SRC.docx" is a different name and there is nothing to refuse.
    bool needs_case_folding = false;
  } cases[] = {
      {"output through a linked folder onto the source", src, tgt, d + "/L/src.docx", kOverwrite},
      {"output through a linked folder onto the target", src, tgt, d + "/L/tgt.docx", kOverwrite},
      {"output is a link to the source", src, tgt, d + "/link_to_src.docx", kOverwrite},
      {"output is a hard link of the source", src, tgt, d + "/hard.docx", kOverwrite},
      {"output with '..' onto the target", src, tgt, d + "/L/../tgt.docx", kOverwrite},
      {"target through a linked folder", src, d + "/L/src.docx", d + "/out.docx", kSameFile},
      {"target is a hard link of the source", src, d + "/hard.docx", d + "/out.docx", kSameFile},
      {"output differs in letter case", src, tgt, d + "/SRC.docx", kOverwrite, true},
      {"target differs in letter case", src, d + "/SRC.DOCX", d + "/out.docx", kSameFile, true},
  };
  api::Api api;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_case_folding && !folds) {
      std::cout << "[  SKIPPED ] " << c.name << ": this file system tells letter case apart\n";
      continue;
    }
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma.
    // The comparison covers the whole reply, so a refusal may carry nothing besides the error.
    EXPECT_EQ(api.convert(c.source, c.target, c.output, std::nullopt, std::nullopt), (json{{"error", c.error}}));
    // Both inputs are compared after each case, since a refusal that came after writing had begun
    // would already have damaged one of them.
    EXPECT_EQ(bytes_of(src), src_bytes);
    EXPECT_EQ(bytes_of(tgt), tgt_bytes);
    EXPECT_FALSE(stdfs::exists(d + "/out.docx"));
  }
  // A different file of the same name elsewhere is no reason to refuse.
  stdfs::create_directory(d + "/other");
  // The output has the source's file name but lies in another folder, so a check by name alone
  // would wrongly refuse it.
  json ok = api.convert(src, tgt, d + "/other/src.docx", std::nullopt, std::nullopt);
  EXPECT_TRUE(ok.contains("ok")) << ok.dump();
}

// The first conversion leaves out.docx; the second asks for the same file through the linked
// folder. The earlier result must be recognised, and the new one gets a numbered name.
TEST(SameFile, AnEarlierResultReachedThroughALinkIsNotOverwritten) {
  const std::string d = test::temp_dir();
  stdfs::create_directory_symlink(d, d + "/L");
  api::Api api;
  const std::string src = robust::sample("chambers_filled.docx"), tgt = robust::sample("chambers_blank.docx");
  json first = api.convert(src, tgt, d + "/out.docx", std::nullopt, std::nullopt);
  ASSERT_TRUE(first.contains("ok")) << first.dump();
  json second = api.convert(src, tgt, d + "/L/out.docx", std::nullopt, std::nullopt);
  ASSERT_TRUE(second.contains("ok")) << second.dump();
  // The reply keeps the folder as the caller spelled it, d/L, and does not give the resolved path.
  EXPECT_EQ(second["output"], d + "/L/out (2).docx");
}

// ---- the atomic save ----

TEST(AtomicSave, TemporaryNamesNeverTouchTheUsersFilesAndPermissionsAreKept) {
  const std::string d = test::temp_dir();
  const std::string out = d + "/out.docx";
  docx_io::Document doc(robust::sample("chambers_blank.docx"));
  // With a mask of 022 a new file asked for as 0666 comes out as 0644, which is the first case.
  // The mask belongs to the whole process, so it is put back at the end.
  const mode_t old_mask = ::umask(022);

  // The user's own files that look like temporary names of a save.
  std::ofstream(out + ".tmp") << "the user's notes";
  std::ofstream(out + ".tmp.AbC123") << "more of the user's notes";

  struct Case {
    const char* name;
    // chmod ignores the mask, so an existing output can really have the mode 0664. A save that
    // merely created a new file would reduce it to 0644, and the last case would catch that.
    std::optional<unsigned> before;  // mode of an existing output, none for a new one
    unsigned after;
  } cases[] = {
      {"new output", std::nullopt, 0644},
      {"owner-only output", 0600, 0600},
      {"group-readable output", 0640, 0640},
      {"shared output", 0664, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the file from the case before would lend its mode to the "new output" case or
    // to the next one.
    stdfs::remove(out);
    if (c.before) {
      fs::atomic_write(out, "old output");
      ASSERT_EQ(::chmod(out.c_str(), *c.before), 0);
    }
    doc.save(out);
    EXPECT_EQ(mode_of(out), c.after);
    // The user's files must keep their content as well as exist, because a save that reused such a
    // name would leave a file behind with other bytes in it.
    EXPECT_EQ(bytes_of(out + ".tmp"), "the user's notes");
    EXPECT_EQ(bytes_of(out + ".tmp.AbC123"), "more of the user's notes");
    EXPECT_TRUE(temp_files(d).empty());
  }
  ::umask(old_mask);
}

// Renaming over a file needs write permission on the folder and not on the file, so an atomic save
// would replace a read-only output unless it looks at the file's own mode first.
TEST(AtomicSave, AReadOnlyOutputIsRefusedLikeAReadOnlyFolder) {
  const std::string d = test::temp_dir();
  const std::string out = d + "/out.docx";
  fs::atomic_write(out, "old output");
  ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
  docx_io::Document doc(robust::sample("chambers_blank.docx"));
  try {
    doc.save(out);
    ADD_FAILURE() << "replaced a read-only output";
  } catch (const docx_io::SaveError& e) {
    EXPECT_TRUE(e.permission()) << e.what();
  }
  api::Api api;
  // The same refusal is checked once more through the interface, where it must come out as the
  // permission sentence and not as a general failure to save.
  EXPECT_EQ(api.convert(robust::sample("chambers_filled.docx"), robust::sample("chambers_blank.docx"), out,
                        std::nullopt, std::nullopt),
            (json{{"error", api::permission_message(false)}}));
  EXPECT_EQ(bytes_of(out), "old output");
  // The refused save must not have loosened the mode on its way, and the temporary file must be
  // gone too.
  EXPECT_EQ(mode_of(out), 0444u);
  EXPECT_TRUE(temp_files(d).empty());
}

TEST(AtomicSave, StaleTemporaryFilesOfAGoneSaveAreRemovedOthersStay) {
  const std::string d = test::temp_dir();
  const std::string out = d + "/out.docx";
  // A temporary name here is the output's name, the mark, a process id, a dash and some letters. A
  // leftover may be removed only if the name belongs to this output and the process has ended.
  const std::string mark = std::string("out.docx") + fs::kTempMark;
  const std::string dead = std::to_string(dead_pid());
  struct Case {
    std::string name;
    bool removed;
    // Zero means that the file keeps the owner who created it; any other value is given to chown.
    uid_t owner = 0;
  } cases[] = {
      {mark + dead + "-abcdefgh", true},
      {mark + dead + "-abcdefgh.Xy12Zq", true},   // what the archive writer made beside it
      {mark + "1-abcdefgh", false},               // its process is alive
      {mark + dead + "-owned", false, 54321},     // another user's
      {"other.docx" + std::string(fs::kTempMark) + dead + "-abcdefgh", false},  // another output's
  };
  for (const auto& c : cases) {
    std::ofstream(d + "/" + c.name) << std::string(4096, 'x');
    if (c.owner) {
      // Only root can give a file away. Without it the file stays behind under the current owner,
      // and the check below skips the same case.
      if (::geteuid() != 0) continue;
      ASSERT_EQ(::chown((d + "/" + c.name).c_str(), c.owner, c.owner), 0);
    }
  }
  // The save itself does the clearing, so one ordinary save to this output is enough to trigger
  // it.
  docx_io::Document(robust::sample("chambers_blank.docx")).save(out);
  for (const auto& c : cases) {
    if (c.owner && ::geteuid() != 0) continue;
    EXPECT_EQ(stdfs::exists(d + "/" + c.name), !c.removed) << c.name;
  }
}

TEST(AtomicSave, TerminatedOrInterruptedMidSaveLeavesNoTemporaryFile) {
  const std::string d = test::temp_dir();
  // An incompressible picture makes each save take a while.
  std::mt19937 rng(5);
  // 1 << 20 is 1,048,576 bytes. Random bytes hardly shrink under compression, so the whole amount
  // has to be processed and written in each save.
  std::string img(1 << 20, '\0');
  for (auto& ch : img) ch = static_cast<char>(rng());
  const std::string src = test::make_docx(d, "big.docx", test::para("New content"), {{"word/media/image1.png", img}});
  const std::string out_dir = d + "/out";
  // The output has a folder of its own, so whatever temporary file is found there came from the
  // child's saves.
  stdfs::create_directory(out_dir);
  const std::string out = out_dir + "/out.docx";
  // Both signals are tried three times, each after a different delay, to hit different moments of
  // a save.
  for (int sig : {SIGTERM, SIGINT, SIGTERM, SIGINT, SIGTERM, SIGINT}) {
    fs::atomic_write(out, "old output");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        docx_io::Document doc(src);
        // The child saves without pause, so the signal is likely to arrive during a save and not
        // between two.
        for (;;) doc.save(out);
      } catch (...) {
      }
      // Reached only when opening or saving threw. _exit keeps the child from going on with the
      // parent's tests, and the normal exit makes the signal check in the parent fail.
      _exit(1);
    }
    // The delay is 100 to 399 milliseconds, drawn from the generator that also made the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 300));
    ::kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    // The child must die of the signal itself. Code that cleans up and then exits normally would
    // hide from a parent process that the program was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    for (const auto& left : temp_files(out_dir))
      ADD_FAILURE() << left << " (" << stdfs::file_size(out_dir + "/" + left) << " bytes) left by " << pid;
    // The output must be complete at any moment: either the old bytes untouched, or a package that
    // opens and holds the new text. A partly written file would fail to open.
    const std::string bytes = bytes_of(out);
    if (bytes != "old output") {
      docx_io::Document saved(out);
      EXPECT_EQ(docx_io::text_of(saved.body), "New content");
    }
  }
}

// The error number alone decides whether a failure counts as one of permission. A busy or
// read-only target is on that side; a full disk, an I/O error or a missing path is not.
TEST(AtomicSave, OnePermissionRuleForEveryPath) {
  struct Case {
    int err;
    bool permission;
  } cases[] = {{EACCES, true}, {EPERM, true},  {EROFS, true},   {ETXTBSY, true},
               {EBUSY, true},  {ENOSPC, false}, {EIO, false}, {ENOENT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(fs::is_permission_errno(c.err), c.permission);
    EXPECT_EQ(fs::is_permission(std::error_code(c.err, std::generic_category())), c.permission);
    // The bridge words a save failure by the same rule, whichever layer raised it.
    api::Api api([&](const std::string&, const std::string&, const std::string&, const convert::LawyerDialog&,
                     const convert::LawyerDialog&) -> convert::ReportRecord {
      // The converter passed to the bridge throws the standard library's own exception and none of
      // the program's types, so the bridge has to classify it by its error code.
      throw std::filesystem::filesystem_error("rename", std::error_code(c.err, std::generic_category()));
    });
    json r = api.convert(robust::sample("chambers_filled.docx"), robust::sample("chambers_blank.docx"),
                         test::temp_dir() + "/o.docx", std::nullopt, std::nullopt);
    // The equality works both ways: permission errors must give this sentence, and the others must
    // not.
    EXPECT_EQ(r["error"] == api::permission_message(false), c.permission) << r.dump();
  }
}

// ---- pipes, devices and folders as input ----

TEST(RegularFilesOnly, PipesDevicesAndFoldersAreRefusedAtOnce) {
  const std::string d = test::temp_dir();
  const std::string fifo = d + "/form.docx";
  // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
  // The file type must therefore be checked before an ordinary open; /dev/zero would open but
  // never end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = d + "/folder.docx";
  stdfs::create_directory(folder);
  const std::string good = robust::sample("chambers_filled.docx"), blank = robust::sample("legal500_blank.docx");
  auto refusal = [](const char* which) {
    return json{{"error", std::string("The ") + which +
                              " is not a document file (it is a folder, a pipe or a device). Choose the saved form "
                              "itself, then try again."}};
  };

  for (const std::string& bad : {fifo, std::string("/dev/zero"), folder}) {
    SCOPED_TRACE(bad);
    api::Api api;
    struct Op {
      const char* name;
      std::function<json()> run;
      // Detection answers "unknown" without an error, while the other operations name the side
      // that is at fault.
      json expected;
    } ops[] = {
        {"detect", [&] { return api.detect(bad); }, json{{"fmt", nullptr}, {"label", "unknown"}}},
        {"prepare source", [&] { return api.prepare(bad, blank); }, refusal("SOURCE")},
        {"prepare target", [&] { return api.prepare(good, bad); }, refusal("TARGET")},
        {"convert source", [&] { return api.convert(bad, blank, d + "/o.docx", std::nullopt, std::nullopt); },
         refusal("SOURCE")},
        {"convert target", [&] { return api.convert(good, bad, d + "/o.docx", std::nullopt, std::nullopt); },
         refusal("TARGET")},
        {"read", [&] { return api::read_form(bad); }, refusal("SOURCE")},
    };
    for (auto& op : ops) {
      SCOPED_TRACE(op.name);
      // The call runs on its own thread so that a blocked read shows up as a timeout and does not
      // hang the whole run.
      auto result = std::async(std::launch::async, op.run);
      if (result.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << bad;
        // Release the reader so the test can end.
        int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // Opening the write end lets a blocked reader's open return, and closing it gives that
        // reader an end of file. O_NONBLOCK makes the open fail at once when nobody is reading.
        if (w >= 0) ::close(w);
        // The operation refers to local variables, so it must have finished before they go out of
        // scope.
        result.wait();
        continue;
      }
      EXPECT_EQ(result.get(), op.expected);
    }
  }
  EXPECT_FALSE(stdfs::exists(d + "/o.docx"));
  EXPECT_THROW(fs::read_file(fifo), fs::FsError);
  // The two low-level readers refuse in different ways: read_file throws, while read_head returns
  // an empty result.
  EXPECT_FALSE(fs::read_head(fifo, 8));
}

// A save that ends in a rename would put a regular file in the place of the pipe or device, if the
// folder's permissions allow it.
TEST(RegularFilesOnly, AnOutputThatIsADeviceOrAPipeIsNotReplaced) {
  const std::string d = test::temp_dir();
  const std::string fifo = d + "/out.docx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  api::Api api;
  for (const std::string& out : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(out);
    json r = api.convert(robust::sample("chambers_filled.docx"), robust::sample("chambers_blank.docx"), out,
                         std::nullopt, std::nullopt);
    EXPECT_EQ(r, (json{{"error",
                        "The output name belongs to a folder or a device, not a file. Choose a different name, then "
                        "try again."}}));
  }
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  // The refusal alone is not enough, so the file types are read again to show that both names
  // still lead to what they did before.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// ---- what the user reads ----

TEST(Messages, InternalsStayInTheLogAndTheUserGetsASentence) {
  const std::string unexpected =
      "Quorvane could not process these files — one of them may be damaged or built in an unusual way. Open it in "
      "Word (or Excel), save it again, then try again.";
  const std::string disk_full =
      "Cannot save the output — the disk is full. Free some space or choose another location, then try again.";
  const std::string cannot_save =
      "Cannot save the output — Quorvane could not write to that location. Choose another folder, then try again.";
  // Each case pairs an exception with the sentence the user must get and a piece of the original
  // text that must appear in the log.
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string expected;
    std::string logged;
  } cases[] = {
      {"XML nesting", [] { throw std::runtime_error("XML nesting deeper than 400 levels"); }, unexpected,
       "XML nesting deeper than 400 levels"},
      {"disk full while saving",
       [] { throw docx_io::SaveError("/x/out.docx.qvtmp-1-abc: No space left on device", false, ENOSPC); },
       disk_full, "No space left on device"},
      {"disk full as a file-system error",
       [] { throw fs::FsError("cannot write /x/out.docx: No space left on device", "/x/out.docx", false, ENOSPC); },
       disk_full, "No space left"},
      {"an I/O error while saving", [] { throw docx_io::SaveError("/x/out.docx: Input/output error", false, EIO); },
       cannot_save, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    api::Api api([&](const std::string&, const std::string&, const std::string&, const convert::LawyerDialog&,
                     const convert::LawyerDialog&) -> convert::ReportRecord {
      c.fail();
      // Not reached, since each case's fail throws; the lambda needs it for its declared return
      // type.
      return {};
    });
    // The capture encloses only the conversion, so that the text searched afterwards comes from
    // this case.
    testing::internal::CaptureStderr();
    json r = api.convert(robust::sample("chambers_filled.docx"), robust::sample("chambers_blank.docx"),
                         test::temp_dir() + "/o.docx", std::nullopt, std::nullopt);
    const std::string log = testing::internal::GetCapturedStderr();
    // Comparing the whole reply shows that the detail, such as a temporary path, does not travel
    // along in some other field.
    EXPECT_EQ(r, (json{{"error", c.expected}}));
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST(Messages, AFullDiskNamesNoTemporaryFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string small = test::temp_dir() + "/small";
  stdfs::create_directory(small);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs '" + small + "' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  // A source whose picture cannot fit.
  std::mt19937 rng(3);
  // 256 KiB of random bytes cannot be squeezed into the 64 KiB file system, so the write must run
  // out of space.
  std::string img(256 * 1024, '\0');
  for (auto& ch : img) ch = static_cast<char>(rng());
  const std::string dir = test::temp_dir();
  docx_io::Document blank(robust::sample("chambers_blank.docx"));
  // The picture goes into the template because the output is built from the target, which carries
  // its parts over. The template itself is saved on the normal disk, where it fits.
  blank.set_part("word/media/filler.png", img);
  blank.save(dir + "/big_blank.docx");

  api::Api api;
  testing::internal::CaptureStderr();
  json r = api.convert(robust::sample("chambers_filled.docx"), dir + "/big_blank.docx", small + "/out.docx",
                       std::nullopt, std::nullopt);
  // The log is taken only to end the capture; its text does not matter here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, (json{{"error",
                      "Cannot save the output — the disk is full. Free some space or choose another location, then "
                      "try again."}}));
  // Both checks must come before the unmount, after which the folder would look empty whatever the
  // save had left in it.
  EXPECT_TRUE(temp_files(small).empty());
  EXPECT_FALSE(stdfs::exists(small + "/out.docx"));
  std::system(("umount '" + small + "'").c_str());
}
