// Child processes on Windows: CreateProcessW without a shell, arguments quoted for the
// child's runtime, null input, captured output, and a job object that ends the child and
// everything it started at the time-out. The test program doubles as the child.
#ifdef _WIN32

#include "doc_convert/detail.h"
#include "doc_convert/doc_convert.h"
#include "support/support.h"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::doc_convert::detail {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

std::string utf8(const std::wstring& w) {
  // The conversion call fails for a length of zero, so empty text is answered before it. The same
  // holds in wide().
  if (w.empty()) return {};
  // The first call only measures and the second fills the buffer. The length is given explicitly,
  // so no terminating zero is counted or written.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// Paths from the test helpers are UTF-8. They go through here before becoming a filesystem path,
// because a narrow string would be read in the system's code page.
std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

void put(HANDLE h, const std::string& s) {
  DWORD done = 0;
  if (!s.empty()) WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &done, nullptr);
}

std::wstring self_path() {
  // 32,768 characters is room for a long path; the resize below cuts the buffer to the length
  // actually returned.
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return buf;
}

// The child's roles; `args` are the words after "--qv-child ROLE".
int child_main(const std::wstring& role, const std::vector<std::wstring>& args) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  if (role == L"args") {
    // Brackets round each argument make its limits visible: an empty one prints as [].
    for (const auto& a : args) put(out, "[" + utf8(a) + "]");
    return 0;
  }
  if (role == L"exit") {
    put(out, "out");
    put(err, "err");
    return args.empty() ? 0 : std::stoi(args[0]);
  }
  if (role == L"env-stdin") {
    // Reads input to its end and reports the byte count; the null device gives stdin:0.
    std::string in;
    char buf[512];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) in.append(buf, got);
    put(out, "stdin:" + std::to_string(in.size()));
    for (const auto& name : args) {
      wchar_t value[1024];
      // The count leaves out the terminating zero. It is 0 for a name that is not set, which is
      // printed as <unset>.
      DWORD n = GetEnvironmentVariableW(name.c_str(), value, 1024);
      put(out, "|" + (n ? utf8(std::wstring(value, n)) : std::string("<unset>")));
    }
    return 0;
  }
  if (role == L"big") {
    std::string chunk(65536, 'x');
    // 48 × 65,536 = 3,145,728 bytes, more than a pipe holds; "done" follows only if the parent
    // keeps reading.
    for (int i = 0; i < 48; ++i) put(out, chunk);
    put(err, "done");
    return 0;
  }
  if (role == L"spawn") {
    // A grandchild that would run for ever; its id goes to the file named first.
    std::wstring cmd = L"\"" + self_path() + L"\" --qv-child sleep";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
      return 5;
    // Closing the handles does not end the grandchild; it runs on by itself.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // The file is closed at the end of this statement, before the endless sleep, so the test can
    // read the id after the child has been killed.
    std::ofstream(stdfs::path(args.at(0))) << pi.dwProcessId;
    Sleep(INFINITE);
    return 0;
  }
  if (role == L"sleep") {
    Sleep(INFINITE);
    return 0;
  }
  // An unknown role ends with a code that no other path in this function returns by itself.
  return 9;
}

// Runs before main(): started as a child, the program plays its role and ends.
const bool g_child_ran = [] {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc >= 3 && std::wstring(argv[1]) == L"--qv-child") {
    // Words 0 to 2 are the program, --qv-child and the role; what follows is passed on as the
    // role's arguments.
    std::vector<std::wstring> rest(argv + 3, argv + argc);
    int code = child_main(argv[2], rest);
    // ExitProcess does not flush the C streams, so that is done first.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(code));
  }
  if (argv) LocalFree(argv);
  return false;
}();

