/*
 * Converts many source forms into one target form, either as a whole run on several threads or one
 * form per call from the page. Planning comes first: folders are expanded to files, and a file
 * gets either a skip reason or an output name that no other planned file has. A conversion goes
 * through Api::convert_with and ends as a JSON record; the records are then counted and summed up
 * in a text report. In the whole run a CSV file, looked up by folded name, answers the lawyer
 * questions, while the page sends its answers as lists.
 */
#include "api/batch.h"

#include "api/report_file.h"
#include "convert/detect.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace qv::api {

namespace stdfs = std::filesystem;

namespace {

// The lookup key for names and answers: "  Anna   LISLE " becomes "anna lisle". Storing and
// finding must both go through it, or entries stop matching.
std::string fold(std::string_view name) { return text::lower(text::collapse_ws(text::trim(name))); }

// One CSV record per line; quoted fields may hold commas, doubled quotes and line breaks.
std::vector<std::vector<std::string>> parse_csv(std::string_view in, std::vector<size_t>& lines) {
  // `lines` gets one entry per returned row, the line that row starts on, so error messages can
  // point into the file even after blank lines or multi-line fields.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // `any` records that the current row has content even if its field is empty, as after a comma or
  // an opening quote. Without it "Anna," at the end of the file would look the same as a blank
  // line.
  bool quoted = false, any = false;
  size_t line = 1, row_line = 1;
  auto end_row = [&] {
    row.push_back(std::move(field));
    field.clear();
    rows.push_back(std::move(row));
    row.clear();
    lines.push_back(row_line);
    any = false;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (quoted) {
      // A doubled quote has to be tested before a single one, which would end the quoting: "a
      // ""b""" in quotes reads as a "b".
      if (c == '"' && i + 1 < in.size() && in[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        // Line breaks inside quotes stay in the field but still count, so later rows keep their
        // true line numbers.
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      // CR LF is one break; skipping the LF here keeps it from counting as a second line.
      if (c == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
      // A blank line gives no row, so callers never see an empty one for it.
      if (any || !field.empty()) end_row();
      row_line = ++line;
    } else {
      field += c;
      any = true;
    }
  }
  // Names the line where the unfinished row began, which is nearer the stray quote than the end of
  // the file.
  if (quoted) throw AnswersError("the answers file ends inside a quoted field (line " + std::to_string(row_line) + ")");
  // The last row may lack a closing line break.
  if (any || !field.empty()) end_row();
  return rows;
}

// The code for an answer written as a code or as the window's label; nullopt if neither.
std::optional<std::string> answer_code(const std::string& raw) {
  // The keys must be in folded form, since the input is folded before the lookup. The empty answer
  // is a valid code of its own, distinct from nullopt for an unknown word.
  static const std::map<std::string, std::string> codes = {
      {"leading", "leading"},   {"leading partner", "leading"},          {"next_gen", "next_gen"},
      {"next-gen", "next_gen"}, {"next-generation partner", "next_gen"}, {"rising", "rising"},
      {"leading associate", "rising"}, {"y", "Y"},  {"yes", "Y"}, {"ranked", "Y"},
      {"n", "N"},               {"no", "N"},                             {"", ""},
      {"not set", ""},
  };
  auto it = codes.find(fold(raw));
  if (it == codes.end()) return std::nullopt;
  return it->second;
}

// Divides the codes between the two lawyer questions: these three answer the tier question; "Y",
// "N" and "" answer the ranked one.
bool is_tier(const std::string& code) { return code == "leading" || code == "next_gen" || code == "rising"; }

std::string lower_ext(const stdfs::path& p) { return text::lower(fs::to_utf8(p.extension())); }

// Filters only what is found inside folders; a file named directly is kept whatever its extension
// and judged in skip_reason. The extension is lowered first, so ".DOCX" passes too.
bool batch_extension(const stdfs::path& p) {
  std::string e = lower_ext(p);
  return e == ".docx" || e == ".doc" || e == ".xlsx";
}

// Asks the file system, so two spellings or links that lead to one file compare equal. An error,
// such as a missing file, counts as different.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  bool eq = stdfs::equivalent(fs::to_path(a), fs::to_path(b), ec);
  return !ec && eq;
}

// The sources as files, folders expanded in name order, each file once.
std::vector<std::string> expand(const std::vector<std::string>& sources) {
  std::vector<std::string> files;
  for (const auto& given : sources) {
    const std::string s = fs::absolute_normal(given);
    std::error_code ec;
    if (stdfs::is_directory(fs::to_path(s), ec)) {
      std::vector<std::string> inside;
      for (const auto& entry : stdfs::directory_iterator(fs::to_path(s), ec)) {
        std::error_code fec;
        if (entry.is_regular_file(fec) && batch_extension(entry.path())) inside.push_back(fs::to_utf8(entry.path()));
      }
      // Directory order is unspecified; sorting makes the list, and with it the numbering of equal
      // output names, repeatable.
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else {
      files.push_back(s);
    }
  }
  std::vector<std::string> unique;
  // The first mention keeps its place. The text comparison also catches repeats of a path that
  // does not exist, for which same_file answers false.
  for (const auto& f : files) {
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const std::string& u) {
      return fs::absolute_normal(u) == fs::absolute_normal(f) || same_file(u, f);
    });
    if (!seen) unique.push_back(f);
  }
  return unique;
}

// Why a file is not converted, or "" when it is a form that goes into the target.
std::string skip_reason(const std::string& file, const json& facts, const std::string& target, bool target_is_sheet) {
  // The first matching reason wins, so the order matters: a missing file arrives with a null "fmt"
  // and would otherwise be reported as not being a form. `facts` must hold "fmt", because indexing
  // a const json does not add a missing key.
  std::error_code ec;
  if (!stdfs::exists(fs::to_path(file), ec)) return "not found";
  if (same_file(file, target)) return "it is the target";
  std::string base = fs::to_utf8(fs::to_path(file).filename());
  // Word's lock files carry the document's own extension, so expanding a folder picks them up.
  if (text::starts_with(base, "~$")) return "a Word lock file, not a form";
  if (facts["fmt"].is_null()) return "not a Chambers or Legal 500 form or referee sheet";
  bool sheet = xlsx_io::is_xlsx(file);
  if (sheet != target_is_sheet)
    return sheet ? "a referee sheet does not go into a Word form" : "a Word form does not go into a referee sheet";
  return "";
}

// The next free name in `folder` for a suggested one ("… (2)" stripped), never one
// already handed out in this batch.
std::string free_name(const std::string& suggested_path, const std::string& target, const std::string& folder,
                      std::set<std::string>& reserved) {
  stdfs::path suggested = fs::to_path(suggested_path);
  std::string base = fs::to_utf8(suggested.stem()), ext = fs::to_utf8(suggested.extension());
  static const text::Regex numbered(R"( \(\d+\)$)");
  // Counting restarts from the bare name: "Form (2)" becomes "Form" and is tried as "Form.docx",
  // then "Form (2).docx". Left in place, the suffix could grow to "Form (2) (2).docx".
  if (auto m = numbered.search(base)) base = base.substr(0, m.start());
  if (base.empty()) base = fs::to_utf8(fs::to_path(target).stem()) + " - CONVERTED";
  if (ext.empty()) ext = ".docx";
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? base + ext : base + " (" + std::to_string(n) + ")" + ext;
    std::string path = fs::to_utf8(fs::to_path(folder) / fs::to_path(name));
    // Planned files are not on disk yet, so exists() alone would give two sources the same name;
    // the insert into `reserved` fails for a name already handed out. A name taken on disk is
    // never reserved.
    if (!exists(path) && reserved.insert(fs::absolute_normal(path)).second) return path;
  }
}

// Runs fn(0) … fn(n - 1) on up to `jobs` threads; fn(i) returns false to start no further item.
void parallel_for(size_t n, unsigned jobs, const std::function<bool(size_t)>& fn) {
  // The shared counter gives each index to one thread only. Values past n are harmless, as they
  // just end the loop. `fn` must not let an exception escape: on a pool thread that would end the
  // process.
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (;;) {
      size_t i = next.fetch_add(1);
      if (i >= n) return;
      if (!fn(i)) {
        // Moves the counter to the end so that no thread gets a further item; items already
        // running still finish.
        next.store(n);
        return;
      }
    }
  };
  // The calling thread works too, so the pool is one smaller: 8 jobs for 3 items make 3 threads, 2
  // of them in the pool. Zero jobs still gives one.
  unsigned threads = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(n, 1))));
  std::vector<std::thread> pool;
  for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
  work();
  // Callers pass lambdas that refer to their locals, so no thread may outlive this call.
  for (auto& t : pool) t.join();
}

