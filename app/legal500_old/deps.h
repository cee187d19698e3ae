// The Word-layer and Legal 500 grammar operations the older-form and flattened modules
// use, gathered behind one seam so that each call site names what it relies on.
#pragma once

#include "docx_io/element.h"
#include "docx_io/package.h"
#include "model/model.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::legal500_old::dep {

using docx_io::Node;
using Rels = std::map<std::string, std::string>;

// ---- reading text
// Paragraphs of an element in document order, nested tables entered, controls skipped.
std::vector<Node> block_paragraphs(Node el);
// Plain text of one paragraph: breaks as "\n", tabs as "\t", text boxes included.
std::string para_text(Node p);
// Trimmed text of a cell's paragraphs joined by "\n"; with rels, links show their URL.
std::string cell_text(Node tc, const Rels* rels = nullptr, bool keep_urls = true);
std::string paragraphs_text(const std::vector<Node>& paras);
bool is_placeholder_shown(Node sdt);
std::string get_sdt_text(Node sdt);
std::vector<std::optional<std::string>> dropdown_values(Node sdt);

// ---- writing text
void set_paragraph_text(Node p, const std::string& text);
void set_cell_text(Node tc, const std::string& text);
void append_cell_text(Node tc, const std::string& text);
void set_dropdown(Node sdt, const std::string& value);
// New paragraphs built in place (pugixml has no detached nodes outside a document).
Node insert_paragraph_before(Node parent, Node ref, const std::string& text);
Node append_paragraph(Node parent, const std::string& text);
Node insert_page_break_before(Node parent, Node ref);
Node append_hyperlink_paragraph(Node parent, const std::string& rid, const std::string& text,
                                const std::string& prefix = "", const std::string& suffix = "");
std::string add_hyperlink(docx_io::Document& doc, const std::string& url);

// ---- rich content
void set_image_source(docx_io::Document& doc);
// Formatted copies of a cell's paragraphs; absent when there is none.
model::Rich cell_paragraphs(Node tc, const Rels* rels);
void set_cell_rich(Node tc, const model::Rich& rich);
struct PressSplit {
  model::Rich narrative;
  std::vector<std::string> links;
};
PressSplit extract_press_links(Node container, const Rels* rels);

// Written text takes no colour from the source's colour map while one lives.
class NoTextColor {
 public:
  NoTextColor();
  ~NoTextColor();
  NoTextColor(const NoTextColor&) = delete;
  NoTextColor& operator=(const NoTextColor&) = delete;
};

// ---- Legal 500 value grammar
std::string join_person(const std::vector<std::string>& cells);
std::string join_firm(const std::vector<std::string>& cells);
std::vector<std::string> split_person(const std::string& entry);
std::vector<std::string> split_firm(const std::string& entry);
std::string strip_entry_end(const std::string& text);
std::string read_matter_number(const std::string& header_text);

}  // namespace qv::legal500_old::dep
