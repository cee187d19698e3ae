// The host operations that the page (and the command line) call. UI-agnostic: the
// native dialogs come from the front end through `Dialogs`; every result is a JSON record.
#pragma once

#include "convert/driver.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::api {

using json = nlohmann::ordered_json;

// The project's version, from the build (CMake's project version).
inline constexpr const char* APP_VERSION = QV_VERSION;

// One dialog filter: its display text ("Word documents (*.docx;*.doc)") and its patterns.
struct FileFilter {
  std::string label;
  std::vector<std::string> patterns;
};

// Native file dialogs, supplied by the front end. Both return the chosen paths (empty
// when the user cancels) and throw std::exception when the dialog cannot be shown.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::vector<std::string> open_file(const std::vector<FileFilter>& filters) = 0;
  // The same with several files allowed; a front end without it offers one.
  virtual std::vector<std::string> open_files(const std::vector<FileFilter>& filters) { return open_file(filters); }
  // `folder` may be empty (no preselected folder).
  virtual std::vector<std::string> save_file(const std::string& folder, const std::string& name,
                                             const std::vector<FileFilter>& filters) = 0;
  // The folder the next open dialog starts in (the last one used); a hint.
  virtual void set_start_folder(const std::string& /*folder*/) {}
};

extern const std::vector<FileFilter> OPEN_FILTERS;
extern const std::vector<FileFilter> SAVE_FILTERS;

// The conversion the bridge runs; the driver unless a test substitutes it.
using Converter = std::function<convert::ReportRecord(const std::string&, const std::string&, const std::string&,
                                                      const convert::LawyerDialog&, const convert::LawyerDialog&)>;

// The sentence shown when the output cannot be written for lack of permission.
std::string permission_message(bool macos);

// The path exists (a broken link counts as absent).
bool exists(const std::string& path);
// "<folder>/<base><ext>", or with " (2)", " (3)"… when that name is taken.
std::string unique_path(const std::string& folder, const std::string& base, const std::string& ext);

// The tier the lawyer dialog starts a person with, from what the source says of them.
std::string suggested_tier(const model::Person& p);

// The folder that receives dropped files, under the system's temporary folder.
std::string drop_root();

class Api {
 public:
  Api();
  explicit Api(Converter converter);

  // The front end's dialogs; may stay unset (then the pickers report an error).
  void set_window(Dialogs* dialogs) { window_ = dialogs; }

  json bootstrap() const;
  json pick_file(const std::string& which);
  json accept_dropped(const std::string& which, const std::string& name, const std::string& b64);
  json detect(const std::string& path);
  // With a readable source, the name comes from its firm and practice area.
  std::string suggest_output(const std::string& target, const std::string& source = "");
  // Throws when the dialog cannot be shown.
  json pick_output(const std::string& initial);
  json prepare(const std::string& source, const std::string& target);
  json convert(const std::string& source, const std::string& target, const std::string& output,
               const std::optional<std::vector<std::string>>& tiers,
               const std::optional<std::vector<std::string>>& ranked);
  // The same with the lawyer questions answered by callbacks (a batch answers by name).
  // Safe to call from several threads at once.
  json convert_with(const std::string& source, const std::string& target, const std::string& output,
                    const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked);
  bool open_folder(const std::string& path);
  // Opens an output this process wrote with the system's program for it; false for any other path.
  bool open_output(const std::string& path);

  // The window's batch: the page drives it one form at a time, so it can ask each form's
  // lawyer questions. {"folder", "files": [{"source", "output"} or {"source", "skipped"}]}.
  json batch_plan(const std::string& target, const std::vector<std::string>& sources);
  // One planned form; its report file is written beside the output. `defaults_used`: the
  // lawyer answers are the suggested ones, not the user's.
  json batch_convert(const std::string& source, const std::string& target, const std::string& output,
                     const std::optional<std::vector<std::string>>& tiers,
                     const std::optional<std::vector<std::string>>& ranked, bool defaults_used);
  // "Batch report <date>.txt" in `folder` from the page's records: {"batch_report": path} or {"error"}.
  json batch_report(const std::string& target, const std::string& folder, const json& results, const json& skipped);
  // "<output name> - report.txt" beside a result's output: {"report": path} or {"error"}.
  json save_report(const json& result, const std::string& source, const std::string& target);

  // Checks the page makes before it asks the user anything.
  // The output as it will be written ({"output", "exists", "confirmed"}) or {"error"}:
  // extension added, a bare name put beside the target, the folder tested for writing.
  json check_output(const std::string& source, const std::string& target, const std::string& output);
  // What the two picked files are to each other: {"same", "source_empty", "target_used",
  // "swap", "refusal"}; legacy files are left to prepare (null answers).
  json check_pair(const std::string& source, const std::string& target);
  // A file dropped onto the window whose path the toolkit gave: its label record.
  json accept_path(const std::string& which, const std::string& path);
  // Stops the prepare or convert under way (its office programs end); that call then
  // answers {"cancelled": true}. Safe from any thread.
  void cancel();

  // Runs the named operation with the page's argument list. Throws std::invalid_argument
  // for an unknown name or malformed arguments.
  json call(const std::string& method, const json& args);

  std::set<std::string> produced() const {
    std::lock_guard lock(produced_mu_);
    return produced_;
  }

 private:
  json file_label(const std::string& path, const std::string& name);
  std::string safe_output(const std::string& output) const;
  std::string output_folder(const std::string& target) const;
  std::string resolve_output(const std::string& target, const std::string& output) const;
  void remember_folder(const std::string& file);

  Dialogs* window_ = nullptr;
  Converter converter_;
  // Absolute paths of every output this process wrote; only grows.
  std::set<std::string> produced_;
  mutable std::mutex produced_mu_;
  // The last path the save dialog returned: replacing it was confirmed there.
  std::string confirmed_output_;
  std::atomic<bool> cancel_requested_{false};
  std::string last_folder_;
};

// The prepare record for two different formats once the source is read: which lawyer
// dialog the page must show, if any.
json dialog_record(const std::string& source_format, const std::string& target_format, const model::Model& source,
                   const json& target_used);

// What the source says of each lawyer, for the lawyer dialogs: partner, ranked, the
// role note and the category those suggest ("leading", "next_gen" or "rising").
json lawyer_facts(const model::Model& source);

// The file name a result gets from the source's firm and practice area, e.g.
// "Harrowgate Lisle - Banking and finance - Legal 500 2026"; "" when the source names neither.
std::string name_from_source(const model::Model& source, const std::string& target_format, int year);

// `fmt` and `label` of a file on disk, sniffing legacy Word files; never throws.
json file_format(const std::string& path);

// A source as a batch plans it, from one read of its main part: {"fmt", "label", "name"},
// where "name" is what name_from_source gives for `target_format` ("" when it gives none).
json plan_facts(const std::string& path, const std::string& target_format);

// Reads a form as a source is read: {"format", "variant", "model"}, or {"error"}.
json read_form(const std::string& path);

}  // namespace qv::api
