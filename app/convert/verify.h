// Checking a saved output: it is read back with the target form's own reader and every
// answer the writer was given is looked for, compared by meaning rather than by bytes.
#pragma once

#include "convert/report.h"
#include "model/model.h"
#include "referees/referees.h"

#include <string>
#include <vector>

namespace qv::convert {

// The form an output is: answers are flattened as that form holds them, so that the
// model given to the writer and the model read back can be compared.
enum class TargetForm { Chambers, Legal500, Legal500Old };

// One answer as the target form holds it.
struct Answer {
  std::string item;   // the record it belongs to ("matter/pub/3"); "" for a top-level field
  std::string key;    // unique within the list; the same answer has the same key on both sides
  std::string where;  // "Publishable matter 3 (Refinancing of the Delta portfolio)"
  std::string field;  // "client name"
  std::string value;  // normalised for the comparison
  std::string shown;  // as written, for the report
  bool keyed_by_value = false;  // the value is part of the key: found means equal
};
using Answers = std::vector<Answer>;

// The non-empty answers of a model as `form` holds them, after the mappings of the form's
// writer and reader (joined people lists, Chambers dates and cross-border answers…).
Answers answers(const model::Model& m, TargetForm form);

// Looks for every expected answer among the found ones. An item none of whose answers
// was found is one line; otherwise each answer missing or different is one line.
Verification compare(const Answers& expected, const Answers& found);

// Reads the saved output at `path` back and compares it with `expected`. Never throws: a
// failed read-back is recorded in `error`. `whole_descriptions` reads matter descriptions
// whole, as a carry-forward between Legal 500 forms wrote them.
Verification verify_output(const std::string& path, TargetForm form, const Answers& expected,
                           bool whole_descriptions = false);

// The same for a referee sheet: `written` are the referees given to the writer.
Verification verify_referees(const std::string& path, const std::vector<referees::Referee>& written);

// The summary line of a check.
std::string verification_summary(const Verification& v);
// One warning line per missing answer, or the line saying the read-back failed.
std::vector<std::string> verification_warnings(const Verification& v);
// Appends the summary line and the warning lines to the report.
void add_verification(ReportRecord& rec, Verification v);

}  // namespace qv::convert
