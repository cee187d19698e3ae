// The conversion driver: checks both files, reads the source, asks the lawyer
// questions, writes the target, saves it and returns the report.
#pragma once

#include "chambers/chambers.h"
#include "convert/errors.h"
#include "convert/report.h"
#include "docx_io/package.h"
#include "model/model.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::convert {

// Tier callback: one of "leading", "next_gen", "rising" per person (flattened in tier
// order), or nullopt to cancel. Ranked callback: "Y", "N" or "" per person, or nullopt.
using LawyerDialog = std::function<std::optional<std::vector<std::string>>(const std::vector<const model::Person*>&)>;
// Given the model right after reading; may change it and return notes.
using DataHook = std::function<std::vector<std::string>(model::Model&)>;

ReportRecord convert(const std::string& source_path, const std::string& target_path, const std::string& output_path,
                     const LawyerDialog& lawyer_dialog = {}, const LawyerDialog& ranked_dialog = {},
                     const DataHook& data_hook = {});

// The Legal 500 reader / writer for the document's variant.
model::Model l500_read(docx_io::Document& doc);
void l500_write(docx_io::Document& doc, const model::Model& m, std::vector<std::string>& report);
// The writer for a detected format ("legal500" or "chambers"). A Chambers form holds no more
// matters than it has blocks for: its room comes back; nullopt when the form grows.
std::optional<chambers::MatterRoom> write_target(docx_io::Document& doc, const std::string& format,
                                                 const model::Model& m, std::vector<std::string>& report);

// Short descriptions of what a target already holds, or nullopt for a clean template.
std::optional<std::vector<std::string>> target_existing_data(docx_io::Document& doc, const std::string& format);

// Adjusts the model in place before a Legal 500 write.
void prepare_for_legal500(model::Model& m);

}  // namespace qv::convert
