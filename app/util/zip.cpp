/*
 * Reads and writes zip archives through libzip, with zlib for raw Deflate streams. A Reader opens
 * the file once, indexes its names and keeps all this in a shared State; read gives uncompressed
 * data, while read_stored and waiting give entries still compressed, either with their bytes or
 * with an Origin that fetches them later. write_all puts such streams, the output of a Deflater
 * and plain data into a new archive and compresses just the plain data. The file's identity is
 * noted at opening, so that later reads can notice a change and throw Changed.
 */
#include "util/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <unordered_map>

#ifdef _WIN32
#include "util/path.h"
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv::zip {

namespace {

// Uses zip_discard and not zip_close, so an archive given up halfway, as when write_all throws, is
// dropped without being written.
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

ZipError open_error(const std::string& path, int err) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, err);
  // The text belongs to ze, so it is copied into msg before zip_error_fini.
  std::string msg = path + ": " + zip_error_strerror(&ze);
  zip_error_fini(&ze);
  // A file that is no zip or contradicts itself is NotZip, trouble in opening or reading it is Io,
  // and whatever else libzip reports counts as Damaged.
  if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS) return ZipError(ZipErrorKind::NotZip, msg);
  if (err == ZIP_ER_OPEN || err == ZIP_ER_READ || err == ZIP_ER_NOENT || err == ZIP_ER_SEEK)
    return ZipError(ZipErrorKind::Io, msg);
  return ZipError(ZipErrorKind::Damaged, msg);
}

// What tells one version of a file from another.
struct Identity {
  // Device and inode catch another file put under the same name; size and time catch a rewrite in
  // place.
  uint64_t dev = 0, ino = 0, size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Identity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
  }
};

#ifdef _WIN32
// Windows neither deletes nor replaces a file that is open, but it lets another program
// rewrite it in place: its size and time of last write tell. A file that cannot be asked
// counts as changed.
Identity identity_at(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  // A failed query sets dev and ino to all ones, which cannot equal a successful one, where both
  // are 0.
  if (!GetFileAttributesExW(fs::to_path(path).c_str(), GetFileExInfoStandard, &a)) return {~0ull, ~0ull, 0, 0};
  // The time stays in Windows' own units of 100 ns. It is compared just with values made here, so
  // it needs no conversion.
  return {0, 0, (static_cast<uint64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow,
          static_cast<int64_t>((static_cast<uint64_t>(a.ftLastWriteTime.dwHighDateTime) << 32) |
                               a.ftLastWriteTime.dwLowDateTime)};
}
#else
Identity identity_of(const struct stat& st) {
  // Seconds and nanoseconds become one number: 5 s and 7 ns give 5000000007.
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
#endif

}  // namespace

struct Reader::State {
  // The State sits behind a shared_ptr so that an Origin can watch it through a weak_ptr and use
  // the open archive while it is there.
  std::string path;
  Limits limits;
  Archive z;
  // In archive order, so the position of a name is also libzip's index for it; read_stored relies
  // on this.
  std::vector<std::string> names;
  std::unordered_map<std::string, zip_uint64_t> index;
  // Uncompressed bytes returned by read so far, held against max_total_size. An entry read twice
  // counts twice.
  uint64_t total = 0;
  int fd = -1;  // owned by the archive's source
  Identity opened;

  // Throws Changed unless the file read from is still the version opened.
  void check_unchanged() const {
#ifdef _WIN32
    if (identity_at(path) == opened) return;
#else
    // Asks the descriptor, not the path: a rewrite in place shows, while another file renamed over
    // the path does not disturb reading the old one.
    struct stat now;
    if (::fstat(fd, &now) == 0 && identity_of(now) == opened) return;
#endif
    throw ZipError(ZipErrorKind::Changed, path + ": the file changed while it was being read");
  }
};

Reader::Reader(const std::string& path, const Limits& limits) : s_(std::make_shared<State>()) {
  s_->path = path;
  s_->limits = limits;
#ifdef _WIN32
  int err = 0;
  // Taken before zip_open, so a change between the two calls shows up later as a difference.
  s_->opened = identity_at(path);
  ::zip_t* raw = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!raw) throw open_error(path, err);
  s_->z.reset(raw);
#else
  // Opened here rather than by name inside libzip: a FIFO or device must not block the
  // open, and the descriptor tells later whether the file changed.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw ZipError(ZipErrorKind::Io, path + ": " + std::strerror(errno), errno);
  struct stat st;
  // Checked on the open descriptor, so the file tested is the one that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ZipError(ZipErrorKind::Io, path + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  s_->opened = identity_of(st);
  // From here the stream owns fd, and closing f closes it too.
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    throw ZipError(ZipErrorKind::Io, path + ": " + std::strerror(errno), errno);
  }
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_filep_create(f, 0, -1, &ze);  // takes the stream on success
  if (!src) {
    std::fclose(f);
    zip_error_fini(&ze);
    throw ZipError(ZipErrorKind::Io, path + ": cannot read");
  }
  ::zip_t* raw = zip_open_from_source(src, ZIP_RDONLY, &ze);
  // A failed zip_open_from_source does not take src, so it is freed here, and the stream goes with
  // it.
  if (!raw) {
    int err = zip_error_code_zip(&ze);
    zip_error_fini(&ze);
    zip_source_free(src);
    throw open_error(path, err);
  }
  zip_error_fini(&ze);
  s_->z.reset(raw);
  s_->fd = fd;
