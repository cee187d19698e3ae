#include "doc_convert/doc_convert.h"

#include "doc_convert/detail.h"
#include "util/fs.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace qv::doc_convert {

namespace stdfs = std::filesystem;
using namespace detail;

namespace {

const char kSaveAsAdvice[] = "Open the file in Word and use 'Save As' -> Word Document (.docx), then try again.";
const char kNoConverter[] =
    "This is an old binary Word .doc and no installed converter (Microsoft Word / LibreOffice) could open it. ";
const char kOldFormatNote[] = "The converter saved this file in the old .doc format instead of .docx.";

bool starts_with_magic(const std::string& path) {
  auto head = fs::read_head(path, 8);
  return head && *head == std::string(kOleMagic, 8);
}

bool non_empty_file(const std::string& path) {
  std::error_code ec;
  auto size = stdfs::file_size(u8path(path), ec);
  return !ec && size > 0;
}

void remove_quietly(const std::string& path) {
  std::error_code ec;
  stdfs::remove(u8path(path), ec);
}

// Absolute path, modification time (ns) and size; (path, 0, 0) when unreadable.
using CacheKey = std::tuple<std::string, long long, unsigned long long>;

CacheKey cache_key(const std::string& path) {
  std::string abs = fs::absolute_normal(path);
  std::error_code ec1, ec2;
  auto mtime = stdfs::last_write_time(u8path(path), ec1);
  auto size = stdfs::file_size(u8path(path), ec2);
  if (ec1 || ec2) return {abs, 0, 0};
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
  return {abs, static_cast<long long>(ns), static_cast<unsigned long long>(size)};
}

#ifdef _WIN32
// The system's CNG provider; no crypto library to ship.
std::string md5_hex(const std::string& data) {
  unsigned char digest[16];
  const unsigned int len = sizeof digest;
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS st = BCryptOpenAlgorithmProvider(&alg, BCRYPT_MD5_ALGORITHM, nullptr, 0);
  if (BCRYPT_SUCCESS(st)) st = BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
  if (BCRYPT_SUCCESS(st))
    st = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                        static_cast<ULONG>(data.size()), 0);
  if (BCRYPT_SUCCESS(st)) st = BCryptFinishHash(hash, digest, len, 0);
  if (hash) BCryptDestroyHash(hash);
  if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  if (!BCRYPT_SUCCESS(st)) throw std::runtime_error("MD5 digest failed");
#else
std::string md5_hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
#endif
  std::string hex;
  char buf[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    hex += buf;
  }
  return hex;
}

std::string key_text(const CacheKey& key) {
  // The separator cannot occur in a path.
  return std::get<0>(key) + '\0' + std::to_string(std::get<1>(key)) + '\0' + std::to_string(std::get<2>(key));
}

// Process-wide; never destroyed, so an abandoned worker can outlive static destruction.
struct Globals {
  std::mutex mu;
  std::map<CacheKey, std::string> cache;
  std::optional<std::vector<Converter>> converters;
  std::optional<milliseconds> timeout;
};

Globals& globals() {
  static Globals* g = new Globals;
  return *g;
}

thread_local Attempt* t_attempt = nullptr;

}  // namespace

// ---- per-conversion notes and slot ----

