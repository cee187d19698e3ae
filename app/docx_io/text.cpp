// Stand-ins until text reading and writing land.
#include "docx_io/text.h"

namespace qv::docx_io {

std::vector<Node> iter_block_paragraphs(Node) { return {}; }
std::string para_text_with_breaks(Node p) { return text_of(p); }
std::string para_text_links(Node p, const Rels&, bool) { return text_of(p); }
std::string cell_text(Node tc, const Rels&, bool) { return text_of(tc); }
std::string paragraphs_text(const std::vector<Node>&) { return {}; }
std::vector<Link> cell_links(Node, const Rels&) { return {}; }
bool is_placeholder_shown(Node sdt) { return static_cast<bool>(sdt_pr(sdt).child("w:showingPlcHdr")); }
std::string get_sdt_text(Node sdt) { return text_of(sdt_content(sdt)); }
std::optional<bool> get_checkbox(Node) { return std::nullopt; }
std::vector<std::optional<std::string>> dropdown_values(Node) { return {}; }
void add_text_runs(Node, std::string_view, Node) {}
void set_paragraph_text(Node, std::string_view) {}
void set_cell_text(Node, std::string_view) {}
void append_cell_text(Node, std::string_view) {}
void clear_placeholder_style(Node) {}
void set_sdt_text(Node, std::string_view) {}
void set_checkbox(Node, bool) {}
void set_dropdown(Node, std::string_view) {}

Detached::Detached() : doc_(std::make_shared<pugi::xml_document>()) {}
Node plain_run(Node parent, std::string_view) { return parent.append_child("w:r"); }
Detached make_paragraph(std::string_view, bool) {
  Detached d;
  d.node_ = d.doc_->append_child("w:p");
  return d;
}
Detached make_hyperlink_paragraph(std::string_view, std::string_view, std::string_view, std::string_view) {
  Detached d;
  d.node_ = d.doc_->append_child("w:p");
  return d;
}

}  // namespace qv::docx_io
