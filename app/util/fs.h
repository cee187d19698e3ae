// File-system helpers: whole-file reads, atomic replacement, temporary folders, path forms.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv::fs {

// A file-system failure with the path it concerns. `permission` is set for
// EACCES/EPERM/EROFS-like failures, which callers word differently for the user.
class FsError : public std::runtime_error {
 public:
  FsError(const std::string& what, std::string path, bool permission)
      : std::runtime_error(what), path_(std::move(path)), permission_(permission) {}
  const std::string& path() const { return path_; }
  bool permission() const { return permission_; }

 private:
  std::string path_;
  bool permission_;
};

// Whole file as bytes; throws FsError. `limit` guards against absurd sizes.
std::string read_file(const std::string& path, size_t limit = size_t(1) << 31);
// Whole file, or nullopt on any failure.
std::optional<std::string> try_read_file(const std::string& path);
// First `n` bytes (fewer if the file is shorter); nullopt on failure.
std::optional<std::string> read_head(const std::string& path, size_t n);

// Writes `out_path` through "<out_path>.tmp" beside it: `produce` writes the temporary
// file, which is then renamed over the output in one step. On any failure the
// temporary file is removed and the error is rethrown; an existing output stays as it was.
void atomic_replace(const std::string& out_path, const std::function<void(const std::string& tmp)>& produce);
// Convenience: atomically write bytes.
void atomic_write(const std::string& out_path, std::string_view bytes);

// Absolute, lexically normalised path (no symlink resolution).
std::string absolute_normal(const std::string& path);
// A folder under the system's temporary folder, created when missing.
std::string temp_subdir(const std::string& name);

}  // namespace qv::fs
