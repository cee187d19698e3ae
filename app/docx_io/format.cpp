/*
 * Writes fonts, text colours and cell margins directly into runs and tables. The active font and
 * colour map live in the shared settings, so they must be set before the calls that apply them,
 * which do nothing without them. A colour map is gathered from a document by trimmed run text, and
 * the same key looks the colour up when runs are coloured. Missing property elements are created
 * through the ordered insertion, so they land in their schema position.
 */
#include "docx_io/format.h"

#include "docx_io/child_order.h"
#include "docx_io/package.h"
#include "util/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

namespace qv::docx_io {

namespace {

std::string run_key(Node r) {
  std::string s;
  for (Node t : iter(r, "w:t"))
    for (Node c = t.first_child(); c; c = c.next_sibling())
      if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  return text::trim(s);
}

void set_attr(Node n, const char* name, const char* value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(value);
}

bool is_default_color(const std::string& v) {
  std::string low = text::lower(v);
  for (const char* d : DEFAULT_COLORS)
    if (low == d) return true;
  return false;
}

// A whole decimal number; anything else counts as 0.
int twips(const char* s) {
  int v = 0;
  const char* end = s + std::strlen(s);
  auto [ptr, ec] = std::from_chars(s, end, v);
  // from_chars succeeds on a leading number, so `ptr == end` is what turns "85.5" into 0; empty or
  // overflowing text fails through `ec`.
  return ec == std::errc() && ptr == end ? v : 0;
}

}  // namespace

void set_active_font(std::optional<std::string> name) { settings().active_font = std::move(name); }

void set_run_fonts(Node elem, std::string_view font_name) {
  if (!elem || font_name.empty()) return;
  std::string font(font_name);
  for (Node r : iter(elem, "w:r")) {
    Node rpr = ensure_child(r, "w:rPr");
    Node fonts = ensure_child(rpr, "w:rFonts");
    // Word prefers a theme font to a plain name, so one left behind would override the names set
    // below.
    for (const char* theme : {"w:asciiTheme", "w:hAnsiTheme", "w:cstheme", "w:eastAsiaTheme"})
      fonts.remove_attribute(theme);
    for (const char* a : {"w:ascii", "w:hAnsi", "w:cs"}) set_attr(fonts, a, font.c_str());
  }
}

void apply_active_font(Node elem) {
  if (const auto& f = settings().active_font) set_run_fonts(elem, *f);
}

void set_color_map(std::optional<ColorMap> m) { settings().color_map = m ? std::move(*m) : ColorMap{}; }

ColorMap build_color_map(const Document& doc) {
  ColorMap map;
  // Erased only after the loop: if a text came in red, blue, then red, erasing it at blue would
  // let the third run enter it again.
  std::set<std::string> conflicting;
  for (Node r : iter(doc.body, "w:r")) {
    Node color = r.child("w:rPr").child("w:color");
    if (!color) continue;
    std::string val = color.attribute("w:val").value();
    if (is_default_color(val)) continue;
    std::string key = run_key(r);
    if (key.empty()) continue;
    auto [it, fresh] = map.emplace(key, val);
    if (!fresh && text::lower(it->second) != text::lower(val)) conflicting.insert(key);
  }
  // A text seen in two colours is ambiguous: colour it nowhere.
  for (const auto& k : conflicting) map.erase(k);
  return map;
}

NoColorCtx no_text_color() { return NoColorCtx(); }

void apply_text_color(Node elem) {
  const Context& s = settings();
  if (s.no_color || s.color_map.empty() || !elem) return;
  for (Node r : iter(elem, "w:r")) {
    auto it = s.color_map.find(run_key(r));
    if (it == s.color_map.end() || it->second.empty()) continue;
    Node rpr = ensure_child(r, "w:rPr");
    Node color = ensure_child(rpr, "w:color");
    set_attr(color, "w:val", it->second.c_str());
  }
}

void set_min_cell_margins(Node body, int left, int right, int top, int bottom) {
  // The parameters come in another order; the loops below index this array, `current` and the side
  // names together, so all three must agree.
  const int wanted[] = {top, left, bottom, right};  // CELLMAR_SIDES order
  for (Node tbl : iter_tables(body)) {
    Node pr = ensure_child(tbl, "w:tblPr");
    int current[4] = {0, 0, 0, 0};
    // Old values are read before the element is removed; a side it lacks stays 0. With the default
    // arguments, an old left of 108 stays 108 and an old top of 0 becomes 57.
    if (Node old = pr.child("w:tblCellMar")) {
      for (int i = 0; i < 4; ++i)
        if (Node side = old.child(w(CELLMAR_SIDES[i]).c_str())) current[i] = twips(side.attribute("w:w").value());
      pr.remove_child(old);
    }
    Node mar = insert_in_order(pr, "w:tblCellMar");
    for (int i = 0; i < 4; ++i) {
      Node side = mar.append_child(w(CELLMAR_SIDES[i]).c_str());
      set_attr(side, "w:w", std::to_string(std::max(current[i], wanted[i])).c_str());
      set_attr(side, "w:type", "dxa");
    }
  }
}

}  // namespace qv::docx_io
