// The current Legal 500 submission form (content controls and repeating sections).
#pragma once

#include "docx_io/package.h"
#include "model/model.h"

#include <string>
#include <vector>

namespace qv::legal500 {

// Hands a document without its key control to the flattened reader.
model::Model read(docx_io::Document& doc);
void write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report);

}  // namespace qv::legal500
