// Child processes on Windows: CreateProcessW without a console window, a job object so a
// time-out ends everything the program started, and the tasklist/taskkill helpers.
#ifdef _WIN32

#include "doc_convert/detail.h"

#include "util/text.h"

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

namespace qv::doc_convert::detail {

namespace {

// A limit of 1,048,576 bytes for each stream. drain goes on reading beyond it and drops the
// excess, so a talkative child does not stall on a full pipe.
constexpr size_t kCaptureLimit = 1 << 20;

std::wstring widen(const std::string& s) {
  // MultiByteToWideChar treats a length of 0 as an error, so the empty string is answered here.
  // Otherwise the first call measures and the second one fills.
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Owns one Windows handle. Copying is disabled so that no handle is closed twice, and reset may be
// called early or repeatedly because it clears h.
struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE x) : h(x) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    // Both null and INVALID_HANDLE_VALUE mean "nothing to close", since Windows calls differ in
    // which one they return on failure.
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// Quoted so that the child's C runtime splits the command line back into the same arguments.
void append_quoted(std::wstring& cmd, const std::wstring& arg) {
  if (!cmd.empty()) cmd += L' ';
  // An empty argument has to be quoted as well, or it would vanish from the command line and shift
  // those after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  for (size_t i = 0;; ++i) {
    // Backslashes are special only in front of a quote, so each run is counted before deciding how
    // to write it. For example, a"b becomes "a\"b", while the backslashes in C:\my dir stay
    // single.
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      cmd.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      cmd.append(backslashes * 2 + 1, L'\\');
    } else {
      cmd.append(backslashes, L'\\');
    }
    cmd += arg[i];
  }
  cmd += L'"';
}

std::wstring env_name(const std::wstring& entry) {
  // Entries such as "=C:=C:\\" start with '='; their name runs to the second '='.
  size_t eq = entry.find(L'=', 1);
  return entry.substr(0, eq);
}

// Windows ignores case in variable names, so an extra "PATH" has to replace an inherited "Path"
// instead of standing beside it.
bool same_name(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Builds the child's environment from our own, with the entries of extra taking the place of
// inherited ones of the same name.
std::wstring environment_block(const Env& extra) {
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // The block is a row of null-terminated strings ended by an empty one, so p steps over each
    // string and its terminator until it meets that empty string.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
      std::wstring e(p);
      std::wstring name = env_name(e);
      bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& kv) { return same_name(name, widen(kv.first)); });
      if (!replaced) entries.push_back(std::move(e));
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [k, v] : extra) entries.push_back(widen(k) + L"=" + widen(v));
  // Windows expects the block sorted by name without regard to case. Comparing whole entries would
  // let the '=' and the value affect the order.
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    auto na = env_name(a), nb = env_name(b);
    return CompareStringOrdinal(na.c_str(), static_cast<int>(na.size()), nb.c_str(), static_cast<int>(nb.size()),
                                TRUE) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out += L'\0';
  }
  // The second null in a row marks the end of the block.
  out += L'\0';
  return out;
}

// Reads whatever the pipe holds now, without blocking.
void drain(HANDLE pipe, std::string& into) {
  for (;;) {
    DWORD avail = 0;
    // A closed pipe makes the peek fail and counts as empty. The read below asks for no more than
    // avail, so it has no reason to wait.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) return;
    char buf[8192];
    DWORD got = 0;
    if (!ReadFile(pipe, buf, std::min<DWORD>(avail, sizeof buf), &got, nullptr) || got == 0) return;
    if (into.size() < kCaptureLimit) into.append(buf, std::min<size_t>(got, kCaptureLimit - into.size()));
  }
}