#endif
  zip_int64_t n = zip_get_num_entries(s_->z.get(), 0);
  if (n < 0) throw ZipError(ZipErrorKind::Damaged, path + ": cannot list entries");
  // Tested before room is reserved for the names, so a huge count costs no memory.
  if (static_cast<uint64_t>(n) > limits.max_entries) throw ZipError(ZipErrorKind::TooLarge, path + ": too many entries");
  s_->names.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(s_->z.get(), static_cast<zip_uint64_t>(i), 0);
    if (!name) throw ZipError(ZipErrorKind::Damaged, path + ": " + archive_error(s_->z.get()));
    // emplace refuses a name already present. Entries are looked up by name, so two with the same
    // name could not be told apart.
    if (!s_->index.emplace(name, static_cast<zip_uint64_t>(i)).second)
      throw ZipError(ZipErrorKind::Damaged, path + ": duplicate entry " + name);
    s_->names.emplace_back(name);
  }
}

Reader::~Reader() = default;

const std::vector<std::string>& Reader::names() const { return s_->names; }

bool Reader::has(const std::string& name) const { return s_->index.count(name) > 0; }

// Stricter than check_unchanged where there is a descriptor: the path must also still lead to the
// file opened, so a replaced or deleted file counts as changed though it can still be read.
bool Reader::unchanged() const {
#ifdef _WIN32
  return identity_at(s_->path) == s_->opened;
#else
  struct stat now, at_path;
  return ::fstat(s_->fd, &now) == 0 && identity_of(now) == s_->opened && ::stat(s_->path.c_str(), &at_path) == 0 &&
         identity_of(at_path) == s_->opened;
#endif
}

