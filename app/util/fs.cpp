#include "util/fs.h"

#include "util/path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <process.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv::fs {

namespace stdfs = std::filesystem;

bool is_permission_errno(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY || err == EBUSY;
}

bool is_permission(const std::error_code& ec) {
  auto cond = ec.default_error_condition();
  return ec && cond.category() == std::generic_category() && is_permission_errno(cond.value());
}

bool is_no_space_errno(int err) {
#ifdef EDQUOT
  if (err == EDQUOT) return true;
#endif
  return err == ENOSPC || err == EFBIG;
}

namespace {

[[noreturn]] void throw_errno(const std::string& op, const std::string& path, int err) {
  throw FsError(op + " " + path + ": " + std::strerror(err), path, is_permission_errno(err), err);
}

std::string random_suffix(size_t n) {
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}() ^
                                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
  return s;
}

// Opens a regular file for reading; a pipe or a device is refused before it is opened,
// so a read can never wait on a writer that does not exist.
std::FILE* open_regular(const std::string& path) {
#ifdef _WIN32
  std::error_code ec;
  auto st = stdfs::status(to_path(path), ec);
  if (!ec && stdfs::exists(st) && !stdfs::is_regular_file(st))
    throw FsError("not a regular file: " + path, path, false, EINVAL);
  std::FILE* f = open_file(path, "rb");
  if (!f) throw_errno("cannot open", path, errno);
  return f;
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw_errno("cannot open", path, errno);
  if (!S_ISREG(st.st_mode)) throw FsError("not a regular file: " + path, path, false, EINVAL);
  // Non-blocking open and a second look: the name may have been swapped for a pipe meanwhile.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw_errno("cannot open", path, errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FsError("not a regular file: " + path, path, false, EINVAL);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    int err = errno;
    ::close(fd);
    throw_errno("cannot open", path, err);
  }
  return f;
#endif
}

}  // namespace

std::string read_file(const std::string& path, size_t limit) {
  std::FILE* f = open_regular(path);
  std::string out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    out.append(buf, n);
    if (out.size() > limit) {
      std::fclose(f);
      throw FsError("file too large: " + path, path, false);
    }
  }
  int err = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (err) throw_errno("cannot read", path, err);
  return out;
}