// Answers a lawyer question from the file; persons without an answer get the window's
// starting value and are listed in `unanswered`.
convert::LawyerDialog dialog(const LawyerAnswers& answers, bool tiers, std::vector<std::string>& unanswered) {
  // The callback keeps references, so `answers` and `unanswered` must outlive the conversion that
  // calls it. It returns one answer per person, in the order given.
  return [&answers, tiers, &unanswered](const std::vector<const model::Person*>& persons) {
    std::vector<std::string> out;
    for (const model::Person* p : persons) {
      auto a = answers.find(p->name);
      // An answer counts only for its own kind of question: "Y" is no answer to the tier question.
      // An empty answer is accepted as ranked left unset, but for tiers it sends the person to the
      // suggested tier and into `unanswered`.
      if (a && is_tier(*a) == tiers) {
        out.push_back(*a);
      } else {
        out.push_back(tiers ? suggested_tier(*p) : std::string());
        unanswered.push_back(p->name.empty() ? "(no name)" : p->name);
      }
    }
    return std::optional<std::vector<std::string>>(std::move(out));
  };
}

// Expects `out` to hold "converted", "failed", "skipped", "results" and "skipped_files"; both
// run_batch and Api::batch_report fill them before the report is written.
std::string batch_summary(const json& out, const std::string& target, const std::string& date) {
  std::string text = "Quorvane batch report\nDate: " + date + "\nTarget: " + target + "\n";
  text += "Converted: " + std::to_string(out["converted"].get<int>()) +
          ", failed: " + std::to_string(out["failed"].get<int>()) +
          ", skipped: " + std::to_string(out["skipped"].get<int>()) + "\n\n";
  for (const auto& r : out["results"]) {
    text += r.value("source", "") + "\n";
    if (r.contains("error")) {
      text += "  failed: " + r.value("error", "") + "\n";
      continue;
    }
    text += "  → " + r.value("output", "") + "\n";
    size_t lines = r.contains("warnings") ? r["warnings"].size() : 0;
    text += "  " + std::to_string(lines) + (lines == 1 ? " line" : " lines") + " to review\n";
    // contains() is false for anything but an object, so a null "verification" simply gives no
    // line.
    if (auto v = r.find("verification"); v != r.end() && v->contains("missing") && !(*v)["missing"].empty())
      text += "  " + std::to_string((*v)["missing"].size()) + " answers did not arrive\n";
  }
  for (const auto& s : out["skipped_files"])
    text += s.value("source", "") + "\n  skipped: " + s.value("reason", "") + "\n";
  return text;
}

}  // namespace

