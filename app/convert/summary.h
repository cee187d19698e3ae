// The summary lines of a conversion and the review checklist of a carry-forward.
#pragma once

#include "model/model.h"

#include <string>
#include <vector>

namespace qv::convert {

// Exactly five lines: firm, department, heads, client counts, matter counts.
std::vector<std::string> summary(const model::Model& m);

// Checklist for a carry-forward. `current_year` 0 switches the date test off.
std::vector<std::string> carry_forward_report(const model::Model& m, int current_year);
// Same, with the year of the local calendar date.
std::vector<std::string> carry_forward_report(const model::Model& m);

}  // namespace qv::convert
