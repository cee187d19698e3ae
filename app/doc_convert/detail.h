// Inside the legacy conversion: the timed worker, the converters, child processes and the
// translation of office failures into sentences. Exposed for the module's own tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::doc_convert::detail {

// Seconds one legacy conversion may take in all.
inline constexpr int kTimeoutSeconds = 180;
inline constexpr char kOleMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The folder of converted copies inside the process's private folder (fs::private_dir).
inline constexpr char kCacheFolder[] = "doc";
// Handed to Word on open so that a protected file fails at once (error 5408) instead of
// waiting on a password prompt in an invisible Word. Not a secret.
inline constexpr char kDummyPassword[] = "qz_it_fallback_9e4d7c";
inline constexpr char kWordProgId[] = "Word.Application";
inline constexpr int kWordSaveFormat = 16;  // default document format (.docx)
inline constexpr char kWordImage[] = "WINWORD.EXE";

using std::chrono::milliseconds;

// Paths travel as UTF-8 strings; these keep them UTF-8 on every platform.
inline std::filesystem::path u8path(const std::string& s) { return std::filesystem::path(std::u8string(s.begin(), s.end())); }
inline std::string u8string(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}
using Env = std::vector<std::pair<std::string, std::string>>;

// ---- notes and the spawned-Word slot of the conversion running on this thread ----