// nullopt means the file does not mention the person; an empty string means the person is listed
// with no answer set.
std::optional<std::string> LawyerAnswers::find(const std::string& name) const {
  auto it = by_name.find(fold(name));
  if (it == by_name.end()) return std::nullopt;
  return it->second;
}

// Any bad row rejects the whole file with its line number. A row `"Lisle, Anna",rising` is stored
// under "lisle, anna" and also under "anna lisle", so either spelling in a form finds it.
LawyerAnswers parse_answers_csv(const std::string& text_in) {
  std::string_view in = text_in;
  if (text::starts_with(in, "\xEF\xBB\xBF")) in.remove_prefix(3);  // spreadsheet programs write a BOM
  std::vector<size_t> lines;
  auto rows = parse_csv(in, lines);
  LawyerAnswers out;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& row = rows[i];
    while (row.size() > 2 && text::trim(row.back()).empty()) row.pop_back();
    std::string where = "line " + std::to_string(lines[i]);
    if (row.size() == 1 && text::trim(row[0]).empty()) continue;
    // Trailing empty cells were dropped above, so "Anna Lisle,rising,," passes as two columns. The
    // heading row is checked here as well, before it is recognised.
    if (row.size() != 2) throw AnswersError("the answers file needs two columns, person and answer (" + where + ")");
    std::string person = fold(row[0]);
    if (i == 0 && (person == "person" || person == "name" || person == "lawyer")) continue;
    if (person.empty()) throw AnswersError("the answers file has a row without a person (" + where + ")");
    auto code = answer_code(row[1]);
    if (!code)
      throw AnswersError("the answers file has an unknown answer \"" + text::trim(row[1]) + "\" (" + where +
                         "); use leading, next_gen, rising, Y, N or leave it empty");
    // Names are compared folded, so "Anna Lisle" and "ANNA  LISLE" count as the same person.
    if (!out.by_name.emplace(person, *code).second)
      throw AnswersError("the answers file names " + text::trim(row[0]) + " twice (" + where + ")");
    // "Surname, First names" as lists exported from HR systems write them.
    if (auto comma = person.find(','); comma != std::string::npos && person.find(',', comma + 1) == std::string::npos)
      out.by_name.emplace(fold(person.substr(comma + 1) + " " + person.substr(0, comma)), *code);
  }
  return out;
}

