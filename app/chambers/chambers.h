// The Chambers submission form.
#pragma once

#include "docx_io/package.h"
#include "model/model.h"

#include <string>
#include <vector>

namespace qv::chambers {

model::Model read(docx_io::Document& doc);
// How many matters of each kind the form has blocks for: the writer reports the rest.
struct MatterRoom {
  size_t publishable = 0, confidential = 0;
};
// Fills the target; appends its notes to `report`.
MatterRoom write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report);
// Labels of the fields the template lacks.
std::vector<std::string> template_coverage(docx_io::Document& doc);

}  // namespace qv::chambers
