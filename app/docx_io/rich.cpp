// Stand-ins until the rich transfer lands.
#include "docx_io/rich.h"

#include "docx_io/package.h"
#include "docx_io/settings.h"

namespace qv::docx_io {

void set_image_source(const Document& doc) { settings().img_src = &doc; }
model::RichText cell_paragraphs(Node, const Rels&, KeepUrls) { return {}; }
model::Rich sdt_paragraphs(Node, const Rels&, KeepUrls) { return std::nullopt; }
PressLinks extract_press_links(Node, const Rels&) { return {}; }
void set_cell_rich(Node, const model::Rich&) {}
void set_sdt_rich(Node, const model::Rich&) {}
void stash_hyperlinks(Node, const Rels&) {}
void unwrap_hyperlinks(Node, const Rels&, bool) {}
void delist_paragraph(Node) {}
void strip_shading(Node) {}
void stash_images(Node, const Rels&) {}
void drop_foreign_references(Node) {}

}  // namespace qv::docx_io