namespace detail {

struct Attempt::State {
  mutable std::mutex mu;
  std::vector<std::string> notes;
  std::optional<long long> spawned_word;
  bool abandoned = false;
};

Attempt::Attempt() : state_(std::make_shared<State>()) {}

void Attempt::note(const std::string& message) {
  std::lock_guard lock(state_->mu);
  if (state_->abandoned || message.empty()) return;
  if (std::find(state_->notes.begin(), state_->notes.end(), message) == state_->notes.end())
    state_->notes.push_back(message);
}

void Attempt::set_spawned_word(long long pid) {
  std::lock_guard lock(state_->mu);
  if (!state_->abandoned) state_->spawned_word = pid;
}

std::vector<std::string> Attempt::notes() const {
  std::lock_guard lock(state_->mu);
  return state_->notes;
}

std::optional<long long> Attempt::spawned_word() const {
  std::lock_guard lock(state_->mu);
  return state_->spawned_word;
}

void Attempt::abandon() {
  std::lock_guard lock(state_->mu);
  state_->abandoned = true;
}

AttemptScope::AttemptScope(Attempt& attempt) : previous_(t_attempt) { t_attempt = &attempt; }
AttemptScope::~AttemptScope() { t_attempt = previous_; }

void note(const std::string& message) {
  if (t_attempt) t_attempt->note(message);
}

void set_spawned_word(long long pid) {
  if (t_attempt) t_attempt->set_spawned_word(pid);
}

// ---- conversion steps ----

bool accept(const Converter& converter, const std::string& source, const std::string& output) {
  if (!converter(source, output)) return false;
  if (starts_with_magic(output)) {
    note(kOldFormatNote);
    remove_quietly(output);
    return false;
  }
  // A converter that claims success but leaves nothing usable must not stop the next one.
  if (!non_empty_file(output)) {
    remove_quietly(output);
    return false;
  }
  return true;
}

bool convert(const std::string& source, const std::string& output) {
  std::optional<std::vector<Converter>> chosen;
  {
    std::lock_guard lock(globals().mu);
    chosen = globals().converters;
  }
  const auto converters = chosen ? *chosen : platform_converters();
  for (const auto& converter : converters)
    if (accept(converter, source, output)) return true;
  return false;
}

TimedResult convert_timed(const std::string& source, const std::string& output, milliseconds timeout) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool result = false;
  };
  auto shared = std::make_shared<Shared>();
  Attempt attempt;

  std::thread([shared, attempt, source, output]() mutable {
    AttemptScope scope(attempt);
    bool result = false;
    try {
      result = convert(source, output);
    } catch (const ComError& e) {
      note(com_hint(e.failure()));
    } catch (const std::exception& e) {
      note(com_hint(ComFailure{e.what(), 0, 0}));
    } catch (...) {
      note(com_hint(ComFailure{"unknown failure", 0, 0}));
    }
    std::lock_guard lock(shared->mu);
    shared->done = true;
    shared->result = result;
    shared->cv.notify_all();
  }).detach();

  TimedResult out;
  bool finished;
  bool result;
  {
    std::unique_lock lock(shared->mu);
    finished = shared->cv.wait_for(lock, timeout, [&] { return shared->done; });
    result = shared->result;
  }
  if (!finished) {
    // The worker keeps running until its office program ends, but may no longer speak
    // for this conversion.
    attempt.abandon();
    out.timed_out = true;
    if (auto pid = attempt.spawned_word()) kill_process(*pid);
  }
  out.notes = attempt.notes();
  std::error_code ec;
  out.converted = finished && result && stdfs::exists(u8path(output), ec);
  return out;
}

std::string failure_message(std::vector<std::string> notes, bool timed_out) {
  if (timed_out) {
    std::string t = "The conversion timed out — Word did not finish within " + std::to_string(kTimeoutSeconds) +
                    " seconds.";
    if (std::find(notes.begin(), notes.end(), t) == notes.end()) notes.push_back(t);
  }
  if (notes.empty()) return std::string(kNoConverter) + kSaveAsAdvice;
  auto has = [](const std::string& s, const char* part) { return s.find(part) != std::string::npos; };
  auto pick = [&](auto pred) { return std::find_if(notes.begin(), notes.end(), pred); };
  auto it = pick([&](const std::string& n) { return has(n, "password-protected"); });
  if (it != notes.end()) return *it;
  it = pick([&](const std::string& n) { return has(n, "refused to start") || has(n, "did not respond"); });
  if (it == notes.end()) it = notes.begin();
  return *it + " " + kSaveAsAdvice;
}

Overrides::Overrides(std::vector<Converter> converters, std::optional<milliseconds> timeout) {
  std::lock_guard lock(globals().mu);
  globals().converters = std::move(converters);
  globals().timeout = timeout;
}

Overrides::~Overrides() {
  std::lock_guard lock(globals().mu);
  globals().converters.reset();
  globals().timeout.reset();
}

}  // namespace detail

// ---- public ----

bool is_legacy_doc(const std::string& path) { return starts_with_magic(path); }

std::string ensure_docx(const std::string& path) {
  if (!is_legacy_doc(path)) return path;

  const CacheKey key = cache_key(path);
  {
    std::lock_guard lock(globals().mu);
    auto it = globals().cache.find(key);
    std::error_code ec;
    if (it != globals().cache.end() && stdfs::exists(u8path(it->second), ec)) return it->second;
  }

  const std::string folder = fs::temp_subdir(kCacheFolder);
  const std::string output = u8string(u8path(folder) / (md5_hex(key_text(key)) + ".docx"));
  remove_quietly(output);

  milliseconds limit{kTimeoutSeconds * 1000};
  {
    std::lock_guard lock(globals().mu);
    if (globals().timeout) limit = *globals().timeout;
  }
  TimedResult r = convert_timed(std::get<0>(key), output, limit);
  if (r.converted && non_empty_file(output)) {
    std::lock_guard lock(globals().mu);
    globals().cache[key] = output;
    return output;
  }
  throw DocConvertError(failure_message(std::move(r.notes), r.timed_out));
}

}  // namespace qv::doc_convert
