#include "util/zip.h"

#include <zip.h>
#include <zlib.h>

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

std::vector<std::pair<std::string, Stored>> read_stored(const std::string& path, const std::vector<std::string>* names,
                                                        const Limits& limits) {
  auto z = open_read(path);
  zip_int64_t n = zip_get_num_entries(z.get(), 0);
  if (n < 0) throw ZipError(ZipErrorKind::Damaged, path + ": cannot list entries");
  if (static_cast<uint64_t>(n) > limits.max_entries)
    throw ZipError(ZipErrorKind::TooLarge, path + ": too many entries");
  std::vector<std::pair<std::string, Stored>> out;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw ZipError(ZipErrorKind::Damaged, path + ": " + archive_error(z.get()));
    std::string name = st.name;
    if (names && std::find(names->begin(), names->end(), name) == names->end()) continue;
    const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
    if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE) continue;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) continue;
    if (st.size > limits.max_entry_size || st.comp_size > limits.max_entry_size ||
        total + st.comp_size > limits.max_total_size)
      throw ZipError(ZipErrorKind::TooLarge, path + ": entry " + name + " is too large");
    File f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED));
    if (!f) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + archive_error(z.get()));
    auto bytes = std::make_shared<std::string>(static_cast<size_t>(st.comp_size), '\0');
    uint64_t got = 0;
    while (got < st.comp_size) {
      zip_int64_t r = zip_fread(f.get(), bytes->data() + got, st.comp_size - got);
      if (r < 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + zip_file_strerror(f.get()));
      if (r == 0) break;
      got += static_cast<uint64_t>(r);
    }
    if (got != st.comp_size) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": truncated entry");
    total += st.comp_size;
    out.emplace_back(std::move(name), Stored{std::move(bytes), st.size, st.crc});
  }
  return out;
}

bool intact(const Stored& s) {
  z_stream z{};
  if (!s.bytes || inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  const std::string& in = *s.bytes;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[1 << 16];
  uLong crc = crc32(0, Z_NULL, 0);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(sizeof buf - z.avail_out));
    if (rc == Z_BUF_ERROR) break;  // input ended early
  }
  bool ok = rc == Z_STREAM_END && z.total_out == s.size && crc == s.crc;
  inflateEnd(&z);
  return ok;
}

std::string inflate(const Stored& s, const std::string& name) {
  auto damaged = [&] { return ZipError(ZipErrorKind::Damaged, name + ": damaged compressed data"); };
  std::string out(static_cast<size_t>(s.size), '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw damaged();
  const std::string& in = *s.bytes;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = ::inflate(&z, Z_FINISH);
  bool whole = rc == Z_STREAM_END && z.total_out == s.size;
  inflateEnd(&z);
  if (!whole || crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != s.crc)
    throw damaged();
  return out;
}

struct Deflater::State {
  z_stream z{};
  Entry entry;
  bool done = false;
};

Deflater::Deflater(std::string name) : s_(std::make_unique<State>()) {
  s_->entry.name = std::move(name);
  s_->entry.deflated = Entry::Deflated{0, static_cast<uint32_t>(crc32(0L, Z_NULL, 0))};
  // Raw Deflate (negative window bits): the archive carries its own framing.
  if (deflateInit2(&s_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ZipError(ZipErrorKind::Io, s_->entry.name + ": cannot start compression");
}

Deflater::~Deflater() { deflateEnd(&s_->z); }

namespace {

void pump(z_stream& z, std::string& out, int flush) {
  char buf[1 << 15];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = deflate(&z, flush);
    if (rc == Z_STREAM_ERROR) throw ZipError(ZipErrorKind::Io, "compression failed");
    out.append(buf, sizeof buf - z.avail_out);
  } while (z.avail_out == 0);
}

}  // namespace

void Deflater::write(std::string_view text) {
  if (s_->done) throw std::logic_error("Deflater used after finish");
  auto& d = *s_->entry.deflated;
  while (!text.empty()) {
    // zlib counts in uInt; feed large pieces in slices.
    auto n = static_cast<uInt>(std::min<size_t>(text.size(), 1u << 30));
    d.crc = static_cast<uint32_t>(crc32(d.crc, reinterpret_cast<const Bytef*>(text.data()), n));
    d.size += n;
    s_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s_->z.avail_in = n;
    pump(s_->z, s_->entry.data, Z_NO_FLUSH);
    text.remove_prefix(n);
  }
}

Entry Deflater::finish() {
  if (s_->done) throw std::logic_error("Deflater used after finish");
  s_->z.next_in = nullptr;
  s_->z.avail_in = 0;
  pump(s_->z, s_->entry.data, Z_FINISH);
  s_->done = true;
  return std::move(s_->entry);
}

namespace {

// Hands already-compressed data to the archive, which then writes it without recompressing.
struct DeflatedSource {
  explicit DeflatedSource(const Entry* entry) : e(entry) { zip_error_init(&error); }
  ~DeflatedSource() { zip_error_fini(&error); }
  DeflatedSource(const DeflatedSource&) = delete;
  DeflatedSource& operator=(const DeflatedSource&) = delete;
  const Entry* e;
  uint64_t at = 0;
  zip_error_t error;
  const std::string& bytes() const { return e->stored ? *e->stored->bytes : e->data; }
  uint64_t size() const { return e->stored ? e->stored->size : e->deflated->size; }
  uint32_t crc() const { return e->stored ? e->stored->crc : e->deflated->crc; }
};

zip_int64_t deflated_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<DeflatedSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      uint64_t n = std::min<uint64_t>(len, s->bytes().size() - s->at);
      std::copy_n(s->bytes().data() + s->at, n, static_cast<char*>(data));
      s->at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      st->size = s->size();
      st->comp_size = s->bytes().size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = s->crc();
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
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
  // Declared before the archive: sources read from these until zip_close or zip_discard.
  std::vector<std::unique_ptr<DeflatedSource>> states;
  Archive z(raw);
  const time_t now = std::time(nullptr);
  for (const Entry* e : entries) {
    zip_int64_t idx;
    if (!e->name.empty() && e->name.back() == '/') {
      idx = zip_dir_add(z.get(), e->name.c_str(), ZIP_FL_ENC_UTF_8);
    } else if (e->deflated || e->stored) {
      states.push_back(std::make_unique<DeflatedSource>(e));
      zip_source_t* src = zip_source_function(z.get(), deflated_source, states.back().get());
      if (!src) throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      idx = zip_file_add(z.get(), e->name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (idx < 0) {
        zip_source_free(src);
        throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      }
    } else {
      // The buffer stays owned by the caller until zip_close below.
      zip_source_t* src = zip_source_buffer(z.get(), e->data.data(), e->data.size(), 0);
      if (!src) throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      idx = zip_file_add(z.get(), e->name.c_str(), src, ZIP_FL_ENC_UTF_8);
      if (idx < 0) {
        zip_source_free(src);  // the archive takes the source only on success
        throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      }
      // zlib's default level: libzip's own default (9) costs far more for a few bytes less.
      if (zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6) != 0)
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
