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

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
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
  // Running children: how to end each, and the attempt it belongs to.
  std::map<uint64_t, std::pair<std::function<void()>, const void*>> children;
  uint64_t next_child = 1;
  long long children_hooked_pid = 0;  // the process whose end stops them (a forked child hooks anew)
};

// Raised by cancel_conversions(); an attempt is cancelled when it changed since it began.
std::atomic<uint64_t> g_cancel_generation{0};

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
  std::string program;
  bool abandoned = false;
  bool had_children = false;
  std::chrono::steady_clock::time_point deadline;
  uint64_t cancel_generation = 0;
};

Attempt::Attempt(milliseconds budget) : state_(std::make_shared<State>()) {
  const auto now = std::chrono::steady_clock::now();
  state_->deadline = budget >= std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::time_point::max() - now)
                         ? std::chrono::steady_clock::time_point::max()
                         : now + budget;
  state_->cancel_generation = g_cancel_generation.load();
}

void Attempt::set_program(const std::string& name) {
  std::lock_guard lock(state_->mu);
  if (!state_->abandoned) state_->program = name;
}

std::string Attempt::program() const {
  std::lock_guard lock(state_->mu);
  return state_->program;
}

std::chrono::steady_clock::time_point Attempt::deadline() const { return state_->deadline; }

void Attempt::started_child() {
  std::lock_guard lock(state_->mu);
  state_->had_children = true;
}

bool Attempt::had_children() const {
  std::lock_guard lock(state_->mu);
  return state_->had_children;
}

bool Attempt::cancelled() const { return g_cancel_generation.load() != state_->cancel_generation; }

bool Attempt::stopped() const {
  {
    std::lock_guard lock(state_->mu);
    if (state_->abandoned) return true;
  }
  return cancelled() || std::chrono::steady_clock::now() >= state_->deadline;
}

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

void set_program(const std::string& name) {
  if (t_attempt) t_attempt->set_program(name);
}

bool conversion_stopped() { return t_attempt && t_attempt->stopped(); }

milliseconds budget_left(milliseconds timeout) {
  if (!t_attempt) return timeout;
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = t_attempt->deadline();
  if (now >= deadline) return milliseconds(0);
  if (deadline == std::chrono::steady_clock::time_point::max()) return timeout;
  return std::min(timeout, std::chrono::duration_cast<milliseconds>(deadline - now));
}

// ---- children ----

namespace {
void kill_every_child() { kill_children(nullptr); }
}  // namespace

ChildGuard::ChildGuard(std::function<void()> kill) {
  bool hook = false;
  {
    std::lock_guard lock(globals().mu);
    id_ = globals().next_child++;
    globals().children.emplace(id_, std::make_pair(std::move(kill), t_attempt ? t_attempt->tag() : nullptr));
    hook = globals().children_hooked_pid != fs::own_pid();
    globals().children_hooked_pid = fs::own_pid();
  }
  if (t_attempt) t_attempt->started_child();
  // Our own end (exit, SIGTERM, Ctrl-C) must not leave an office program running.
  if (hook) fs::at_termination(kill_every_child);
}

ChildGuard::~ChildGuard() {
  std::lock_guard lock(globals().mu);
  globals().children.erase(id_);
}

size_t kill_children(const void* tag) {
  std::vector<std::function<void()>> kills;
  {
    std::lock_guard lock(globals().mu);
    for (const auto& [id, child] : globals().children)
      if (!tag || child.second == tag) kills.push_back(child.first);
  }
  for (auto& k : kills) k();
  return kills.size();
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
  Attempt attempt(timeout);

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
  const auto deadline = attempt.deadline();
  {
    // Woken by the worker; a cancel is seen within a tenth of a second.
    std::unique_lock lock(shared->mu);
    while (!shared->done && !attempt.cancelled()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) break;
      shared->cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, milliseconds(100)));
    }
    finished = shared->done;
    result = shared->result;
  }
  if (!finished) {
    out.cancelled = attempt.cancelled();
    out.timed_out = !out.cancelled;
    out.program = attempt.program();
    out.notes = attempt.notes();
    // Stop this conversion's office programs now; once they are gone the worker removes its
    // work folders, which it is given a moment for. A worker stuck elsewhere is abandoned.
    kill_children(attempt.tag());
    if (auto pid = attempt.spawned_word()) kill_process(*pid);
    attempt.abandon();
    if (attempt.had_children()) {
      std::unique_lock lock(shared->mu);
      shared->cv.wait_for(lock, std::chrono::seconds(3), [&] { return shared->done; });
    }
    return out;
  }
  out.notes = attempt.notes();
  out.program = attempt.program();
  std::error_code ec;
  out.converted = result && stdfs::exists(u8path(output), ec);
  // Its programs were stopped (cancel, deadline), so the worker came back just after.
  out.cancelled = !out.converted && attempt.cancelled();
  out.timed_out = !out.converted && !out.cancelled && std::chrono::steady_clock::now() >= deadline;
  return out;
}

std::string timeout_sentence(const std::string& program) {
  return "The conversion timed out — " + program + " did not finish within " + std::to_string(kTimeoutSeconds) +
         " seconds.";
}

std::string default_program() {
#if defined(_WIN32) || defined(__APPLE__)
  return "Word";
#else
  return "LibreOffice";
#endif
}

std::string failure_message(std::vector<std::string> notes, bool timed_out, const std::string& program) {
  if (timed_out) {
    // A converter may have said so already, naming its program.
    auto said = [](const std::string& n) { return n.rfind("The conversion timed out", 0) == 0; };
    if (std::find_if(notes.begin(), notes.end(), said) == notes.end())
      notes.push_back(timeout_sentence(program.empty() ? default_program() : program));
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

  std::string folder;
  try {
    folder = fs::private_dir(kCacheFolder);
  } catch (const fs::FsError& e) {
    std::fprintf(stderr, "quorvane: legacy conversion: %s\n", e.what());
    throw DocConvertError(std::string(kNoConverter) + kSaveAsAdvice);
  }
  // Each run converts into a name of its own; only a complete copy takes the cache name,
  // by one rename, so two conversions of the same file never see each other's half.
  const std::string digest = md5_hex(key_text(key));
  const std::string published = u8string(u8path(folder) / (digest + ".docx"));
  std::string output;
  {
    std::random_device rd;
    char run[24];
    std::snprintf(run, sizeof run, ".run-%08x%08x", rd(), rd());
    output = u8string(u8path(folder) / (digest + run + ".docx"));
  }

  milliseconds limit{kTimeoutSeconds * 1000};
  {
    std::lock_guard lock(globals().mu);
    if (globals().timeout) limit = *globals().timeout;
  }
  TimedResult r = convert_timed(std::get<0>(key), output, limit);
  if (r.converted && non_empty_file(output)) {
    std::error_code ec;
    stdfs::permissions(u8path(output), stdfs::perms::owner_read | stdfs::perms::owner_write, ec);
    // The first whole copy keeps the name: a conversion reading the published copy (its
    // pictures are read again when its output is written) never sees it replaced.
    std::string result = published;
    if (!fs::move_if_absent(output, published)) {
      if (stdfs::exists(u8path(published), ec)) remove_quietly(output);
      else result = output;
    }
    std::lock_guard lock(globals().mu);
    globals().cache[key] = result;
    return result;
  }
  remove_quietly(output);
  if (r.cancelled) throw ConversionCancelled();
  throw DocConvertError(failure_message(std::move(r.notes), r.timed_out, r.program));
}

void cancel_conversions() {
  ++g_cancel_generation;
  kill_children(nullptr);
}

}  // namespace qv::doc_convert
