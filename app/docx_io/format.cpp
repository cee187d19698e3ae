// Stand-ins until fonts and colours land.
#include "docx_io/format.h"

#include "docx_io/package.h"

namespace qv::docx_io {

void set_active_font(std::optional<std::string> name) { settings().active_font = std::move(name); }
void set_run_fonts(Node, std::string_view) {}
void apply_active_font(Node) {}
void set_color_map(std::optional<ColorMap> m) { settings().color_map = m ? std::move(*m) : ColorMap{}; }
ColorMap build_color_map(const Document&) { return {}; }
NoColorCtx no_text_color() { return NoColorCtx(); }
void apply_text_color(Node) {}
void set_min_cell_margins(Node, int, int, int, int) {}

}  // namespace qv::docx_io
