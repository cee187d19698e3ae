// Child processes: no shell, null input, captured output, a time-out that ends the whole group.
// POSIX only; process_win_test.cpp covers Windows.
#ifndef _WIN32
#include "doc_convert/detail.h"
#include "support/support.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qv::doc_convert::detail {
namespace {

using qv::test::gone_or_zombie;

using namespace std::chrono_literals;

TEST(RunProcess, ReportsExitStartFailureAndOutput) {
  EXPECT_TRUE(run({"true"}, 10s));
  EXPECT_FALSE(run({"false"}, 10s));
  EXPECT_FALSE(run({"qv-no-such-program-here"}, 10s));
  // An empty command is an ordinary failure, not a crash.
  EXPECT_FALSE(run({}, 10s));

  // The two streams are captured separately, and a non-zero exit still counts as started.
  auto r = run_process({"sh", "-c", "printf out; printf err >&2; exit 3"}, 10s);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.output, "out");
  EXPECT_EQ(r.error_output, "err");

  auto missing = run_process({"qv-no-such-program-here"}, 10s);
  // A program that cannot be found differs from one that fails: started is false and the failure
  // text names it.
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.failure.find("qv-no-such-program-here"), std::string::npos);
}

TEST(RunProcess, ArgumentsReachTheProgramVerbatim) {
  // Shell syntax inside an argument must stay text.
  auto r = run_process({"printf", "%s|", "a b", "$(echo hi)", "; rm -rf x", "*"}, 10s);
  EXPECT_EQ(r.exit_status, 0);
  // printf repeats its format for each argument, so every | marks where one ended. A shell would
  // have replaced $(echo hi) and *.
  EXPECT_EQ(r.output, "a b|$(echo hi)|; rm -rf x|*|");
}

TEST(RunProcess, InputIsTheNullDeviceAndExtraEnvironmentIsAdded) {
  // cat returns at once only because its input is empty; with an inherited terminal it would wait
  // until the time-out.
  auto r = run_process({"sh", "-c", "cat; printf '[%s][%s]' \"$QV_SRC\" \"$QV_OUT\""}, 10s,
                       {{"QV_SRC", "C:\\a b\\x.doc"}, {"QV_OUT", "$HOME"}});
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, "[C:\\a b\\x.doc][$HOME]");
}

TEST(RunProcess, LargeOutputDoesNotBlockTheChild) {
  // Three million bytes are more than a pipe holds, so the parent has to read while the child
  // runs. "done" is written only after head has finished.
  auto r = run_process({"sh", "-c", "head -c 3000000 /dev/zero; echo done >&2"}, 60s);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.error_output, "done\n");
}

TEST(RunProcess, TimeOutKillsTheChildAndWhatItStarted) {
  const std::string pid_file = test::temp_dir() + "/grandchild";
  // The second "sh" fills $0, so pid_file becomes $1. The shell records the background sleep's
  // pid, and `wait` keeps it alive until the time-out.
  auto r = run_process({"sh", "-c", "sleep 300 & echo $! > \"$1\"; wait", "sh", pid_file}, 500ms);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  EXPECT_FALSE(run({"sleep", "300"}, 200ms));

  pid_t grandchild = 0;
  std::ifstream(pid_file) >> grandchild;
  ASSERT_GT(grandchild, 0);
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    // A killed grandchild can remain as a zombie until its new parent reaps it, so that counts as
    // ended too. The loop allows about 10 seconds.
    ended = gone_or_zombie(grandchild);
    if (!ended) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(ended) << "grandchild " << grandchild << " survived the time-out";
  // Without this, a surviving sleep would outlast a failed test by minutes.
  if (!ended) ::kill(grandchild, SIGKILL);
}

TEST(Soffice, NoProgramMeansFalseAndNoOutput) {
  const std::string dir = test::temp_dir();
  const std::string out = dir + "/out.docx";
  EXPECT_FALSE(soffice_with({"qv-no-such-office", "qv-no-such-office-either"}, dir + "/in.doc", out));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace qv::doc_convert::detail

#endif