// The notes and the Word process of one conversion. Shared between the worker and the
// waiting caller; once abandoned (time-out) the worker's further writes are dropped.
class Attempt {
 public:
  // `budget`: how long the whole conversion may take from now.
  explicit Attempt(milliseconds budget = milliseconds::max());
  void note(const std::string& message);
  void set_spawned_word(long long pid);
  void set_program(const std::string& name);
  std::vector<std::string> notes() const;
  std::optional<long long> spawned_word() const;
  // The office program last started for this conversion ("" when none said).
  std::string program() const;
  std::chrono::steady_clock::time_point deadline() const;
  // cancel_conversions() was called since this attempt began.
  bool cancelled() const;
  // No new office program may start: cancelled, out of time or abandoned.
  bool stopped() const;
  void abandon();
  // A child process of this attempt was started (its work folder may need a moment to go).
  void started_child();
  bool had_children() const;
  // Identifies this attempt's child processes.
  const void* tag() const { return state_.get(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Makes `attempt` (a handle; copies share the state) the target of note()/set_spawned_word() on this thread while alive.
class AttemptScope {
 public:
  explicit AttemptScope(Attempt& attempt);
  ~AttemptScope();
  AttemptScope(const AttemptScope&) = delete;
  AttemptScope& operator=(const AttemptScope&) = delete;

 private:
  Attempt* previous_;
};

// Adds a sentence for the user to the current conversion, once; empty text is ignored.
void note(const std::string& message);
// Records a Word process this conversion started, for killing after a time-out.
void set_spawned_word(long long pid);
// Names the office program the conversion now waits for ("LibreOffice", "Word"): the
// time-out sentence names it.
void set_program(const std::string& name);
// True when the conversion on this thread may not start another program.
bool conversion_stopped();
// `timeout`, cut to what is left of the time budget of the conversion on this thread.
milliseconds budget_left(milliseconds timeout);

// A running child process (with everything it started) that a time-out, a cancel or the
// end of our own process must stop; `kill` ends it. Registered while alive.
class ChildGuard {
 public:
  explicit ChildGuard(std::function<void()> kill);
  ~ChildGuard();
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;

 private:
  uint64_t id_;
};
// Ends the children of the attempt `tag` (every child for nullptr); returns how many.
size_t kill_children(const void* tag);

// ---- the conversion steps ----

// Takes the source and output paths; true when it believes it wrote the output. Never throws
// on an expected failure: problems become notes.
using Converter = std::function<bool(const std::string& source, const std::string& output)>;

// The converters of this platform, in the order they are tried.
std::vector<Converter> platform_converters();

// Runs one converter; accepts only an output that exists, is not empty and is not legacy.
bool accept(const Converter& converter, const std::string& source, const std::string& output);
// Tries the converters in order until one is accepted.
bool convert(const std::string& source, const std::string& output);

struct TimedResult {
  bool converted = false;
  bool timed_out = false;
  bool cancelled = false;
  std::vector<std::string> notes;
  std::string program;  // the office program running last, "" when none said
};
// Runs convert() on a detached worker thread and waits at most `timeout`, which bounds
// every program the converters start. On a time-out or a cancel, the office programs of
// this conversion and a Word process it started are killed.
TimedResult convert_timed(const std::string& source, const std::string& output, milliseconds timeout);

// "The conversion timed out — <program> did not finish within 180 seconds."
std::string timeout_sentence(const std::string& program);
// The office program a time-out sentence names when none said which: this platform's first.
std::string default_program();
// The one sentence the user sees after a failed conversion; `program` as in timeout_sentence.
std::string failure_message(std::vector<std::string> notes, bool timed_out,
                            const std::string& program = default_program());

// Test seam: replaces the converter list and the time-out while alive.
class Overrides {
 public:
  Overrides(std::vector<Converter> converters, std::optional<milliseconds> timeout = std::nullopt);
  ~Overrides();
  Overrides(const Overrides&) = delete;
  Overrides& operator=(const Overrides&) = delete;
};

// ---- office failures as sentences ----

// A failed automation call: the HRESULT and, when Word raised its own error, the
// exception's scode (0 when missing). `text` is its printed form.
struct ComFailure {
  std::string text;
  uint32_t hresult = 0;
  uint32_t scode = 0;
};

class ComError : public std::runtime_error {
 public:
  ComError(const std::string& text, uint32_t hresult, uint32_t scode)
      : std::runtime_error(text), hresult_(hresult), scode_(scode) {}
  ComFailure failure() const { return {what(), hresult_, scode_}; }

 private:
  uint32_t hresult_;
  uint32_t scode_;
};

std::string com_hint(const ComFailure& failure);
// Note for a non-zero exit of the PowerShell script; `error_output` is already UTF-8.
std::string powershell_failure_note(int exit_status, std::string_view error_output);
// Note for a failed osascript run, or "" when Word is simply not there.
std::string applescript_failure_note(std::string_view error_output);
// Process ids from `tasklist /FO CSV /NH` output.
std::set<long long> parse_tasklist(std::string_view output);

// ---- child processes ----

struct ProcessResult {
  bool started = false;
  bool timed_out = false;
  int exit_status = -1;
  std::string output;        // captured standard output (bounded)
  std::string error_output;  // captured standard error (bounded)
  std::string failure;       // why it did not start or finish
};

// Runs a program (searched on PATH) with arguments, never through a shell: null input,
// output captured, the environment plus `extra_env`. At the time-out (cut to the budget of
// the conversion on this thread), on cancel_conversions() and when our process ends, the
// child and everything it started are killed. Inside a stopped conversion nothing starts.
ProcessResult run_process(const std::vector<std::string>& args, milliseconds timeout, const Env& extra_env = {});
// True when the child ran and exited with status 0.
bool run(const std::vector<std::string>& args, milliseconds timeout = milliseconds(120'000),
         const Env& extra_env = {});

// Running Word processes (Windows only; empty elsewhere and on any failure).
std::set<long long> winword_pids();
// Ends a process by force; failures ignored.
void kill_process(long long pid);

// ---- converters ----

// LibreOffice headless, trying each program in turn.
bool soffice_with(const std::vector<std::string>& programs, const std::string& source, const std::string& output);
bool soffice(const std::string& source, const std::string& output);

#ifdef _WIN32
bool word_com(const std::string& source, const std::string& output);
bool word_powershell(const std::string& source, const std::string& output);
bool word_windows(const std::string& source, const std::string& output);
#endif
#ifdef __APPLE__
bool word_mac(const std::string& source, const std::string& output);
bool textutil_mac(const std::string& source, const std::string& output);
#endif

// The PowerShell command text; the paths come from QV_SRC and QV_OUT.
std::string powershell_command();
// A file URL for a local path (used for LibreOffice's profile folder).
std::string file_url(const std::string& path);

}  // namespace qv::doc_convert::detail
