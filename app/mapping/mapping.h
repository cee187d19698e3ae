// Fixed report texts: direction labels, the field correspondence, and the notes on data
// that has no equivalent in the target form.
#pragma once

#include "model/model.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

namespace qv::mapping {

// "source->target" -> display label.
extern const std::map<std::string, std::string> DIRECTION_LABEL;

struct FieldMapEntry {
  const char* field;
  const char* chambers;
  const char* legal500;
};
// The reference correspondence between the two forms' fields.
extern const std::array<FieldMapEntry, 15> FIELD_MAP;

// Notes on values that do not travel into `target_format` ("chambers" or "legal500").
std::vector<std::string> unmapped_notes(const model::Model& m, const std::string& target_format,
                                        bool lawyers_assigned = false);

}  // namespace qv::mapping
