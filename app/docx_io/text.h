// Plain-text reading and writing of cells, paragraphs and content controls, the
// builders of fresh paragraphs, hyperlink reading, check boxes and drop-downs.
//
// Reading: paragraphs are joined by "\n", w:br / w:cr read as "\n", w:tab as "\t",
// results are trimmed. Writing: every new w:t carries xml:space="preserve".
#pragma once

#include "docx_io/element.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::docx_io {

// Relationship id -> target of the package being read (Document::rels).
using Rels = std::map<std::string, std::string>;
// (display text, URL), both trimmed.
using Link = std::pair<std::string, std::string>;

inline constexpr const char* CHECKED_SYMBOL = "\u2611";
inline constexpr const char* UNCHECKED_SYMBOL = "\u2610";
inline constexpr const char* LINK_COLOR = "0563C1";

// ---- reading

// The paragraphs of `el` in document order, descending into nested tables (not into controls).
std::vector<Node> iter_block_paragraphs(Node el);
// A paragraph's plain text: w:t, breaks as "\n", tabs as "\t"; no deleted text.
std::string para_text_with_breaks(Node p);
// A paragraph's text from its direct runs and hyperlinks; links read "display (URL)".
std::string para_text_links(Node p, const Rels& rels, bool keep_urls = true);
// Trimmed text of the cell's paragraphs joined by "\n"; with non-empty `rels`, links carry URLs.
std::string cell_text(Node tc, const Rels& rels = {}, bool keep_urls = true);
// Trimmed plain texts of `paras` joined by "\n".
std::string paragraphs_text(const std::vector<Node>& paras);
// Web links under a cell or paragraph (hyperlinks, simple and complex HYPERLINK fields), no repeats, no mail links.
std::vector<Link> cell_links(Node tc, const Rels& rels = {});
// True when the control's w:sdtPr has w:showingPlcHdr.
bool is_placeholder_shown(Node sdt);
// The control's trimmed text (all w:t joined), or "" while its placeholder shows.
std::string get_sdt_text(Node sdt);
// nullopt when not a check box; else whether it is ticked.
std::optional<bool> get_checkbox(Node sdt);
// The w:value of each drop-down item, in order (nullopt for an item without one).
std::vector<std::optional<std::string>> dropdown_values(Node sdt);
// The entry a legacy drop-down form field (FORMDROPDOWN, as a .doc round trip leaves a
// list control) shows, for the first such field under `scope`; nullopt when there is none.
std::optional<std::string> legacy_dropdown_value(Node scope);
// The paragraph shows no text and only carries a legacy form field's machinery.
bool is_field_only_paragraph(Node p);

// ---- writing

// Appends one w:r per line of `text` (copy of `rpr_template` first, w:br before every line after the first).
void add_text_runs(Node paragraph, std::string_view text, Node rpr_template = Node());
// Replaces the paragraph's direct runs by runs of `text`, keeping the first run's formatting.
void set_paragraph_text(Node paragraph, std::string_view text);
// Writes `text` into the cell's first paragraph, empties the runs of the others; font and colours applied.
void set_cell_text(Node tc, std::string_view text);
// Appends `text` in one run after the cell's last text (e.g. " — Title"), with that text's formatting.
void append_cell_text(Node tc, std::string_view text);
// Removes the "PlaceholderText" run style under `content`.
void clear_placeholder_style(Node content);
// Writes the control's value (placeholder off, one w:t gets it all); font and colours applied.
void set_sdt_text(Node sdt, std::string_view text);
// Ticks or unticks a check-box control; no-op for other controls.
void set_checkbox(Node sdt, bool value);
// Writes a drop-down's value as its text (set_sdt_text); the caller checks it against dropdown_values.
void set_dropdown(Node sdt, std::string_view value);

// ---- building paragraphs

// A paragraph that belongs to no target tree. It owns its storage; it converts to Node,
// so `cell.append_copy(make_paragraph("x"))` and `rich.holder->append_copy(...)` both work.
class Detached {
 public:
  Detached();
  Node node() const { return node_; }
  operator Node() const { return node_; }

 private:
  friend Detached make_paragraph(std::string_view, bool);
  friend Detached make_hyperlink_paragraph(std::string_view, std::string_view, std::string_view, std::string_view);
  std::shared_ptr<pugi::xml_document> doc_;
  Node node_;
};

// Appends to `parent` a w:r holding one w:t with `text`; returns the run.
Node plain_run(Node parent, std::string_view text);
// A new w:p with one run per line of `text`; each run bold when `bold`.
Detached make_paragraph(std::string_view text, bool bold = false);
// A new w:p: optional plain prefix, a link (r:id = `rid`, blue, underlined) showing `text`,
// optional plain suffix. `rid` must come from add_hyperlink on the receiving Document.
Detached make_hyperlink_paragraph(std::string_view rid, std::string_view text, std::string_view prefix = "",
                                  std::string_view suffix = "");
// A press citation: `line` with its `display` part as the link to `url` (r:id = `rid`);
// when the line does not hold it, the link (its display, else the URL) and then the line
// after two blanks.
Detached make_press_paragraph(std::string_view rid, std::string_view line, std::string_view display,
                              std::string_view url);

}  // namespace qv::docx_io