// Builds the command that starts this same program again in a given role, in UTF-8 as run_process
// takes it.
std::vector<std::string> child(const std::string& role, std::vector<std::string> args = {}) {
  std::vector<std::string> all = {utf8(self_path()), "--qv-child", role};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

TEST(WindowsProcess, ExitStatusOutputAndStartFailure) {
  auto r = run_process(child("exit", {"3"}), 30s);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 3);
  EXPECT_EQ(r.output, "out");
  EXPECT_EQ(r.error_output, "err");
  EXPECT_TRUE(run(child("exit", {"0"}), 30s));

  auto missing = run_process({"qv-no-such-program-here"}, 10s);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.failure.find("qv-no-such-program-here"), std::string::npos);
  EXPECT_FALSE(run({}, 10s));
}

TEST(WindowsProcess, ArgumentsReachTheChildVerbatim) {
  // Spaces, quotes, trailing backslashes, what cmd.exe would expand or split, and non-ASCII.
  const std::vector<std::string> args = {
      "a b",        "",          "say \"hi\"",       "C:\\dir with space\\",
      "back\\\\",   "%PATH%",    "a&b|c<d>e^f",      "$(echo hi); rm -rf x",
      "*",          "tab\there", "Zürich – Łódź €",  "日本語 ファイル.doc",
  };
  auto r = run_process(child("args", args), 30s);
  ASSERT_EQ(r.exit_status, 0) << r.failure;
  std::string expected;
  // Rebuilds what the args role prints, so one comparison checks number, order and content of the
  // arguments.
  for (const auto& a : args) expected += "[" + a + "]";
  EXPECT_EQ(r.output, expected);
}

TEST(WindowsProcess, ProgramPathWithSpacesAndNonAsciiCharacters) {
  const stdfs::path dir = stdfs::path(wide(test::temp_dir())) / L"Ünïcode & spaces (1)" / L"日本";
  stdfs::create_directories(dir);
  // The name holds characters that cmd.exe would treat as syntax, so a start through a shell would
  // go wrong here.
  const stdfs::path copy = dir / L"child %x% ^&.exe";
  stdfs::copy_file(self_path(), copy);
  auto r = run_process({utf8(copy.wstring()), "--qv-child", "args", "ok"}, 30s);
  EXPECT_TRUE(r.started) << r.failure;
  EXPECT_EQ(r.output, "[ok]");
}

TEST(WindowsProcess, InputIsTheNullDeviceAndExtraEnvironmentIsAdded) {
  // Set in the parent only: the child must still see it, which shows that the extra variables add
  // to the inherited environment and do not replace it.
  _wputenv_s(L"QV_TEST_INHERITED", L"from parent");
  auto r = run_process(child("env-stdin", {"QV_SRC", "QV_OUT", "QV_TEST_INHERITED"}), 30s,
                       {{"QV_SRC", "C:\\a b\\Łódź.doc"}, {"qv_out", "%TEMP%"}});
  EXPECT_EQ(r.exit_status, 0) << r.failure;
  // Names match without regard to case, as Windows does.
  EXPECT_EQ(r.output, "stdin:0|C:\\a b\\Łódź.doc|%TEMP%|from parent");
}

TEST(WindowsProcess, LargeOutputDoesNotBlockTheChild) {
  auto r = run_process(child("big"), 60s);
  EXPECT_EQ(r.exit_status, 0) << r.failure;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.output.size(), 48u * 65536u);
  EXPECT_EQ(r.error_output, "done");
}

TEST(WindowsProcess, TimeOutEndsTheChildAndWhatItStarted) {
  const std::string pid_file = test::temp_dir() + "/grandchild";
  const auto started = std::chrono::steady_clock::now();
  // The 10 seconds must be enough for the child to start its own child and write down the id,
  // since the test needs that id afterwards.
  auto r = run_process(child("spawn", {pid_file}), 10s);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timed_out);
  // Both processes would sleep for ever, so this bound shows that run_process returns soon after
  // its time-out and does not wait for them.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);

  DWORD grandchild = 0;
  std::ifstream(stdfs::path(wide(pid_file))) >> grandchild;
  ASSERT_GT(grandchild, 0u) << "the child did not start its own child in time";
  // When the process is already gone, opening it usually fails, and that counts as a pass.
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, grandchild);
  if (h) {
    bool ended = WaitForSingleObject(h, 10'000) == WAIT_OBJECT_0;
    // A survivor would never end by itself, so it is ended here before the failure is reported.
    if (!ended) TerminateProcess(h, 1);
    CloseHandle(h);
    EXPECT_TRUE(ended) << "grandchild " << grandchild << " survived the time-out";
  }
}