// nullopt means just that the name is not in the archive; other trouble throws. The file is
// checked before and after the read, so data is not returned if a change was seen in between.
std::optional<std::string> Reader::read(const std::string& name, uint64_t max_size) {
  auto it = s_->index.find(name);
  if (it == s_->index.end()) return std::nullopt;
  const std::string& path = s_->path;
  ::zip_t* z = s_->z.get();
  s_->check_unchanged();
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, it->second, 0, &st) != 0)
    throw ZipError(ZipErrorKind::Damaged, path + ": " + archive_error(z));
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
    throw ZipError(ZipErrorKind::Damaged, path + ": encrypted entry " + name);
  const Limits& limits = s_->limits;
  // A missing size counts as 0. The loop below then reads nothing, and the last one-byte read lets
  // just an empty entry through.
  uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
  // The smaller of the caller's limit and the reader's applies. total is raised at the end, so a
  // failed read uses up none of it.
  if (size > std::min(max_size, limits.max_entry_size) || s_->total + size > limits.max_total_size)
    throw ZipError(ZipErrorKind::TooLarge, path + ": entry " + name + " is too large when uncompressed");
  // The declared size is only a claim; compressed data that cannot hold it is refused
  // before anything is set aside for it (Deflate expands at most about 1032 to 1).
  uint64_t comp = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  if (st.valid & ZIP_STAT_COMP_METHOD) {
    // A stored entry must have equal sizes. For Deflate the 1024 gives small entries slack: with
    // 10 compressed bytes the limit is 1034, so a declared size of 1068120 (1035 times 1032) or
    // more is refused.
    if ((st.comp_method == ZIP_CM_STORE && size != comp) ||
        (st.comp_method == ZIP_CM_DEFLATE && size / 1032 > comp + 1024))
      throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": size mismatch");
  }
  File f(zip_fopen_index(z, it->second, 0));
  if (!f) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + archive_error(z));
  // The first reservation is eight times the compressed size but at least 1 MiB, cut to the
  // declared size. With 1000 bytes compressed and 5000000 declared, that is 1048576 bytes; the
  // string then grows as data comes in.
  std::string data;
  // Memory follows what actually arrives, up to the declared size and never past it.
  data.reserve(static_cast<size_t>(std::min<uint64_t>(size, std::max<uint64_t>(comp * 8, 1 << 20))));
  constexpr uint64_t kChunk = 1 << 20;
  while (data.size() < size) {
    size_t at = data.size();
    // 2500000 bytes are asked for as 1048576, 1048576 and 402848.
    uint64_t want = std::min<uint64_t>(kChunk, size - at);
    data.resize(at + static_cast<size_t>(want));
    zip_int64_t r = zip_fread(f.get(), data.data() + at, want);
    if (r < 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + zip_file_strerror(f.get()));
    // Cut back to what arrived before the test for the end, so that the size compared below counts
    // no filler bytes.
    data.resize(at + static_cast<size_t>(r));
    if (r == 0) break;
  }
  if (data.size() != size) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": truncated entry");
  // A further read must find the end; anything else means the header lied about the size.
  char extra;
  // This read also brings libzip to the end of the stream, where it compares the CRC; a mismatch
  // gives -1 and throws here as well.
  if (zip_fread(f.get(), &extra, 1) != 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": size mismatch");
  s_->check_unchanged();
  s_->total += size;
  return data;
}

std::vector<Entry> Reader::read_all() {
  std::vector<Entry> out;
  out.reserve(s_->names.size());
  // The names come from the index itself, so read finds each of them and the result can be
  // dereferenced.
  for (const auto& n : s_->names) out.push_back(Entry{n, *read(n)});
  return out;
}

// A file that cannot be opened or is no zip counts as not having the entry. Each call opens the
// archive anew; for several names, one Reader is cheaper.
bool has_entry(const std::string& path, const std::string& name) {
  try {
    return Reader(path).has(name);
  } catch (const ZipError&) {
    return false;
  }
}

std::vector<Entry> read_all(const std::string& path, const Limits& limits) { return Reader(path, limits).read_all(); }

// The result is in archive order, not in the order of names, and names the archive lacks are left
// out without an error.
std::vector<Entry> read_some(const std::string& path, const std::vector<std::string>& names, const Limits& limits) {
  Reader r(path, limits);
  std::vector<Entry> out;
  for (const auto& n : r.names())
    if (std::find(names.begin(), names.end(), n) != names.end()) out.push_back(Entry{n, *r.read(n)});
  return out;
}

namespace {

// The entry's size, CRC and stream size when it is Deflate-compressed and not encrypted.
std::optional<zip_stat_t> deflate_stat(::zip_t* z, zip_uint64_t i, const std::string& path) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, i, 0, &st) != 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + archive_error(z));
  // A Stored carries all four values, so an entry that lacks one of them is not usable.
  const zip_uint64_t need = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
  if ((st.valid & need) != need || st.comp_method != ZIP_CM_DEFLATE) return std::nullopt;
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return std::nullopt;
  return st;
}

// ZIP_FL_COMPRESSED yields the stream as it lies in the archive, so the CRC is not tested here;
// intact and inflate do that. The whole compressed size is set aside at once, so the limits have
// to be checked beforehand, as read_stored and waiting do.
std::shared_ptr<std::string> read_compressed(::zip_t* z, zip_uint64_t i, const zip_stat_t& st,
                                             const std::string& path, const std::string& name) {
  File f(zip_fopen_index(z, i, ZIP_FL_COMPRESSED));
  if (!f) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + archive_error(z));
  auto bytes = std::make_shared<std::string>(static_cast<size_t>(st.comp_size), '\0');
  uint64_t got = 0;
  // zip_fread may return less than asked, so it is repeated until all is there. A 0 before that
  // means the entry is cut short.
  while (got < st.comp_size) {
    zip_int64_t r = zip_fread(f.get(), bytes->data() + got, st.comp_size - got);
    if (r < 0) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": " + zip_file_strerror(f.get()));
    if (r == 0) break;
    got += static_cast<uint64_t>(r);
  }
  if (got != st.comp_size) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": truncated entry");
  return bytes;
}

}  // namespace

