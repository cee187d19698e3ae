// Child processes on Linux and macOS: posix_spawn, no shell, own process group.
#ifndef _WIN32

#include "doc_convert/detail.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::doc_convert::detail {

namespace {

// Enough to see an error message; the rest is read and dropped so the child never blocks.
constexpr size_t kCaptureLimit = 1 << 20;

struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

void append_bounded(std::string& s, const char* data, size_t n) {
  if (s.size() < kCaptureLimit) s.append(data, std::min(n, kCaptureLimit - s.size()));
}

// Reads what is available; false at end of stream.
bool drain(int fd, std::string& into) {
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      append_bounded(into, buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& args, milliseconds timeout, const Env& extra_env) {
  ProcessResult r;
  if (args.empty()) {
    r.failure = "no program given";
    return r;
  }
  // Within the conversion's budget; a stopped conversion starts nothing more.
  const milliseconds asked = timeout;
  timeout = budget_left(timeout);
  if (conversion_stopped() || timeout <= milliseconds(0)) {
    r.timed_out = timeout <= milliseconds(0);
    r.failure = args[0] + " was not started: the conversion was stopped";
    return r;
  }

  std::vector<std::string> env_strings;
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    bool replaced = false;
    for (const auto& [k, v] : extra_env)
      if (kv.size() > k.size() && kv.substr(0, k.size()) == k && kv[k.size()] == '=') replaced = true;
    if (!replaced) env_strings.emplace_back(kv);
  }
  for (const auto& [k, v] : extra_env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings(args);
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (::pipe(out_pipe) != 0) {
    r.failure = std::strerror(errno);
    return r;
  }
  Fd out_r{out_pipe[0]}, out_w{out_pipe[1]};
  if (::pipe(err_pipe) != 0) {
    r.failure = std::strerror(errno);
    return r;
  }
  Fd err_r{err_pipe[0]}, err_w{err_pipe[1]};
  // Close-on-exec everywhere, so a child spawned meanwhile by another thread holds no end.
  for (int fd : {out_r.fd, out_w.fd, err_r.fd, err_w.fd}) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  for (int fd : {out_r.fd, err_r.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_w.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_w.fd, 2);
  // Its own group, so a time-out kills whatever the program started too.
  posix_spawnattr_setpgroup(&attr, 0);
  short flags = POSIX_SPAWN_SETPGROUP;
  // Default signal dispositions in the child.
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  flags |= POSIX_SPAWN_SETSIGDEF;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  flags |= POSIX_SPAWN_SETSIGMASK;
  posix_spawnattr_setflags(&attr, flags);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  out_w.reset();
  err_w.reset();
  if (rc != 0) {
    r.failure = args[0] + ": " + std::strerror(rc);
    return r;
  }
  r.started = true;
  // Cancel and our own end stop the whole group too.
  ChildGuard guard([pid] { ::kill(-pid, SIGKILL); });

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool out_open = true, err_open = true;
  int status = 0;
  bool reaped = false;
  for (;;) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (w < 0 && errno != EINTR) {
      r.failure = std::strerror(errno);
      break;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      r.timed_out = true;
      r.failure = args[0] + " did not finish within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::min(timeout, asked)).count()) +
                  " seconds";
      return r;
    }
    // Wake at least every 50 ms: a grandchild may hold the pipes open after the child ended.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now).count();
    int wait_ms = static_cast<int>(std::min<long long>(left, 50));
    pollfd fds[2];
    int n = 0;
    if (out_open) fds[n++] = {out_r.fd, POLLIN, 0};
    if (err_open) fds[n++] = {err_r.fd, POLLIN, 0};
    if (n == 0) {
      ::poll(nullptr, 0, wait_ms);
      continue;
    }
    if (::poll(fds, n, wait_ms) > 0) {
      if (out_open) out_open = drain(out_r.fd, r.output);
      if (err_open) err_open = drain(err_r.fd, r.error_output);
    }
  }
  if (out_open) drain(out_r.fd, r.output);
  if (err_open) drain(err_r.fd, r.error_output);
  if (reaped) r.exit_status = exit_code(status);
  // Whatever the program left running in its group goes with it.
  ::kill(-pid, SIGKILL);
  return r;
}

std::set<long long> winword_pids() { return {}; }

void kill_process(long long pid) {
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace qv::doc_convert::detail

#endif