LawyerAnswers read_answers_file(const std::string& path) {
  std::string bytes;
  try {
    // The size argument is 16 MiB (16 × 1,048,576 bytes).
    bytes = fs::read_file(path, size_t(16) << 20);
  } catch (const std::exception& e) {
    throw AnswersError("cannot read the answers file " + path + ": " + e.what());
  }
  // Parsed outside the try block, so that a bad row keeps its own message instead of being
  // reported as an unreadable file.
  return parse_answers_csv(bytes);
}

std::vector<BatchItem> plan_batch(Api& api, const std::string& target_in, const std::vector<std::string>& sources,
                                  const std::string& folder, unsigned jobs) {
  const std::string target = fs::absolute_normal(target_in);
  const bool target_is_sheet = xlsx_io::is_xlsx(target);
  const std::vector<std::string> files = expand(sources);
  // The result's name when a source names neither firm nor practice area, and the extension.
  const std::string fallback = fs::to_utf8(fs::to_path(api.suggest_output(target)).filename());
  const std::string ext = fs::to_utf8(fs::to_path(fallback).extension());
  const std::string target_format = convert::detect_format_path(target).value_or("");
  // Reading each source is most of the planning: done side by side, the names then
  // handed out in order so the same sources always get the same names.
  std::vector<std::string> reasons(files.size()), names(files.size());
  // Each call writes only the slots of its own index, so the vectors need no lock as long as they
  // are not resized here.
  parallel_for(files.size(), jobs, [&](size_t i) {
    std::error_code ec;
    // plan_facts is called only for a file that exists; a missing one gets the null "fmt" that
    // skip_reason expects.
    json facts = stdfs::exists(fs::to_path(files[i]), ec) ? plan_facts(files[i], target_format) : json{{"fmt", nullptr}};
    reasons[i] = skip_reason(files[i], facts, target, target_is_sheet);
    std::string name = facts.value("name", "");
    names[i] = name.empty() ? fallback : name + ext;
    return true;
  });
  // One item per file, in list order, with either an output or a skip reason. This loop stays on
  // one thread because `reserved` is not locked and the order decides who gets the unnumbered
  // name.
  std::vector<BatchItem> plan;
  std::set<std::string> reserved;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!reasons[i].empty())
      plan.push_back({files[i], "", reasons[i]});
    else
      plan.push_back({files[i], free_name(names[i], target, folder, reserved), ""});
  }
  return plan;
}

std::string batch_output_folder(const std::string& target) {
  return fs::to_utf8(fs::to_path(fs::absolute_normal(target)).parent_path());
}

json convert_batch_file(Api& api, const std::string& source, const std::string& target, const std::string& planned,
                        const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked, bool report_file,
                        const std::function<void(json&)>& annotate) {
  std::string output = planned;
  // Planned before a window's dialogs: the name may have been taken since.
  if (exists(output)) {
    std::set<std::string> reserved;
    // Keeps the planned folder and builds the name afresh from the source. The set starts empty,
    // so only files on disk rule a name out here.
    output = free_name(api.suggest_output(target, source), target, fs::to_utf8(fs::to_path(output).parent_path()),
                       reserved);
  }
  json r = api.convert_with(source, target, output, tiers, ranked);
  if (r.contains("ok")) {
    // Runs before the report is saved, so that the warnings it adds are in the record the report
    // is made from.
    if (annotate) annotate(r);
    if (report_file) {
      try {
        r["report"] = save_report(r, source, target);
      } catch (const std::exception& e) {
        // A failed report becomes a warning: the converted output exists, and the record keeps its
        // "ok".
        r["warnings"].push_back(std::string("The report file could not be written: ") + e.what());
      }
    }
  }
  json rec = json{{"source", source}};
  for (auto it = r.begin(); it != r.end(); ++it) rec[it.key()] = it.value();
  // A failed or cancelled conversion carries no "ok"; setting it to false gives the counting code
  // one field to read.
  if (!rec.contains("ok")) rec["ok"] = false;
  return rec;
}