// A null names takes all entries. Those that are not plain Deflate are skipped without an error,
// so the result can be shorter than names, and the caller has to compare.
std::vector<std::pair<std::string, Stored>> Reader::read_stored(const std::vector<std::string>* names) {
  const std::string& path = s_->path;
  const Limits& limits = s_->limits;
  ::zip_t* z = s_->z.get();
  std::vector<std::pair<std::string, Stored>> out;
  // Counts compressed bytes for this call alone, apart from the State's total.
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < s_->names.size(); ++i) {
    const std::string& name = s_->names[i];
    if (names && std::find(names->begin(), names->end(), name) == names->end()) continue;
    auto st = deflate_stat(z, i, path);
    if (!st) continue;
    if (st->size > limits.max_entry_size || st->comp_size > limits.max_entry_size ||
        total + st->comp_size > limits.max_total_size)
      throw ZipError(ZipErrorKind::TooLarge, path + ": entry " + name + " is too large");
    auto bytes = read_compressed(z, i, *st, path, name);
    total += st->comp_size;
    out.emplace_back(name, Stored{std::move(bytes), st->size, st->crc, st->comp_size});
  }
#ifndef _WIN32
  // One check after the loop covers all the streams read in it.
  s_->check_unchanged();
#endif
  return out;
}

// The archive of a Reader, for its streams left in place: the reader's own while it lives,
// else the file opened again once, if it is still the version that reader opened.
struct Origin {
  // Weak, so that a stream still waiting does not keep the archive open once its Reader is gone.
  std::weak_ptr<Reader::State> open;
  std::string path;
  Limits limits;
  Identity opened;
  // Kept after the first reopening, so later reads through this Origin do not open the file again.
  std::shared_ptr<Reader> again;

  std::shared_ptr<const std::string> read(const std::string& name) {
    // The lock holds the State for the whole call, even if the Reader is destroyed meanwhile.
    std::shared_ptr<Reader::State> s = open.lock();
    if (!s) {
      if (!again) {
        std::shared_ptr<Reader> r;
        try {
          r = std::make_shared<Reader>(path, limits);
        } catch (const ZipError& e) {
          // Whatever keeps the file from opening now is reported as Changed, because it did open
          // before.
          throw ZipError(ZipErrorKind::Changed, std::string(e.what()) + " (the file was moved or deleted since it was read)");
        }
        if (!(r->s_->opened == opened))
          throw ZipError(ZipErrorKind::Changed, path + ": the file changed since it was read");
        // Set after the identity check, so a file that differs is not kept.
        again = std::move(r);
      }
      s = again->s_;
    }
    auto it = s->index.find(name);
    auto st = it == s->index.end() ? std::nullopt : deflate_stat(s->z.get(), it->second, path);
    if (!st) throw ZipError(ZipErrorKind::Damaged, path + ": " + name + ": no longer stored as it was");
    auto bytes = read_compressed(s->z.get(), it->second, *st, path, name);
    s->check_unchanged();
    return bytes;
  }
};

// Looks up the entry's figures without reading its stream: the Stored has null bytes, and its
// origin fetches them when raw is called. The size limits are applied now, since Origin::read does
// not test them again.
std::optional<Stored> Reader::waiting(const std::string& name) {
  auto it = s_->index.find(name);
  if (it == s_->index.end()) return std::nullopt;
  auto st = deflate_stat(s_->z.get(), it->second, s_->path);
  if (!st) return std::nullopt;
  if (st->size > s_->limits.max_entry_size || st->comp_size > s_->limits.max_entry_size)
    throw ZipError(ZipErrorKind::TooLarge, s_->path + ": entry " + name + " is too large");
  auto origin = std::make_shared<Origin>(Origin{s_, s_->path, s_->limits, s_->opened, nullptr});
  return Stored{nullptr, st->size, st->crc, st->comp_size, std::move(origin), name};
}

