// The current Legal 500 submission form (content controls and repeating sections).
#pragma once

#include "docx_io/package.h"
#include "docx_io/text.h"
#include "model/model.h"

#include <string>
#include <vector>

namespace qv::legal500 {

// Reads the tagged current form; which reader a document needs is decided by the caller.
model::Model read(docx_io::Document& doc);
// Fills the form in place; appends a line to `report` for a practice area the list lacks.
void write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report);

// The three lawyer tiers: fixed slots first, then the repeating items.
model::Lawyers read_lawyers(docx_io::Node root, const docx_io::Rels& rels);
void write_lawyers(docx_io::Node root, const model::Lawyers& lawyers);

}  // namespace qv::legal500
