// Reports as text files: one beside each output, and one summary for a batch.
#pragma once

#include "api/api.h"

#include <string>
#include <vector>

namespace qv::api {

// "<folder>/<output stem> - report.txt", beside the output.
std::string report_path_for(const std::string& output);

// The text of one conversion's report: direction, files, date, summary, warnings (the
// carry-forward checklist among them) and the read-back check. `result` is a convert record.
std::string report_text(const json& result, const std::string& source, const std::string& target,
                        const std::string& date);

// Writes the report beside the result's output (atomically, never over another file) and
// returns its path. Throws std::exception when the result has no output or the write fails.
std::string save_report(const json& result, const std::string& source, const std::string& target);

// Today's local date as "YYYY-MM-DD".
std::string today();

}  // namespace qv::api
