// Rich content transfer: formatted answers captured from one package as detached,
// cleaned paragraph copies, and placed into a cell or control of another package.
//
// A copy carries no relationship id of its source. Hyperlinks hold their URL in the
// marker attribute "_qvurl", pictures a stash id in "_qvimg"; the target's save turns
// them into relationships and picture parts of its own. References that cannot travel
// (comments, notes, embedded objects, linked pictures, SVG variants, charts) are removed.
#pragma once

#include "docx_io/element.h"
#include "docx_io/rich_text.h"
#include "docx_io/text.h"

#include <string>
#include <vector>

namespace qv::docx_io {

class Document;

inline constexpr const char* QV_URL = "_qvurl";
inline constexpr const char* QV_IMG = "_qvimg";

// What a captured hyperlink becomes.
enum class KeepUrls {
  Link,    // stays a clickable link (re-created in the target on save)
  Inline,  // its runs, then a plain run " (URL)"
  Drop,    // its runs only
};

// The package pictures are read from during capture; readers call it before capturing.
void set_image_source(const Document& doc);

// Cleaned copies of the cell's paragraphs (nested tables flattened in order); empty when none.
RichText cell_paragraphs(Node tc, const Rels& rels = {}, KeepUrls keep_urls = KeepUrls::Link);
// Cleaned copies of the given paragraphs, in order.
RichText paragraph_copies(const std::vector<Node>& paras, const Rels& rels = {},
                                 KeepUrls keep_urls = KeepUrls::Link);
// Cleaned copies of the control's paragraphs; nullopt when absent, placeholder, no content or no paragraph.
Rich sdt_paragraphs(Node sdt, const Rels& rels = {}, KeepUrls keep_urls = KeepUrls::Link);

struct PressLinks {
  RichText narrative;       // description paragraphs without link-only ones
  std::vector<std::string> links;  // press URLs, in order, no repeats
};
// Splits a matter description (w:tc, w:sdtContent or null) into its narrative and its press links.
PressLinks extract_press_links(Node container, const Rels& rels = {});

// The paragraph shows something: non-blank text, a picture or an embedded object.
bool shows_content(Node p);

// Replaces the cell's paragraphs by copies of `paragraphs`; absent or empty changes nothing.
void set_cell_rich(Node tc, const Rich& paragraphs);
// Replaces the control's paragraphs by copies (placeholder off); absent or empty changes nothing.
void set_sdt_rich(Node sdt, const Rich& paragraphs);

// ---- the steps of a capture, on one paragraph copy

// "Link" mode: r:id -> "_qvurl" marker; unresolvable links keep their text only.
void stash_hyperlinks(Node p, const Rels& rels);
// Replaces each w:hyperlink by its runs, followed by " (URL)" when `keep_urls`.
void unwrap_hyperlinks(Node p, const Rels& rels, bool keep_urls = true);
// A numbered paragraph becomes a plain one starting with four blanks per level and "• ".
void delist_paragraph(Node p);
// Removes highlight and shading from run and paragraph properties.
void strip_shading(Node p);
// Moves the pictures' parts into the stash; their reference becomes a "_qvimg" marker.
void stash_images(Node p, const Rels& rels);
// Removes every remaining reference into the source package that cannot travel.
void drop_foreign_references(Node p);
// Fields that would make Word fetch or run something from outside the document (DDE,
// DDEAUTO, INCLUDETEXT, INCLUDEPICTURE and their older names, LINK) become their
// displayed result, in simple and complex form; a complex field may span the paragraphs,
// given in order. Each one is counted in the settings' stripped-field count.
void strip_outside_fields(const std::vector<Node>& paragraphs);

}  // namespace qv::docx_io
