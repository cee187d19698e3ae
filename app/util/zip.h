// Small RAII layer over libzip: read every entry of an archive, write a new archive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::zip {

enum class ZipErrorKind { NotZip, Damaged, Io, TooLarge, Changed };

class ZipError : public std::runtime_error {
 public:
  ZipError(ZipErrorKind kind, const std::string& what, int sys_errno = 0)
      : std::runtime_error(what), kind_(kind), sys_errno_(sys_errno) {}
  ZipErrorKind kind() const { return kind_; }
  // The operating system's error number behind an I/O failure, 0 when none.
  int sys_errno() const { return sys_errno_; }

 private:
  ZipErrorKind kind_;
  int sys_errno_;
};

// Bounds that keep a hostile archive from exhausting memory: with the XML layer's own
// bound on a parsed part, opening any package stays well under a gigabyte.
struct Limits {
  size_t max_entries = 20000;
  uint64_t max_entry_size = uint64_t(128) << 20;  // 128 MiB uncompressed
  uint64_t max_total_size = uint64_t(256) << 20;  // 256 MiB uncompressed, all entries read
};

// Where a stream left in its archive is read from when it is needed (see Reader::waiting).
struct Origin;

// An entry's Deflate stream as an archive stores it, shared by whoever holds it: a part
// that travels unchanged (a template's own parts, a carried picture) is copied into the
// new archive as these bytes and never inflated or compressed again.
struct Stored {
  std::shared_ptr<const std::string> bytes;  // raw Deflate; null while it waits in its archive
  uint64_t size = 0;                         // the content's own size
  uint32_t crc = 0;                          // and CRC-32
  uint64_t comp_size = 0;                    // the stream's size
  // While `bytes` is null: the archive and entry it is read from each time it is needed,
  // so that only a stream being checked or written is in memory.
  std::shared_ptr<Origin> origin = nullptr;
  std::string entry = {};
};

// The raw Deflate of `s`: its bytes, or read from its archive. Throws ZipError: Changed when
// the archive's file is no longer the version first read, Damaged when it no longer holds
// the stream.
std::shared_ptr<const std::string> raw(const Stored& s);

struct Entry {
  std::string name;
  std::string data;
  // Set when `data` already holds raw Deflate output (see Deflater): the content's
  // own size and CRC-32. Such data is written as it is.
  struct Deflated {
    uint64_t size = 0;
    uint32_t crc = 0;
  };
  std::optional<Deflated> deflated = std::nullopt;
  // Set when the entry is written as these stored bytes; `data` is then unused.
  std::optional<Stored> stored = std::nullopt;
};

// Compresses an entry's content while it is produced, so a large part is never held
// whole: only its compressed form is.
class Deflater {
 public:
  explicit Deflater(std::string name);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  void write(std::string_view text);
  // The entry, ready for write_all. The Deflater is spent afterwards.
  Entry finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// An archive held open for reading. Later reads see the file as it was opened, even when
// its path is replaced or deleted meanwhile; a file changed in place is noticed and
// refused (Changed) rather than mixed. Only regular files are opened. Every read keeps
// to the limits, counted over the reader's life. Throws ZipError.
class Reader {
 public:
  explicit Reader(const std::string& path, const Limits& limits = {});
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Entry names in central-directory order.
  const std::vector<std::string>& names() const;
  bool has(const std::string& name) const;
  // The named entry, fully decompressed; nullopt when there is none. `max_size` bounds
  // this entry below the limits (a part that will be parsed, say).
  std::optional<std::string> read(const std::string& name, uint64_t max_size = UINT64_MAX);
  // Every entry, in central-directory order.
  std::vector<Entry> read_all();
  // As the free read_stored below.
  std::vector<std::pair<std::string, Stored>> read_stored(const std::vector<std::string>* names);
  // The named entry's Deflate stream left where it is (`bytes` null): read through this
  // reader while it lives, then from the file opened again, if that is still the version
  // this reader opened. nullopt when there is no such entry or it is stored otherwise.
  std::optional<Stored> waiting(const std::string& name);
  // The file at the path is still the one opened, and it was not modified since.
  bool unchanged() const;

 private:
  struct State;
  friend struct Origin;
  std::shared_ptr<State> s_;  // an Origin reads through it while the reader lives
};

// True when the file is a ZIP archive that has an entry named `name`.
bool has_entry(const std::string& path, const std::string& name);

// Every entry, in central-directory order, fully decompressed. Throws ZipError.
// Duplicate names and encrypted entries are refused as damaged.
std::vector<Entry> read_all(const std::string& path, const Limits& limits = {});

// Only the named entries that exist (same checks and bounds as read_all), in
// central-directory order.
std::vector<Entry> read_some(const std::string& path, const std::vector<std::string>& names,
                             const Limits& limits = {});

// The stored Deflate streams of the named entries (every entry when `names` is null) that
// are Deflate-compressed and not encrypted; others are left out. Same bounds as read_all.
std::vector<std::pair<std::string, Stored>> read_stored(const std::string& path, const std::vector<std::string>* names,
                                                        const Limits& limits = {});

// True when the stream inflates to exactly its size and CRC-32 (nothing is kept).
bool intact(const Stored& s);

// The content of a stored stream; throws ZipError (Damaged) when it does not inflate to
// its size and CRC-32.
std::string inflate(const Stored& s, const std::string& name);

// Writes a new archive at `path` (replacing any file there): each entry Deflate-compressed
// at zlib's default level 6 (or as compressed already) and stamped with the current time;
// names ending in "/" become directory entries. Throws ZipError.
void write_all(const std::string& path, const std::vector<const Entry*>& entries);

}  // namespace qv::zip