// Bytes in memory come first, then the origin; a Stored with neither is Damaged. The pointer
// returned shares ownership, so the bytes last as long as the caller holds it.
std::shared_ptr<const std::string> raw(const Stored& s) {
  if (s.bytes) return s.bytes;
  if (!s.origin) throw ZipError(ZipErrorKind::Damaged, s.entry + ": no stored stream");
  return s.origin->read(s.entry);
}

std::vector<std::pair<std::string, Stored>> read_stored(const std::string& path, const std::vector<std::string>* names,
                                                        const Limits& limits) {
  return Reader(path, limits).read_stored(names);
}

bool intact(const Stored& s) {
  std::shared_ptr<const std::string> held;
  try {
    held = raw(s);
  } catch (const ZipError& e) {
    // A changed file tells nothing about whether the entry was sound, so this goes on to the
    // caller; other errors mean not intact.
    if (e.kind() == ZipErrorKind::Changed) throw;
    return false;
  }
  z_stream z{};
  // Negative window bits mean raw Deflate, without the zlib header and checksum; that is how a zip
  // holds its streams.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  const std::string& in = *held;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  // The output goes through this one buffer and is dropped after the CRC, so memory does not grow
  // with the entry's size.
  char buf[1 << 16];
  uLong crc = crc32(0, Z_NULL, 0);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = ::inflate(&z, Z_NO_FLUSH);
    // What this round produced is the buffer size less the room left in it.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf), static_cast<uInt>(sizeof buf - z.avail_out));
    if (rc == Z_BUF_ERROR) break;  // input ended early
  }
  // The stream must reach its own end, and both the length and the CRC must agree with the values
  // stored for it.
  bool ok = rc == Z_STREAM_END && z.total_out == s.size && crc == s.crc;
  inflateEnd(&z);
  return ok;
}

