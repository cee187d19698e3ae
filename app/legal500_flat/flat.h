// Parsing steps of the flattened reader, exposed for their tests.
#pragma once

#include "docx_io/element.h"
#include "docx_io/text.h"
#include "model/model.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::legal500_flat {

using docx_io::Node;
using docx_io::Rels;

// A table and the label it answers to: the last non-empty paragraph before it, or "" when there is
// none since the previous table. The node refers into the document's tree, which must outlive it.
struct Section {
  std::string label;
  Node table;
};

std::vector<Section> sections(Node body);
bool boiler(const std::string& text);
bool is_matter_header(const std::string& text);
// A null rels reads the cells as if the document had no links.
std::vector<std::string> row_texts(Node row, const Rels* rels);
std::string person_str(const std::string& name, const std::string& office, const std::string& practice);
// (entries, index of the row at which collection stopped)
std::pair<std::vector<std::string>, size_t> collect_people(const std::vector<Node>& rows, size_t start,
                                                           const Rels* rels);
std::pair<std::vector<std::string>, size_t> collect_firms(const std::vector<Node>& rows, size_t start,
                                                          const Rels* rels);
model::Matter parse_matter(const std::vector<Node>& rows, const Rels* rels);
// With ranked set, the third column of the name row is read too.
model::Person parse_lawyer(const std::vector<Node>& rows, const Rels* rels, bool ranked = false);
void read_firm_meta(Node body, model::Model& data);

}  // namespace qv::legal500_flat
