// Reading operations of the older form, shared with the writer's tests.
#pragma once

#include "docx_io/package.h"
#include "legal500_old/locate.h"
#include "model/model.h"

#include <string>
#include <vector>

namespace qv::legal500_old {

std::vector<model::Client> read_clients(const docx_io::Document& doc, const std::string& label);
std::vector<model::Person> read_lawyers(const docx_io::Document& doc, const TableHeads& tables,
                                        const std::string& prefix, bool ranked);
bool real_desc(const std::string& text);
std::vector<model::Matter> read_matters(const docx_io::Document& doc, const TableHeads& tables,
                                        const std::string& kind);
std::string read_matter_title(Node table);
// Jurisdiction entries; the kept row texts go to `raw` when given.
std::vector<std::string> read_juris(Node table, const RowLabels& labels, std::vector<std::string>* raw);
std::vector<std::string> read_section(Node table, const RowLabels& labels, const std::string& key,
                                      std::string (*joiner)(const std::vector<std::string>&));

}  // namespace qv::legal500_old
