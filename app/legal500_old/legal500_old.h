// The older, table-based Legal 500 form.
#pragma once

#include "docx_io/package.h"
#include "model/model.h"

#include <string>
#include <utility>
#include <vector>

namespace qv::legal500_old {

model::Model read(docx_io::Document& doc);
void write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report);
// (found labels, missing labels) of the matter fields in a target.
std::pair<std::vector<std::string>, std::vector<std::string>> matter_coverage(docx_io::Document& doc);

}  // namespace qv::legal500_old
