#include "util/zip.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unordered_set>

namespace qv::zip {

namespace {

struct ArchiveCloser {
  void operator()(::zip_t* z) const {
    if (z) zip_discard(z);
  }
};
using Archive = std::unique_ptr<::zip_t, ArchiveCloser>;

struct FileCloser {
  void operator()(::zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};
using File = std::unique_ptr<::zip_file_t, FileCloser>;

std::string archive_error(::zip_t* z) {
  const char* s = zip_strerror(z);
  return s ? s : "archive error";
}

Archive open_read(const std::string& path) {
  int err = 0;
  ::zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = path + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS) throw ZipError(ZipErrorKind::NotZip, msg);
    if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT || err == ZIP_ER_SEEK)
      throw ZipError(ZipErrorKind::Io, msg);
    throw ZipError(ZipErrorKind::Damaged, msg);
  }
  return Archive(z);
}

}  // namespace

bool has_entry(const std::string& path, const std::string& name) {
  try {
    auto z = open_read(path);
    return zip_name_locate(z.get(), name.c_str(), 0) >= 0;
  } catch (const ZipError&) {
    return false;
  }
}

namespace {
std::vector<Entry> read_entries(const std::string& path, const Limits& limits, const std::vector<std::string>* only);
}

std::vector<Entry> read_all(const std::string& path, const Limits& limits) { return read_entries(path, limits, nullptr); }

std::vector<Entry> read_some(const std::string& path, const std::vector<std::string>& names, const Limits& limits) {
  return read_entries(path, limits, &names);
}

namespace {
std::vector<Entry> read_entries(const std::string& path, const Limits& limits, const std::vector<std::string>* only) {
  auto z = open_read(path);
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  if (n < 0) throw ZipError(ZipErrorKind::Damaged, path + ": cannot list entries");
  if (static_cast<uint64_t>(n) > limits.max_entries)
    throw ZipError(ZipErrorKind::TooLarge, path + ": too many entries");
  std::vector<Entry> out;
  out.reserve(static_cast<size_t>(n));
  std::unordered_set<std::string> seen;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw ZipError(ZipErrorKind::Damaged, path + ": " + archive_error(z.get()));
    Entry e;
    e.name = st.name;
    if (!seen.insert(e.name).second) throw ZipError(ZipErrorKind::Damaged, path + ": duplicate entry " + e.name);
    if (only && std::find(only->begin(), only->end(), e.name) == only->end()) continue;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      throw ZipError(ZipErrorKind::Damaged, path + ": encrypted entry " + e.name);
    uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (size > limits.max_entry_size || total + size > limits.max_total_size)
      throw ZipError(ZipErrorKind::TooLarge, path + ": entry " + e.name + " is too large when uncompressed");
    File f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
    if (!f) throw ZipError(ZipErrorKind::Damaged, path + ": " + e.name + ": " + archive_error(z.get()));
    e.data.resize(static_cast<size_t>(size));
    uint64_t got = 0;
    while (got < size) {
      zip_int64_t r = zip_fread(f.get(), e.data.data() + got, size - got);
      if (r < 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + e.name + ": " + zip_file_strerror(f.get()));
      if (r == 0) break;
      got += static_cast<uint64_t>(r);
    }
    if (got != size) throw ZipError(ZipErrorKind::Damaged, path + ": " + e.name + ": truncated entry");
    // A further read must find the end; anything else means the header lied about the size.
    char extra;
    zip_int64_t r = zip_fread(f.get(), &extra, 1);
    if (r != 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + e.name + ": size mismatch");
    total += size;
    out.push_back(std::move(e));
  }
  return out;
}
}  // namespace

void write_all(const std::string& path, const std::vector<const Entry*>& entries) {
  int err = 0;
  ::zip_t* raw = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!raw) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = path + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw ZipError(ZipErrorKind::Io, msg, errno);
  }
  Archive z(raw);
  const time_t now = std::time(nullptr);
  for (const Entry* e : entries) {
    zip_int64_t idx;
    if (!e->name.empty() && e->name.back() == '/') {
      idx = zip_dir_add(z.get(), e->name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The buffer stays owned by the caller until zip_close below.
      zip_source_t* src = zip_source_buffer(z.get(), e->data.data(), e->data.size(), 0);
      if (!src) throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      idx = zip_file_add(z.get(), e->name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (idx < 0) {
        zip_source_free(src);  // the archive takes the source only on success
        throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      }
      if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0)
        throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
    }
    if (idx < 0) throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
    if (zip_file_set_mtime(z.get(), static_cast<zip_uint64_t>(idx), now, 0) != 0)
      throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
  }
  if (zip_close(z.get()) != 0) {
    std::string msg = path + ": " + archive_error(z.get());
    int sys = zip_error_code_system(zip_get_error(z.get()));
    throw ZipError(ZipErrorKind::Io, msg, sys);  // Archive's deleter discards what is left
  }
  z.release();
}

}  // namespace qv::zip
