// File-system helpers: whole-file reads, atomic replacement, private temporary folders,
// file identity, and clean-up when the process is told to end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qv::fs {

// The one rule for the whole program: which operating-system errors mean "not allowed to
// write there" (a read-only or locked file, a folder without write access, a read-only
// volume). Callers word these for the user as a permission failure.
bool is_permission_errno(int err);
bool is_permission(const std::error_code& ec);
// The volume or the user's quota is full.
bool is_no_space_errno(int err);

// A file-system failure with the path it concerns and the system's error number (0 when
// none). `permission` follows is_permission_errno unless given.
class FsError : public std::runtime_error {
 public:
  FsError(const std::string& what, std::string path, bool permission, int sys_errno = 0)
      : std::runtime_error(what), path_(std::move(path)), permission_(permission), sys_errno_(sys_errno) {}
  const std::string& path() const { return path_; }
  bool permission() const { return permission_; }
  int sys_errno() const { return sys_errno_; }

 private:
  std::string path_;
  bool permission_;
  int sys_errno_;
};

// Whole file as bytes; throws FsError. `limit` guards against absurd sizes. Only a
// regular file is opened: a pipe or a device is refused instead of waited on.
std::string read_file(const std::string& path, size_t limit = size_t(1) << 31);
// Whole file, or nullopt on any failure.
std::optional<std::string> try_read_file(const std::string& path);
// First `n` bytes (fewer if the file is shorter); nullopt on failure or for anything but a regular file.
std::optional<std::string> read_head(const std::string& path, size_t n);

// What a path names, links followed.
enum class Kind { Missing, Regular, Other };
Kind kind_of(const std::string& path);

// True when both paths reach the same file, whatever the spelling: links, letter case
// on a case-insensitive volume, "." and "..". Compared by identity (device and inode,
// or the volume's file id); paths that cannot be examined are compared as absolute text.
bool same_file(const std::string& a, const std::string& b);

// Writes `out_path` through a temporary file of a fresh, unique name beside it (a file the
// user already has there is never touched): `produce` writes the temporary file, which is
// flushed to disk and then renamed over the output in one step. The replaced output's
// permissions are kept; a new output gets the usual ones, or owner-only with `private_file`.
// An existing output without write permission is refused like a read-only folder. On any
// failure the temporary file is removed and the error is rethrown; an existing output stays
// as it was. Temporary files left behind by a killed earlier save to the same place are
// removed first.
void atomic_replace(const std::string& out_path, const std::function<void(const std::string& tmp)>& produce,
                    bool private_file = false);
// Convenience: atomically write bytes.
void atomic_write(const std::string& out_path, std::string_view bytes, bool private_file = false);
// Moves `from` to `to` unless `to` already exists, in one step; false when it exists (or the
// move fails), `from` then left where it was. A file once published under a name is never
// replaced under a reader that opened it by that name.
bool move_if_absent(const std::string& from, const std::string& to);
// The mark in the names of the temporary files above: "<output name>.qvtmp-<process id>-<random>".
inline constexpr char kTempMark[] = ".qvtmp-";

// Absolute, lexically normalised path (no symlink resolution).
std::string absolute_normal(const std::string& path);
// A folder under the system's temporary folder, created when missing (shared; not for user data).
std::string temp_subdir(const std::string& name);

// A folder of this process for the user's data (dropped files, converted copies, office
// work folders): created on first use inside a per-user folder that only the user can
// enter, never through a link, and removed with everything in it when the process ends,
// also on SIGTERM/SIGINT. Folders of processes that died without cleaning up are removed
// when a new one is made. Throws FsError when no such folder can be made.
std::string private_dir(const std::string& name);

// Work to do when the process ends: at normal exit and, on Linux and macOS, on SIGTERM,
// SIGINT or SIGHUP (then the signal takes its usual course afterwards). Hooks run once, the
// last registered first, on a thread of their own. A signal the process ignores or handles
// itself is left alone.
using HookId = uint64_t;
// Returns 0 (and keeps nothing) once the process has begun to end.
HookId at_termination(std::function<void()> hook);
void forget_termination(HookId id);

// This process's id.
long long own_pid();

namespace detail {
// The per-user base folder: `candidate` when it is (or can be made) a real folder of this
// user that others cannot enter, else a fresh folder of that kind under `parent`.
std::string claim_private_base(const std::string& candidate, const std::string& parent);
// True when the process is still running (a process of another user counts as running).
bool process_alive(long long pid);
}  // namespace detail

}  // namespace qv::fs