std::string last_error_text(const std::string& what) { return what + " (Windows error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

// Starts the program suspended, puts it in a job, then alternates short waits with emptying both
// pipes until it exits or the time is up. Once started is true, the caller still has to check
// timed_out and exit_status.
ProcessResult run_process(const std::vector<std::string>& args, milliseconds timeout, const Env& extra_env) {
  ProcessResult r;
  if (args.empty()) {
    r.failure = "no program given";
    return r;
  }
  timeout = budget_left(timeout);
  if (conversion_stopped() || timeout <= milliseconds(0)) {
    // Tells a spent time budget from a cancellation: with time left, timed_out stays false
    // although nothing was started.
    r.timed_out = timeout <= milliseconds(0);
    r.failure = args[0] + " was not started: the conversion was stopped";
    return r;
  }
  std::wstring cmd;
  for (const auto& a : args) append_quoted(cmd, widen(a));
  std::wstring env = environment_block(extra_env);

  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_r_raw = nullptr, out_w_raw = nullptr, err_r_raw = nullptr, err_w_raw = nullptr;
  if (!CreatePipe(&out_r_raw, &out_w_raw, &sa, 0)) {
    r.failure = last_error_text("cannot create a pipe");
    return r;
  }
  Handle out_r(out_r_raw), out_w(out_w_raw);
  if (!CreatePipe(&err_r_raw, &err_w_raw, &sa, 0)) {
    r.failure = last_error_text("cannot create a pipe");
    return r;
  }
  Handle err_r(err_r_raw), err_w(err_w_raw);
  // The pipes were created inheritable for the child's sake; our reading ends are taken out of
  // that again.
  SetHandleInformation(out_r.h, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r.h, HANDLE_FLAG_INHERIT, 0);
  // Standard input is the null device, so a program that tries to read gets end of file instead of
  // waiting for a user.
  Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
  if (nul.h == INVALID_HANDLE_VALUE) {
    nul.h = nullptr;
    r.failure = last_error_text("cannot open the null device");
    return r;
  }

  // Only these three handles reach the child, even if another thread spawns meanwhile.
  SIZE_T attr_size = 0;
  // This first call is expected to fail; it is made for the size it stores in attr_size.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<char> attr_buf(attr_size);
  auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_buf.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) {
    r.failure = last_error_text("cannot prepare the child");
    return r;
  }
  // The attribute list keeps a pointer to this array, so the array has to live until
  // CreateProcessW has returned.
  HANDLE inherit[3] = {nul.h, out_w.h, err_w.h};
  UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, sizeof inherit, nullptr, nullptr);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = nul.h;
  si.StartupInfo.hStdOutput = out_w.h;
  si.StartupInfo.hStdError = err_w.h;
  si.lpAttributeList = attrs;

  Handle job(CreateJobObjectW(nullptr, nullptr));
  PROCESS_INFORMATION pi{};
  // The child starts suspended so that it can join the job before it runs any code; a process it
  // launched earlier would be outside the job. cmd must be writable, because CreateProcessW may
  // modify the buffer.
  BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE,
                           EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT |
                               CREATE_SUSPENDED,
                           env.data(), nullptr, &si.StartupInfo, &pi);
  DeleteProcThreadAttributeList(attrs);
  out_w.reset();
  err_w.reset();
  nul.reset();
  if (!ok) {
    r.failure = last_error_text(args[0] + " could not be started");
    return r;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  if (job.h) AssignProcessToJobObject(job.h, process.h);
  ResumeThread(thread.h);
  r.started = true;
  // Terminating the process as well covers a job that could not be created or joined. The guard is
  // declared after the handles, so it is destroyed before they close and its raw copies stay
  // valid.
  ChildGuard guard([job = job.h, proc = process.h] {
    if (job) TerminateJobObject(job, 1);
    TerminateProcess(proc, 1);
  });

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      if (job.h) TerminateJobObject(job.h, 1);
      TerminateProcess(process.h, 1);
      // Termination is asynchronous, so the process gets up to five seconds to be really gone
      // before the caller goes on.
      WaitForSingleObject(process.h, 5000);
      r.timed_out = true;
      r.failure = args[0] + " did not finish within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " seconds";
      return r;
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    // Waits in slices of at most 50 ms, because a child blocked on a full pipe would never exit.
    // With 120 ms left the waits are 50, 50 and 20.
    DWORD wait_ms = static_cast<DWORD>(std::min<long long>(left, 50));
    DWORD w = WaitForSingleObject(process.h, wait_ms);
    drain(out_r.h, r.output);
    drain(err_r.h, r.error_output);
    if (w == WAIT_OBJECT_0) break;
    if (w == WAIT_FAILED) {
      r.failure = last_error_text("cannot wait for " + args[0]);
      return r;
    }
  }
  drain(out_r.h, r.output);
  drain(err_r.h, r.error_output);
  DWORD code = 0;
  if (GetExitCodeProcess(process.h, &code)) r.exit_status = static_cast<int>(code);
  return r;
}

std::set<long long> winword_pids() {
  ProcessResult r = run_process({"tasklist", "/FI", std::string("IMAGENAME eq ") + kWordImage, "/NH", "/FO", "CSV"},
                                milliseconds(8'000));
  // An empty set therefore means either that no Word is running or that the list could not be
  // read.
  if (!r.started || r.timed_out || r.exit_status != 0) return {};
  return parse_tasklist(text::sanitize_utf8(r.output));
}

void kill_process(long long pid) {
  // Zero and negative ids are ignored, so an unset id ends nothing.
  if (pid > 0) run({"taskkill", "/F", "/PID", std::to_string(pid)}, milliseconds(10'000));
}

}  // namespace qv::doc_convert::detail

#endif
