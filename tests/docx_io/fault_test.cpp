// Saving under faults: whatever happens, the old output or the complete new one remains.
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace qv;
using namespace qv::docx_io;

namespace stdfs = std::filesystem;

namespace {

// A package with an incompressible picture, so that writing it takes space and time.
std::string big_package(const std::string& dir) {
  std::mt19937 rng(7);
  std::string img(512 * 1024, '\0');
  for (auto& c : img) c = static_cast<char>(rng());
  return test::make_docx(dir, "big.docx", test::para("New content"), {{"word/media/image1.png", img}});
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

void expect_untouched(const std::string& out) {
  EXPECT_FALSE(stdfs::exists(out + ".tmp"));
  EXPECT_EQ(fs::try_read_file(out).value_or("(missing)"), "old output");
}

}  // namespace

TEST(SaveFaults, LockedFolderGivesPermissionFailure) {
  auto dir = test::temp_dir();
  Document doc(big_package(dir));
  auto locked = dir + "/locked";
  stdfs::create_directories(locked);
  fs::atomic_write(locked + "/out.docx", "old output");
  if (!run("chattr +i '" + locked + "'")) GTEST_SKIP() << "chattr is not available here";
  try {
    doc.save(locked + "/out.docx");
    ADD_FAILURE() << "saved into an immutable folder";
  } catch (const SaveError& e) {
    EXPECT_TRUE(e.permission()) << e.what();
  }
  run("chattr -i '" + locked + "'");
  expect_untouched(locked + "/out.docx");
}

TEST(SaveFaults, FullFileSystem) {
  auto dir = test::temp_dir();
  Document doc(big_package(dir));
  auto small = dir + "/small";
  stdfs::create_directories(small);
  if (!run("mount -t tmpfs -o size=128k tmpfs '" + small + "'")) GTEST_SKIP() << "cannot mount a small tmpfs here";
  fs::atomic_write(small + "/out.docx", "old output");
  EXPECT_THROW(doc.save(small + "/out.docx"), SaveError);
  expect_untouched(small + "/out.docx");
  run("umount '" + small + "'");
}

#ifdef _WIN32
// An output open in Word cannot be replaced: Word holds it without sharing.
TEST(SaveFaults, OutputHeldOpenByAnotherProgramGivesPermissionFailure) {
  auto dir = test::temp_dir();
  Document doc(big_package(dir));
  const std::string out = dir + "/out.docx";
  fs::atomic_write(out, "old output");
  HANDLE held = CreateFileW(stdfs::path(out).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    doc.save(out);
    ADD_FAILURE() << "replaced a file another program holds";
  } catch (const SaveError& e) {
    EXPECT_TRUE(e.permission()) << e.what();
  }
  CloseHandle(held);
  expect_untouched(out);
}
#else
TEST(SaveFaults, KilledMidSaveLeavesOldOrNewWhole) {
  auto dir = test::temp_dir();
  auto src = big_package(dir);
  auto out = dir + "/out.docx";
  std::mt19937 rng(11);
  for (int round = 0; round < 6; ++round) {
    fs::atomic_write(out, "old output");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        Document doc(src);
        for (;;) doc.save(out);
      } catch (...) {
      }
      _exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 120));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    auto bytes = fs::try_read_file(out);
    ASSERT_TRUE(bytes);
    if (*bytes != "old output") {
      Document saved(out);
      EXPECT_EQ(text_of(saved.body), "New content");
    }
    std::error_code ec;
    stdfs::remove(out + ".tmp", ec);  // a killed writer cannot clean up; the output is what matters
  }
}
#endif
