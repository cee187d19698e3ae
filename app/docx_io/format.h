// Fonts, colours and cell margins: what text writes apply so that written text looks
// like the target form's own and keeps the colour that marked it in the source.
#pragma once

#include "docx_io/element.h"
#include "docx_io/settings.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::docx_io {

// Colour values that count as no colour (compared lower-cased).
inline constexpr const char* DEFAULT_COLORS[] = {"", "auto", "000000", "ffffff", "windowtext"};
// The four sides of a cell margin, in reading and writing order.
inline constexpr const char* CELLMAR_SIDES[] = {"top", "left", "bottom", "right"};

// Sets the active font (absent: fonts are left alone). Prefer ActiveFontScope in writers.
void set_active_font(std::optional<std::string> name);
// Forces `font_name` (ascii, hAnsi, cs) on every w:r under `elem`, dropping theme fonts.
void set_run_fonts(Node elem, std::string_view font_name);
// set_run_fonts with the active font, when one is set.
void apply_active_font(Node elem);

// Installs a colour map (absent or empty: no colours). Prefer ColorMapScope in the driver.
void set_color_map(std::optional<ColorMap> m);
// Trimmed run text -> direct w:color value over the body; texts seen in two colours are dropped.
ColorMap build_color_map(const Document& doc);
// Scope guard: no map colour is applied while it lives.
[[nodiscard]] NoColorCtx no_text_color();
// Colours each w:r under `elem` whose trimmed text is a key of the map.
void apply_text_color(Node elem);

// Raises every table's default cell margins under `body` to at least these (twips).
void set_min_cell_margins(Node body, int left = 85, int right = 85, int top = 57, int bottom = 57);

}  // namespace qv::docx_io
