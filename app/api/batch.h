// Many sources into copies of one target: the yearly job as one action.
#pragma once

#include "api/api.h"

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::api {

// A malformed answers file; the message names the line.
class AnswersError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Answers to the lawyer questions by person: a tier ("leading", "next_gen", "rising") or
// a ranked answer ("Y", "N", ""), keyed by the folded name.
struct LawyerAnswers {
  std::map<std::string, std::string> by_name;
  // The answer for `name`, if the file has one.
  std::optional<std::string> find(const std::string& name) const;
};

// Reads a CSV of "person,answer" rows (a header row and blank lines are skipped). Answers
// may be the codes or the window's labels ("Leading partner", "Yes"). Throws AnswersError.
LawyerAnswers parse_answers_csv(const std::string& text);
LawyerAnswers read_answers_file(const std::string& path);

struct BatchOptions {
  std::string target;
  // Files or folders (every .docx, .doc and .xlsx inside, not recursive).
  std::vector<std::string> sources;
  // Where outputs go; empty: the target's folder.
  std::string output_dir;
  LawyerAnswers answers;
  unsigned jobs = 1;
  // Also write "<output> - report.txt" beside each output.
  bool report_files = false;
  // One line per finished file ("[3/24] Banking.docx … done"); called from worker threads, one at a time.
  std::function<void(const std::string&)> progress;
  // Asked before each file starts; true stops the batch there (files under way finish).
  std::function<bool()> cancelled;
};

// One source of a batch: where it goes, or why it is left out.
struct BatchItem {
  std::string source;
  std::string output;   // empty when skipped
  std::string skipped;  // the reason, or empty
};

// The sources (folders expanded) in order, each with its output inside `folder`, named
// from the source and never over an existing file, or with the reason it is skipped.
// The sources are read on up to `jobs` threads.
std::vector<BatchItem> plan_batch(Api& api, const std::string& target, const std::vector<std::string>& sources,
                                  const std::string& folder, unsigned jobs = 1);

// Where a batch's outputs go when no folder is given: beside the target.
std::string batch_output_folder(const std::string& target);

// Converts one planned source: a convert record with "source" (and "report" when a report
// file was written). An output name taken since the plan moves on to the next free one.
// `annotate` may add to a successful record before its report file is written.
json convert_batch_file(Api& api, const std::string& source, const std::string& target, const std::string& output,
                        const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked, bool report_file,
                        const std::function<void(json&)>& annotate = {});

// Writes "Batch report <date>.txt" into `folder` from a batch record (results, skipped_files,
// converted, failed, skipped) and returns its path. Throws when it cannot be written.
std::string write_batch_report(const json& batch, const std::string& target, const std::string& folder);

// {"results": [convert records with "source"], "skipped_files": [{"source", "reason"}],
//  "converted": N, "failed": K, "skipped": S, "batch_report": path or null}.
json run_batch(Api& api, const BatchOptions& options);

}  // namespace qv::api