// A stand-in for Word: a copy of the test program that sleeps, under the given file name.
DWORD start_sleeper(const stdfs::path& exe) {
  // The path is quoted because it may contain spaces. The file's name becomes the image name that
  // tasklist shows.
  std::wstring cmd = L"\"" + exe.wstring() + L"\" --qv-child sleep";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
    return 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId;
}

// True when the process has ended or ends within `wait_ms`.
bool ended(DWORD pid, DWORD wait_ms) {
  // A process that cannot be opened is taken to have ended. With wait_ms at 0 this only looks and
  // does not wait.
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  bool done = WaitForSingleObject(h, wait_ms) == WAIT_OBJECT_0;
  CloseHandle(h);
  return done;
}

void end(DWORD pid) {
  // Does nothing when the process has already gone, so the test can call it for both sleepers at
  // the end.
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
}

// tasklist finds Word by its image name (where tasklist works), and taskkill ends the one
// a timed-out conversion started while a Word the user had open stays.
TEST(WindowsWord, TimeOutEndsOnlyTheWordTheConversionStarted) {
  const stdfs::path dir = stdfs::path(wide(test::temp_dir()));
  const stdfs::path word = dir / L"WINWORD.EXE";
  stdfs::copy_file(self_path(), word);
  // Both sleepers run from the same WINWORD.EXE and differ only in their pid, so ending Word by
  // name would take the user's one as well.
  const DWORD users_word = start_sleeper(word);
  ASSERT_NE(users_word, 0u);
  const DWORD started_word = start_sleeper(word);
  ASSERT_NE(started_word, 0u);
  // Wine's tasklist is a stub that lists nothing; Windows' own lists both.
  if (!run_process({"tasklist", "/NH", "/FO", "CSV"}, 20s).output.empty()) {
    std::set<long long> pids;
    // A new process may take a moment to be listed; 40 tries of 250 ms allow about 10 seconds.
    for (int i = 0; i < 40 && pids.size() < 2; ++i) {
      pids = winword_pids();
      if (pids.size() < 2) std::this_thread::sleep_for(250ms);
    }
    EXPECT_TRUE(pids.count(users_word) && pids.count(started_word)) << "tasklist did not list both";
  }

  // Shared with the converter, whose worker is still looping on the flag after ensure_docx has
  // thrown and this block has ended.
  auto release = std::make_shared<std::atomic<bool>>(false);
  {
    Overrides o({[release, started_word](const std::string&, const std::string&) {
                   // Only this pid is reported as the conversion's own; users_word is never
                   // mentioned to it.
                   set_spawned_word(started_word);
                   while (!*release) std::this_thread::sleep_for(20ms);
                   return false;
                 }},
                500ms);
    const std::string legacy = test::temp_dir() + "/old.doc";
    std::ofstream(stdfs::path(wide(legacy)), std::ios::binary) << std::string(kOleMagic, 8) << "legacy";
    EXPECT_THROW(ensure_docx(legacy), DocConvertError);
  }
  *release = true;
  // Wait for the expected end first: the look at the user's Word below does not wait, so it has to
  // come after the killing is done.
  EXPECT_TRUE(ended(started_word, 20'000)) << "the Word the conversion started is still running";
  EXPECT_FALSE(ended(users_word, 0)) << "the user's Word was ended";
  end(users_word);
  end(started_word);
}

}  // namespace
}  // namespace qv::doc_convert::detail

#endif
