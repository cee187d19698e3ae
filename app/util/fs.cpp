#include "util/fs.h"

#include "util/path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace qv::fs {

namespace stdfs = std::filesystem;

namespace {
bool is_permission(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

[[noreturn]] void throw_errno(const std::string& op, const std::string& path, int err) {
  throw FsError(op + " " + path + ": " + std::strerror(err), path, is_permission(err));
}
}  // namespace

std::string read_file(const std::string& path, size_t limit) {
  std::FILE* f = open_file(path, "rb");
  if (!f) throw_errno("cannot open", path, errno);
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
  std::FILE* f = open_file(path, "rb");
  if (!f) return std::nullopt;
  std::string out(n, '\0');
  size_t got = std::fread(out.data(), 1, n, f);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  out.resize(got);
  return out;
}

void atomic_replace(const std::string& out_path, const std::function<void(const std::string& tmp)>& produce) {
  const std::string tmp = out_path + ".tmp";
  auto cleanup = [&] {
    std::error_code ec;
    stdfs::remove(to_path(tmp), ec);  // best effort: the original failure matters more
  };
  try {
    produce(tmp);
    if (int err = replace_file(tmp, out_path)) throw_errno("cannot replace", out_path, err);
  } catch (...) {
    cleanup();
    throw;
  }
}

void atomic_write(const std::string& out_path, std::string_view bytes) {
  atomic_replace(out_path, [&](const std::string& tmp) {
    std::FILE* f = open_file(tmp, "wb");
    if (!f) throw_errno("cannot write", out_path, errno);
    size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int err = (n != bytes.size() || std::fflush(f) != 0) ? errno : 0;
    if (std::fclose(f) != 0 && !err) err = errno;
    if (err) throw_errno("cannot write", out_path, err ? err : EIO);
  });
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

}  // namespace qv::fs