std::string write_batch_report(const json& out, const std::string& target, const std::string& folder) {
  std::string date = today();
  // A second batch with the same date in the same folder gets " (2)" in its report's name instead
  // of replacing the first.
  std::string path = unique_path(folder, "Batch report " + date, ".txt");
  fs::atomic_write(path, batch_summary(out, target, date));
  return path;
}

// Files skipped in planning, files converted and files never started all end up in the result, so
// "converted", "failed" and "skipped" add up to the number of files planned.
json run_batch(Api& api, const BatchOptions& options) {
  BatchOptions o = options;
  o.target = fs::absolute_normal(o.target);
  std::string folder = o.output_dir.empty() ? batch_output_folder(o.target) : o.output_dir;

  json skipped = json::array();
  std::vector<BatchItem> plan;
  for (auto& item : plan_batch(api, o.target, o.sources, folder, o.jobs)) {
    if (!item.skipped.empty())
      skipped.push_back(json{{"source", item.source}, {"reason", item.skipped}});
    else
      plan.push_back(std::move(item));
  }

  std::vector<json> results(plan.size());
  std::vector<char> started(plan.size(), 0);  // not vector<bool>: threads write neighbours
  std::mutex report_mu;
  size_t finished = 0;
  parallel_for(plan.size(), o.jobs, [&](size_t i) {
    // Cancelling is looked at before an item starts; returning false also stops the other threads
    // from taking new ones.
    if (o.cancelled && o.cancelled()) return false;
    started[i] = 1;
    const BatchItem& p = plan[i];
    std::vector<std::string> no_tier, no_rank;
    // Handed over as `annotate`, because the two lists are filled only while the conversion runs
    // its lawyer callbacks.
    auto note_unanswered = [&](json& r) {
      if (!no_tier.empty())
        r["warnings"].push_back("No answer in the answers file for " + text::join(no_tier, ", ") +
                                ": each was placed where the window starts them, from what the source says "
                                "of their role.");
      if (!no_rank.empty())
        r["warnings"].push_back("No answer in the answers file for " + text::join(no_rank, ", ") +
                                ": ranked left unset.");
    };
    json rec = convert_batch_file(api, p.source, o.target, p.output, dialog(o.answers, true, no_tier),
                                  dialog(o.answers, false, no_rank), o.report_files, note_unanswered);
    // Taken after the conversion, so forms still convert side by side. It guards `finished` and
    // keeps the progress calls one at a time, with the count rising: "[3/10] a.docx … done".
    std::lock_guard lock(report_mu);
    results[i] = std::move(rec);
    ++finished;
    if (o.progress) {
      const json& done = results[i];
      std::string status = done.contains("error")       ? "failed: " + done.value("error", "")
                           : done.contains("cancelled") ? std::string("cancelled")
                                                        : std::string("done");
      o.progress("[" + std::to_string(finished) + "/" + std::to_string(plan.size()) + "] " +
                 fs::to_utf8(fs::to_path(p.source).filename()) + " … " + status);
    }
    return true;
  });

  json out;
  out["results"] = json::array();
  int converted = 0, failed = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    // If 4 of 10 forms had started when the run was cancelled, those 4 go to "results" and the
    // other 6 are listed as skipped.
    if (!started[i]) {
      skipped.push_back(json{{"source", plan[i].source}, {"reason", "cancelled before it started"}});
      continue;
    }
    (results[i].value("ok", false) ? converted : failed)++;
    out["results"].push_back(std::move(results[i]));
  }
  out["skipped_files"] = skipped;
  out["converted"] = converted;
  out["failed"] = failed;
  out["skipped"] = static_cast<int>(skipped.size());
  // Set first so that the key is present, as null, when writing the report fails.
  out["batch_report"] = nullptr;
  try {
    out["batch_report"] = write_batch_report(out, o.target, folder);
  } catch (const std::exception&) {
    // The batch's results stand without their summary file; the JSON says it is missing.
  }
  return out;
}