std::optional<std::string> try_read_file(const std::string& path) {
  try {
    return read_file(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> read_head(const std::string& path, size_t n) {
  std::FILE* f = nullptr;
  try {
    f = open_regular(path);
  } catch (const FsError&) {
    return std::nullopt;
  }
  std::string out(n, '\0');
  size_t got = std::fread(out.data(), 1, n, f);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  out.resize(got);
  return out;
}

Kind kind_of(const std::string& path) {
  std::error_code ec;
  auto st = stdfs::status(to_path(path), ec);
  if (ec || !stdfs::exists(st)) return Kind::Missing;
  return stdfs::is_regular_file(st) ? Kind::Regular : Kind::Other;
}

bool same_file(const std::string& a, const std::string& b) {
  if (absolute_normal(a) == absolute_normal(b)) return true;
  std::error_code ec;
  // Identity: device and inode here, volume serial and file id on Windows. Only
  // existing files can be the same file; a name not yet taken cannot replace anything.
  bool same = stdfs::equivalent(to_path(a), to_path(b), ec);
  return !ec && same;
}

// ---- termination hooks ----

namespace {

struct Hooks {
  std::mutex mu;
  std::map<HookId, std::function<void()>> fns;
  HookId next = 1;
  bool ran = false;
  long long installed_pid = 0;
};

Hooks& hooks() {
  static Hooks* h = new Hooks;  // never destroyed: a signal may arrive during exit
  return *h;
}

// Held shared by every save while it runs; taken for good by the signal watcher, so a save
// under way ends (whole or cleaned up) before the process does, and none starts afterwards.
std::shared_timed_mutex& save_lock() {
  static auto* m = new std::shared_timed_mutex;
  return *m;
}

void run_hooks() {
  std::map<HookId, std::function<void()>> todo;
  {
    std::lock_guard lock(hooks().mu);
    if (hooks().ran) return;
    hooks().ran = true;
    todo.swap(hooks().fns);
  }
  for (auto it = todo.rbegin(); it != todo.rend(); ++it) {
    try {
      it->second();
    } catch (...) {
    }
  }
}

#ifndef _WIN32
std::atomic<int> g_signal_pipe{-1};
std::atomic<long long> g_signal_pid{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free);

void on_signal(int sig) {
  int saved = errno;
  int fd = g_signal_pipe.load();
  if (fd < 0 || g_signal_pid.load() != ::getpid()) {
    // A forked child without the watcher thread: behave as if no handler were set.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  } else {
    unsigned char c = static_cast<unsigned char>(sig);
    (void)!::write(fd, &c, 1);
  }
  errno = saved;
}

void watch(int fd) {
  for (;;) {
    unsigned char sig = 0;
    ssize_t n = ::read(fd, &sig, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return;
    // Let saves under way finish (a slow one is cleaned up by the hooks instead); never released.
    (void)save_lock().try_lock_for(std::chrono::seconds(5));
    run_hooks();
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::_exit(128 + sig);
  }
}
#endif

// Once per process (again in a forked child): the exit hook, and the signal watcher.
void ensure_installed() {
  Hooks& h = hooks();
  const long long pid = own_pid();
  {
    std::lock_guard lock(h.mu);
    if (h.installed_pid == pid) return;
    bool first = h.installed_pid == 0;
    h.installed_pid = pid;
    if (!first) {
      // A forked child inherits the parent's hooks but must not run them.
      h.fns.clear();
      h.ran = false;
    } else {
      std::atexit(run_hooks);
    }
  }
#ifndef _WIN32
  int fds[2];
  if (::pipe(fds) != 0) return;
  for (int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  try {
    std::thread(watch, fds[0]).detach();
  } catch (const std::exception&) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  g_signal_pid.store(pid);
  g_signal_pipe.store(fds[1]);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    bool ours = old.sa_handler == on_signal;
    if (!ours && (old.sa_flags & SA_SIGINFO || old.sa_handler != SIG_DFL)) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
#endif
}

}  // namespace

HookId at_termination(std::function<void()> hook) {
  ensure_installed();
  std::lock_guard lock(hooks().mu);
  if (hooks().ran) return 0;  // too late: the process is ending
  HookId id = hooks().next++;
  hooks().fns.emplace(id, std::move(hook));
  return id;
}

namespace {
bool ending() {
  std::lock_guard lock(hooks().mu);
  return hooks().ran;
}
}  // namespace

void forget_termination(HookId id) {
  std::lock_guard lock(hooks().mu);
  hooks().fns.erase(id);
}

// ---- atomic replacement ----

bool move_if_absent(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  return MoveFileExW(to_path(from).c_str(), to_path(to).c_str(), 0) != 0;
#else
  // A hard link fails when the name exists; the old name then goes.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  return false;
#endif
}

long long own_pid() {
#ifdef _WIN32
  return _getpid();
#else
  return ::getpid();
#endif
}

namespace detail {

bool process_alive(long long pid) {
  if (pid <= 0) return false;
#ifdef _WIN32
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
#else
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

}  // namespace detail

namespace {

// The temporary-name prefix for an output name; long names are cut (on a character
// boundary) so the temporary name stays within the usual 255-byte limit.
std::string temp_prefix(const std::string& file_name) {
  std::string base = file_name;
  if (base.size() > 200) {
    size_t cut = 200;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
  }
  return base + kTempMark;
}

// "<pid>-..." after the prefix: the process that made it, or -1.
long long pid_in(const std::string& rest) {
  size_t i = 0;
  long long pid = 0;
  while (i < rest.size() && i < 12 && rest[i] >= '0' && rest[i] <= '9') pid = pid * 10 + (rest[i++] - '0');
  if (i == 0 || i >= rest.size() || rest[i] != '-') return -1;
  return pid;
}

// Removes temporary files of our naming in `dir` for the output `file_name` whose process is
// gone: a save killed before it could clean up. Other users' files and live saves stay.
void remove_stale(const stdfs::path& dir, const std::string& file_name) {
  const std::string prefix = temp_prefix(file_name);
  std::error_code ec;
  stdfs::directory_iterator it(dir.empty() ? stdfs::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = to_utf8(it->path().filename());
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    long long pid = pid_in(name.substr(prefix.size()));
    if (pid < 0 || pid == own_pid() || detail::process_alive(pid)) continue;
#ifndef _WIN32
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
#endif
    std::error_code rm;
    stdfs::remove(it->path(), rm);
  }
}

// The temporary file and whatever a writer made beside it under its name ("<tmp>.XXXXXX").
void remove_temp(const std::string& tmp) {
  std::error_code ec;
  stdfs::remove(to_path(tmp), ec);
  const stdfs::path p = to_path(tmp);
  const std::string prefix = to_utf8(p.filename()) + ".";
  stdfs::directory_iterator it(p.parent_path().empty() ? stdfs::path(".") : p.parent_path(), ec), end;
  std::vector<stdfs::path> extra;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = to_utf8(it->path().filename());
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) extra.push_back(it->path());
  }
  for (const auto& e : extra) stdfs::remove(e, ec);
}

// Creates the temporary file exclusively; returns its name and the mode it got.
std::string create_temp(const stdfs::path& dir, const std::string& file_name, bool keep_default_mode,
                        unsigned& created_mode) {
  const std::string prefix = temp_prefix(file_name);
  for (int attempt = 0;; ++attempt) {
    std::string tmp = to_utf8(dir / to_path(prefix + std::to_string(own_pid()) + "-" + random_suffix(8)));
#ifdef _WIN32
    (void)keep_default_mode;
    created_mode = 0;
    // CREATE_NEW is the exclusive create; msvcrt's fopen knows no "x" mode.
    HANDLE h = CreateFileW(to_path(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return tmp;
    }
    DWORD code = GetLastError();
    errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? EEXIST
            : code == ERROR_PATH_NOT_FOUND                            ? ENOENT
            : code == ERROR_DISK_FULL                                 ? ENOSPC
                                                                      : EACCES;
#else
    // A new output gets the mode a new file gets here; otherwise owner-only until it is set.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keep_default_mode ? 0666 : 0600);
    if (fd >= 0) {
      struct stat st;
      created_mode = ::fstat(fd, &st) == 0 ? (st.st_mode & 0777) : 0600;
      ::close(fd);
      return tmp;
    }
#endif
    int err = errno;
    if (err != EEXIST || attempt > 100) throw_errno("cannot write", to_utf8(dir / to_path(file_name)), err);
  }
}

// Sets the final mode and flushes the file to disk before it takes the output's place.
void finish_temp(const std::string& tmp, const std::string& out_path, unsigned mode) {
#ifdef _WIN32
  (void)tmp;
  (void)out_path;
  (void)mode;
#else
  int fd = ::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw_errno("cannot write", out_path, errno);
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    err = EINVAL;
  else if ((st.st_mode & 0777) != mode && ::fchmod(fd, mode) != 0)
    err = errno;
  else if (::fsync(fd) != 0 && errno != EINVAL)
    err = errno;
  ::close(fd);
  if (err) throw_errno("cannot write", out_path, err);
#endif
}

void sync_folder(const stdfs::path& dir) {
#ifndef _WIN32
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // some file systems cannot; the rename has happened either way
  ::close(fd);
#else
  (void)dir;
#endif
}

}  // namespace

void atomic_replace(const std::string& out_path, const std::function<void(const std::string& tmp)>& produce,
                    bool private_file) {
  const stdfs::path out = to_path(out_path);
  const stdfs::path dir = out.parent_path();
  const std::string file_name = to_utf8(out.filename());

  // The output as it stands: its mode is kept, and a read-only one is not replaced.
  std::optional<unsigned> keep_mode;
  {
    std::error_code ec;
    auto st = stdfs::status(out, ec);
    if (!ec && stdfs::exists(st)) {
      if (!stdfs::is_regular_file(st))
        throw FsError("cannot replace " + out_path + ": not a regular file", out_path, false, EISDIR);
      auto perms = st.permissions();
      using P = stdfs::perms;
      if ((perms & (P::owner_write | P::group_write | P::others_write)) == P::none)
        throw FsError("cannot replace " + out_path + ": the file is read-only", out_path, true, EACCES);
      keep_mode = static_cast<unsigned>(perms & P::all);
    }
  }

  ensure_installed();  // before anything exists that a signal would have to clean up
  std::shared_lock running(save_lock());
  remove_stale(dir, file_name);
  unsigned created_mode = 0600;
  const std::string tmp = create_temp(dir, file_name, !keep_mode && !private_file, created_mode);
  // While the process ends, nothing new may stay behind: the clean-up may already have run.
  const HookId hook = at_termination([tmp] { remove_temp(tmp); });
  const unsigned mode = private_file ? 0600u : keep_mode ? *keep_mode : created_mode;
  try {
    if (!hook) throw FsError("cannot write " + out_path + ": the program is ending", out_path, false, EINTR);
    produce(tmp);
    finish_temp(tmp, out_path, mode);
    if (ending()) throw FsError("cannot write " + out_path + ": the program is ending", out_path, false, EINTR);
    if (int err = replace_file(tmp, out_path)) throw_errno("cannot replace", out_path, err);
  } catch (...) {
    remove_temp(tmp);  // best effort: the original failure matters more
    if (hook) forget_termination(hook);
    throw;
  }
  if (hook) forget_termination(hook);
  sync_folder(dir);
}

void atomic_write(const std::string& out_path, std::string_view bytes, bool private_file) {
  atomic_replace(
      out_path,
      [&](const std::string& tmp) {
        std::FILE* f = open_file(tmp, "wb");
        if (!f) throw_errno("cannot write", out_path, errno);
        size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
        int err = (n != bytes.size() || std::fflush(f) != 0) ? errno : 0;
        if (std::fclose(f) != 0 && !err) err = errno;
        if (err || n != bytes.size()) throw_errno("cannot write", out_path, err ? err : EIO);
      },
      private_file);
}

std::string absolute_normal(const std::string& path) {
  std::error_code ec;
  auto p = stdfs::absolute(to_path(path), ec);
  if (ec) p = to_path(path);
  auto s = to_utf8(p.lexically_normal());
  // "dir/" and "dir" are the same place.
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

std::string temp_subdir(const std::string& name) {
  std::error_code ec;
  auto base = stdfs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  auto dir = base / name;
  stdfs::create_directories(dir, ec);
  return to_utf8(dir);
}

// ---- private folders ----

namespace {

#ifndef _WIN32
// A real folder (not a link), ours, that nobody else may enter.
bool private_folder_ok(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}
#endif

stdfs::path system_temp() {
  std::error_code ec;
  auto base = stdfs::temp_directory_path(ec);
  return ec ? stdfs::path("/tmp") : base;
}

std::string user_base() {
#ifdef _WIN32
  // The temporary folder is the user's own here.
  auto base = system_temp() / "quorvane";
  std::error_code ec;
  stdfs::create_directories(base, ec);
  return to_utf8(base);
#else
  const std::string parent = to_utf8(system_temp());
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/' && private_folder_ok(run))
    return detail::claim_private_base(std::string(run) + "/quorvane", parent);
  return detail::claim_private_base(parent + "/quorvane-" + std::to_string(::geteuid()), parent);
#endif
}

// Session folders "<pid>-<random>" of processes that are gone.
void remove_dead_sessions(const std::string& base) {
  std::error_code ec;
  std::vector<stdfs::path> dead;
  for (stdfs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    long long pid = pid_in(to_utf8(it->path().filename()));
    if (pid > 0 && pid != own_pid() && !detail::process_alive(pid)) dead.push_back(it->path());
  }
  for (const auto& d : dead) stdfs::remove_all(d, ec);  // links inside are removed, not followed
}

struct Session {
  std::mutex mu;
  std::string path;
  long long pid = 0;
};

Session& session() {
  static Session* s = new Session;
  return *s;
}

std::string session_dir() {
  Session& s = session();
  std::lock_guard lock(s.mu);
  if (!s.path.empty() && s.pid == own_pid()) return s.path;
  const std::string base = user_base();
  remove_dead_sessions(base);
  std::string made;
#ifdef _WIN32
  for (int i = 0; i < 100 && made.empty(); ++i) {
    auto p = stdfs::path(base) / (std::to_string(own_pid()) + "-" + random_suffix(8));
    std::error_code ec;
    if (stdfs::create_directory(p, ec) && !ec) made = to_utf8(p);
  }
  if (made.empty()) throw FsError("cannot create a temporary folder in " + base, base, false);
#else
  std::string templ = base + "/" + std::to_string(own_pid()) + "-XXXXXX";
  if (!::mkdtemp(templ.data())) throw_errno("cannot create a temporary folder in", base, errno);
  made = templ;
#endif
  s.path = made;
  s.pid = own_pid();
  at_termination([made, base] {
    std::error_code ec;
    stdfs::remove_all(made, ec);
    // A fresh base of this process alone ("quorvane-<uid>-<random>") goes too; the shared one stays.
    const std::string name = stdfs::path(base).filename().string();
    if (std::count(name.begin(), name.end(), '-') >= 2)
      stdfs::remove(base, ec);
  });
  return made;
}

}  // namespace

namespace detail {

std::string claim_private_base(const std::string& candidate, const std::string& parent) {
#ifdef _WIN32
  (void)parent;
  std::error_code ec;
  stdfs::create_directories(candidate, ec);
  return candidate;
#else
  if (::mkdir(candidate.c_str(), 0700) != 0 && errno != EEXIST) {
    // fall through to a fresh folder
  } else if (private_folder_ok(candidate)) {
    return candidate;
  }
  // Taken by another user, a link, or open to others: never used, never changed.
  std::string templ = parent + "/quorvane-" + std::to_string(::geteuid()) + "-XXXXXX";
  if (!::mkdtemp(templ.data())) throw_errno("cannot create a temporary folder in", parent, errno);
  return templ;
#endif
}

}  // namespace detail

std::string private_dir(const std::string& name) {
  const std::string dir = to_utf8((to_path(session_dir()) / to_path(name)).make_preferred());
#ifdef _WIN32
  std::error_code ec;
  stdfs::create_directories(to_path(dir), ec);
  if (ec) throw FsError("cannot create " + dir + ": " + ec.message(), dir, is_permission(ec), ec.value());
#else
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw_errno("cannot create", dir, errno);
  if (!private_folder_ok(dir)) throw FsError("cannot use " + dir + ": not a private folder", dir, false, EPERM);
#endif
  return dir;
}

}  // namespace qv::fs
