#include "docx_io/format.h"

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

Node ensure_first_child(Node parent, const char* name) {
  Node c = parent.child(name);
  return c ? c : parent.prepend_child(name);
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
  return ec == std::errc() && ptr == end ? v : 0;
}

// Word reads run properties in schema order; a colour goes ahead of the properties
// that follow it there (size, highlight, underline ...), which is the end of most w:rPr.
Node insert_color(Node rpr) {
  static const std::set<std::string_view> after = {
      "w:spacing", "w:w",     "w:kern",     "w:position", "w:sz",   "w:szCs",  "w:highlight",
      "w:u",       "w:effect", "w:bdr",     "w:shd",      "w:fitText", "w:vertAlign", "w:rtl",
      "w:cs",      "w:em",    "w:lang",     "w:eastAsianLayout", "w:specVanish", "w:oMath", "w:rPrChange"};
  for (Node c = rpr.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view name = c.name();
    if (after.count(name) || name.substr(0, 2) != "w:") return rpr.insert_child_before("w:color", c);
  }
  return rpr.append_child("w:color");
}

}  // namespace

void set_active_font(std::optional<std::string> name) { settings().active_font = std::move(name); }

void set_run_fonts(Node elem, std::string_view font_name) {
  if (!elem || font_name.empty()) return;
  std::string font(font_name);
  for (Node r : iter(elem, "w:r")) {
    Node rpr = ensure_first_child(r, "w:rPr");
    Node fonts = rpr.child("w:rFonts");
    if (!fonts) {
      Node style = rpr.child("w:rStyle");
      fonts = style ? rpr.insert_child_after("w:rFonts", style) : rpr.prepend_child("w:rFonts");
    }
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
    Node rpr = ensure_first_child(r, "w:rPr");
    Node color = rpr.child("w:color");
    if (!color) color = insert_color(rpr);
    set_attr(color, "w:val", it->second.c_str());
  }
}

void set_min_cell_margins(Node body, int left, int right, int top, int bottom) {
  const int wanted[] = {top, left, bottom, right};  // CELLMAR_SIDES order
  for (Node tbl : iter_tables(body)) {
    Node pr = ensure_first_child(tbl, "w:tblPr");
    int current[4] = {0, 0, 0, 0};
    Node old = pr.child("w:tblCellMar");
    Node after;  // the new element goes where the old one stood
    if (old) {
      for (int i = 0; i < 4; ++i)
        if (Node side = old.child(w(CELLMAR_SIDES[i]).c_str())) current[i] = twips(side.attribute("w:w").value());
      after = old.previous_sibling();
    }
    Node mar;
    if (old) {
      mar = after ? pr.insert_child_after("w:tblCellMar", after) : pr.prepend_child("w:tblCellMar");
      pr.remove_child(old);
    } else if (Node look = pr.child("w:tblLook")) {
      mar = pr.insert_child_before("w:tblCellMar", look);
    } else {
      mar = pr.append_child("w:tblCellMar");
    }
    for (int i = 0; i < 4; ++i) {
      Node side = mar.append_child(w(CELLMAR_SIDES[i]).c_str());
      set_attr(side, "w:w", std::to_string(std::max(current[i], wanted[i])).c_str());
      set_attr(side, "w:type", "dxa");
    }
  }
}

}  // namespace qv::docx_io