// ---- the window's batch, one form per call ----

json Api::batch_plan(const std::string& target, const std::vector<std::string>& sources) {
  // Errors come back as a record, since the page shows "error" rather than catching exceptions.
  try {
    // The single conversion's folder: beside the target, unless that takes no files.
    std::string folder = fs::absolute_normal(output_folder(fs::absolute_normal(target)));
    json files = json::array();
    // hardware_concurrency() may return 0 when the number is unknown, hence the minimum of one.
    for (const auto& item : plan_batch(*this, target, sources, folder, std::max(1u, std::thread::hardware_concurrency()))) {
      if (item.skipped.empty())
        files.push_back(json{{"source", item.source}, {"output", item.output}});
      else
        files.push_back(json{{"source", item.source}, {"skipped", item.skipped}});
    }
    return json{{"folder", folder}, {"files", files}};
  } catch (const std::exception& e) {
    return json{{"error", std::string("Could not plan the batch: ") + e.what()}};
  }
}

json Api::batch_convert(const std::string& source, const std::string& target, const std::string& output,
                        const std::optional<std::vector<std::string>>& tiers,
                        const std::optional<std::vector<std::string>>& ranked, bool defaults_used) {
  // Without a list the callback stays empty, and `noting` passes it on empty, so the converter can
  // still tell that no answers were given. With a list, the same answers are returned whoever is
  // asked about, so their order must match the order of the persons.
  auto answer = [](const std::optional<std::vector<std::string>>& a) -> convert::LawyerDialog {
    if (!a) return {};
    return [a](const std::vector<const model::Person*>&) { return a; };
  };
  // Set only when the converter really calls a lawyer callback. A form that raises no lawyer
  // question therefore gets no warning, even with `defaults_used`.
  bool asked = false;
  auto noting = [&asked](convert::LawyerDialog d) -> convert::LawyerDialog {
    if (!d) return d;
    return [d, &asked](const std::vector<const model::Person*>& people) {
      asked = true;
      return d(people);
    };
  };
  auto annotate = [&](json& r) {
    if (defaults_used && asked)
      r["warnings"].push_back(
          "The lawyer questions were not shown for this form: each lawyer got the suggested answer. Check them "
          "before you submit.");
  };
  return convert_batch_file(*this, fs::absolute_normal(source), fs::absolute_normal(target), output,
                            noting(answer(tiers)), noting(answer(ranked)), true, annotate);
}

json Api::batch_report(const std::string& target, const std::string& folder, const json& results,
                       const json& skipped) {
  // Rebuilds from the page's records the same structure that run_batch makes, counting again
  // instead of taking totals from the page.
  json out;
  out["results"] = json::array();
  int converted = 0, failed = 0;
  for (const auto& r : results) {
    // value() throws on anything that is not an object, so such entries are left out of both the
    // list and the counts.
    if (!r.is_object()) continue;
    (r.value("ok", false) ? converted : failed)++;
    out["results"].push_back(r);
  }
  out["skipped_files"] = json::array();
  for (const auto& s : skipped)
    if (s.is_object()) out["skipped_files"].push_back(s);
  out["converted"] = converted;
  out["failed"] = failed;
  out["skipped"] = static_cast<int>(out["skipped_files"].size());
  try {
    return json{{"batch_report", write_batch_report(out, fs::absolute_normal(target), folder)}};
  } catch (const std::exception& e) {
    return json{{"error", std::string("The batch report could not be written: ") + e.what()}};
  }
}

json Api::save_report(const json& result, const std::string& source, const std::string& target) {
  try {
    // find() gives end() when `result` is not an object, and the string test comes before get(),
    // so a malformed result leads to the error record.
    auto out = result.find("output");
    // Only beside an output this process wrote: the page cannot place a file anywhere else.
    if (out == result.end() || !out->is_string() || !produced().count(fs::absolute_normal(out->get<std::string>())))
      return json{{"error", "There is no converted output to save a report for."}};
    // The api:: prefix picks the free function; the bare name would find this method.
    return json{{"report", api::save_report(result, source, target)}};
  } catch (const std::exception& e) {
    return json{{"error", std::string("The report could not be saved: ") + e.what()}};
  }
}

}  // namespace qv::api