// Unlike intact, this keeps the output and throws on damage. The buffer has exactly the declared
// size, so a single call with Z_FINISH is enough: a longer stream does not reach its end in it,
// and a shorter one fails the total_out test.
std::string inflate(const Stored& s, const std::string& name) {
  auto damaged = [&] { return ZipError(ZipErrorKind::Damaged, name + ": damaged compressed data"); };
  const std::shared_ptr<const std::string> held = raw(s);
  std::string out(static_cast<size_t>(s.size), '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw damaged();
  const std::string& in = *held;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = ::inflate(&z, Z_FINISH);
  bool whole = rc == Z_STREAM_END && z.total_out == s.size;
  // Freed before the throw below, so a damaged entry leaks no zlib state.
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
  // crc32 with a null buffer gives the starting value; write then carries size and CRC along.
  s_->entry.deflated = Entry::Deflated{0, static_cast<uint32_t>(crc32(0L, Z_NULL, 0))};
  // Raw Deflate (negative window bits): the archive carries its own framing.
  if (deflateInit2(&s_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ZipError(ZipErrorKind::Io, s_->entry.name + ": cannot start compression");
}

// Also covers a Deflater dropped without finish; its output so far is lost.
Deflater::~Deflater() { deflateEnd(&s_->z); }

namespace {

// A full buffer means that zlib may hold more, so the loop goes on until some room is left: 70000
// pending bytes leave in rounds of 32768, 32768 and 4464. By then the input given is used up too.
void pump(z_stream& z, std::string& out, int flush) {
  char buf[1 << 15];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    int rc = deflate(&z, flush);
    // Z_BUF_ERROR is no failure here: it arises when the last round filled the buffer exactly and
    // nothing was left for this one.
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
    // CRC and size are those of the uncompressed text, as the zip entry needs them.
    d.crc = static_cast<uint32_t>(crc32(d.crc, reinterpret_cast<const Bytef*>(text.data()), n));
    d.size += n;
    // The cast is needed for the type of next_in; deflate does not write to its input.
    s_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s_->z.avail_in = n;
    pump(s_->z, s_->entry.data, Z_NO_FLUSH);
    text.remove_prefix(n);
  }
}

// Must be called to get a whole stream, as zlib holds back data until Z_FINISH. It works once: the
// entry is moved out, and done makes later calls throw instead of touching what remains.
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
  // Keeps just the pointer, so the entry must stay alive and in place until the archive is closed
  // or discarded.
  explicit DeflatedSource(const Entry* entry) : e(entry) { zip_error_init(&error); }
  ~DeflatedSource() { zip_error_fini(&error); }
  DeflatedSource(const DeflatedSource&) = delete;
  DeflatedSource& operator=(const DeflatedSource&) = delete;
  const Entry* e;
  uint64_t at = 0;
  zip_error_t error;
  // A stream left in its archive, read for as long as the archive writes it.
  std::shared_ptr<const std::string> held;
  std::exception_ptr failed;  // why it could not be read, rethrown once the write stops
  // For a stream left in its archive this works just between OPEN and CLOSE, while held is set.
  const std::string& bytes() const { return held ? *held : e->stored ? *e->stored->bytes : e->data; }
  uint64_t size() const { return e->stored ? e->stored->size : e->deflated->size; }
  uint32_t crc() const { return e->stored ? e->stored->crc : e->deflated->crc; }
  // libzip can ask for this before the stream is opened, so for one left in its archive the
  // recorded size is used; OPEN then checks it.
  uint64_t comp_size() const {
    if (!e->stored) return e->data.size();
    return e->stored->bytes ? e->stored->bytes->size() : e->stored->comp_size;
  }
};

// libzip calls this for each step. A failure sets error and returns -1, and libzip then collects
// the details with ZIP_SOURCE_ERROR.
zip_int64_t deflated_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<DeflatedSource*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // Back to the start, since the source may be opened more than once.
      s->at = 0;
      if (s->e->stored && !s->e->stored->bytes) {
        try {
          // Loaded at OPEN and let go at CLOSE, so streams left in their archives are not all in
          // memory at once.
          s->held = raw(*s->e->stored);
        } catch (const ZipError&) {
          // An exception must not pass through libzip's C code, so it is kept here for write_all.
          s->failed = std::current_exception();
          zip_error_set(&s->error, ZIP_ER_READ, 0);
          return -1;
        }
        // STAT announces comp_size, so a stream of another length would not fit the entry's
        // header.
        if (s->held->size() != s->comp_size()) {
          zip_error_set(&s->error, ZIP_ER_INCONS, 0);
          return -1;
        }
      }
      return 0;
    case ZIP_SOURCE_READ: {
      // At the end n is 0, which tells libzip that the data is complete.
      uint64_t n = std::min<uint64_t>(len, s->bytes().size() - s->at);
      std::copy_n(s->bytes().data() + s->at, n, static_cast<char*>(data));
      s->at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      // FREE does not delete the state: write_all owns it. Resetting an empty held does nothing.
      s->held.reset();
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // Giving the method and CRC along with both sizes tells libzip that this is finished Deflate
      // data.
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      st->size = s->size();
      st->comp_size = s->comp_size();
      st->comp_method = ZIP_CM_DEFLATE;
      st->crc = s->crc();
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_SUPPORTS:
      // The list ends with -1. Seeking is not offered, so the data is read in one pass forward.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// Up to zip_close the entries are just registered and their data is not yet read, so the entries
// and all they point to must stay unchanged until this returns.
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
  // Taken once, so all entries get the same time.
  const time_t now = std::time(nullptr);
  for (const Entry* e : entries) {
    zip_int64_t idx;
    // A name ending in a slash makes a directory, and any data in the entry is ignored.
    if (!e->name.empty() && e->name.back() == '/') {
      idx = zip_dir_add(z.get(), e->name.c_str(), ZIP_FL_ENC_UTF_8);
    } else if (e->deflated || e->stored) {
      states.push_back(std::make_unique<DeflatedSource>(e));
      zip_source_t* src = zip_source_function(z.get(), deflated_source, states.back().get());
      if (!src) throw ZipError(ZipErrorKind::Io, path + ": " + archive_error(z.get()));
      // Without the overwrite flag libzip refuses a name it already has, so a repeated name ends
      // in an Io error.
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
    for (const auto& st : states)
      if (st->failed) std::rethrow_exception(st->failed);  // Archive's deleter discards what is left
    std::string msg = path + ": " + archive_error(z.get());
    // The system's error number goes along, so the caller can tell, say, a full disk from other
    // trouble.
    int sys = zip_error_code_system(zip_get_error(z.get()));
    throw ZipError(ZipErrorKind::Io, msg, sys);  // Archive's deleter discards what is left
  }
  // A successful zip_close has already freed the archive, so the deleter must not discard it
  // again.
  z.release();
}

}  // namespace qv::zip
