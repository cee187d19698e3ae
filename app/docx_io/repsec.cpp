// Stand-ins until repeating sections land.
#include "docx_io/repsec.h"

namespace qv::docx_io {

bool is_repeating_section(Node) { return false; }
bool is_repeating_item(Node) { return false; }
bool is_hidden_row_item(Node) { return false; }
std::vector<Node> repsec_items(Node) { return {}; }
std::vector<Node> find_repeating_sections(Node) { return {}; }
Node find_repsec_by_tag(Node, std::string_view) { return {}; }
Node find_repsec_by_inner_tag(Node, std::string_view) { return {}; }
std::string new_id() { return {}; }
void reassign_sdt_ids(Node) {}
Node add_repsec_item(Node, std::size_t) { return {}; }
void remove_repsec_item(Node, Node) {}
std::vector<Node> ensure_min_repsec_items(Node, std::size_t) { return {}; }
std::vector<Node> ensure_repsec_count(Node, std::size_t) { return {}; }

}  // namespace qv::docx_io
