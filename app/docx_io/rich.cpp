#include "docx_io/rich.h"

#include "docx_io/format.h"
#include "docx_io/package.h"
#include "docx_io/settings.h"
#include "docx_io/text.h"
#include "util/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <set>

namespace qv::docx_io {

namespace {

std::string lookup(const Rels& rels, const char* id) {
  if (!id || !*id) return {};
  auto it = rels.find(id);
  return it == rels.end() ? std::string() : it->second;
}

bool is_mail(std::string_view url) { return text::lower(url.substr(0, 7)) == "mailto:"; }

std::string_view local_name(Node n) {
  std::string_view name = n.name();
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void set_attr(Node n, const char* name, const char* value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(value);
}

// A run holding `text` in a w:t that keeps its blanks, inserted before `ref`.
Node plain_run_before(Node parent, Node ref, const std::string& text) {
  Node r = ref ? parent.insert_child_before("w:r", ref) : parent.append_child("w:r");
  Node t = r.append_child("w:t");
  t.append_attribute("xml:space") = "preserve";
  t.append_child(pugi::node_pcdata).set_value(text.c_str());
  return r;
}

std::string t_text(Node t) {
  std::string s;
  for (Node c = t.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  return s;
}

void set_t_text(Node t, const std::string& s) {
  while (t.first_child()) t.remove_child(t.first_child());
  t.append_child(pugi::node_pcdata).set_value(s.c_str());
}

// Removes every node of `doomed`; nodes inside another doomed node go with it.
void remove_all(std::vector<Node> doomed) {
  std::set<Node> set(doomed.begin(), doomed.end());
  for (Node n : doomed) {
    bool inside = false;
    for (Node a = n.parent(); a && !inside; a = a.parent()) inside = set.count(a) > 0;
    if (inside) set.erase(n);
  }
  for (Node n : set) n.parent().remove_child(n);
}

// The package part a picture relationship's target names, relative to the main part's
// folder `dir` ("word/"), or "" when it lies outside the package.
std::string part_name(const std::string& dir, const std::string& target) {
  std::string t = target;
  if (!t.empty() && t[0] == '/') {
    t.erase(0, t.find_first_not_of('/'));
  } else if (!text::starts_with(t, dir)) {
    t = dir + t;
  }
  return normal_part_path(t);
}

std::string extension_of(const std::string& target) {
  std::string last = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
  size_t dot = last.rfind('.');
  std::string ext = dot == std::string::npos ? "" : text::lower(last.substr(dot + 1));
  return ext.empty() ? "png" : ext;
}

void capture(Node copy, const Rels& rels, KeepUrls mode) {
  if (mode == KeepUrls::Link) stash_hyperlinks(copy, rels);
  else unwrap_hyperlinks(copy, rels, mode == KeepUrls::Inline);
  delist_paragraph(copy);
  strip_shading(copy);
  stash_images(copy, rels);
  drop_foreign_references(copy);
}

const text::Regex& bare_url() {
  static const text::Regex re(R"(https?://[^\s)]+)", text::kIgnoreCase);
  return re;
}

// A control that sits inside a paragraph holds runs, not paragraphs.
bool is_inline_sdt(Node sdt) {
  static const std::set<std::string_view> wrappers = {"w:sdtContent", "w:sdt",     "w:customXml", "w:smartTag",
                                                      "w:ins",        "w:del",     "w:hyperlink", "w:fldSimple",
                                                      "w:moveFrom",   "w:moveTo"};
  for (Node a = sdt.parent(); a; a = a.parent()) {
    if (is(a, "w:p")) return true;
    if (!wrappers.count(a.name())) return false;
  }
  return false;
}

}  // namespace

void set_image_source(const Document& doc) { settings().img_src = &doc; }

RichText cell_paragraphs(Node tc, const Rels& rels, KeepUrls keep_urls) {
  RichText out;
  for (Node p : iter_block_paragraphs(tc)) {
    Node copy = out.holder->append_copy(p);
    capture(copy, rels, keep_urls);
    out.paragraphs.push_back(copy);
  }
  strip_outside_fields(out.paragraphs);
  return out;
}

RichText paragraph_copies(const std::vector<Node>& paras, const Rels& rels, KeepUrls keep_urls) {
  RichText out;
  for (Node p : paras) {
    Node copy = out.holder->append_copy(p);
    capture(copy, rels, keep_urls);
    out.paragraphs.push_back(copy);
  }
  return out;
}

Rich sdt_paragraphs(Node sdt, const Rels& rels, KeepUrls keep_urls) {
  Node content = sdt_content(sdt);
  if (!sdt || is_placeholder_shown(sdt) || !content) return std::nullopt;
  RichText out;
  for (Node p : children(content_body(content), "w:p")) {
    Node copy = out.holder->append_copy(p);
    capture(copy, rels, keep_urls);
    out.paragraphs.push_back(copy);
  }
  if (out.empty()) return std::nullopt;
  strip_outside_fields(out.paragraphs);
  return out;
}

PressLinks extract_press_links(Node container, const Rels& rels) {
  static const text::Regex label(
      "^(?:additional information|additional info|further information|press coverage|press|coverage|link|links|"
      "source|see)\\s*[:\\-\u2013\u2014]*\\s*$",
      text::kIgnoreCase);
  static const text::Regex blanks("  +");
  PressLinks out;
  std::set<std::string> seen;
  auto add = [&](const std::string& url) {
    std::string u = text::rstrip_chars(text::trim(url), ".,);");
    if (!u.empty() && seen.insert(u).second) out.links.push_back(u);
  };
  if (!container) return out;
  container = content_body(container);
  if (settings().whole_descriptions) {
    // Into a form of the same directory the description travels as written, links and all.
    for (Node p : children(container, "w:p")) {
      Node copy = out.narrative.holder->append_copy(p);
      capture(copy, rels, KeepUrls::Link);
      out.narrative.paragraphs.push_back(copy);
    }
    auto& ps = out.narrative.paragraphs;
    while (!ps.empty() && !shows_content(ps.back())) ps.pop_back();
    return out;
  }
  for (Node p : children(container, "w:p")) {
    std::vector<std::string> link_urls, bare_urls;
    std::string outside;
    // Inline controls (an untagged answer box) hold runs and links of the paragraph.
    std::vector<Node> inline_children;
    std::function<void(Node)> flatten = [&](Node parent) {
      for (Node c = parent.first_child(); c; c = c.next_sibling()) {
        if (is(c, "w:sdt")) flatten(sdt_content(c));
        else inline_children.push_back(c);
      }
    };
    flatten(p);
    for (Node c : inline_children) {
      if (is(c, "w:hyperlink")) {
        std::string url = lookup(rels, c.attribute(R_ID).value());
        if (!url.empty() && !is_mail(url)) link_urls.push_back(url);
        else outside += text_of(c);
      } else if (is(c, "w:r")) {
        std::string txt = text_of(c);
        if (txt.find("://") == std::string::npos) {  // no URL: the pattern needs one
          outside += txt;
          continue;
        }
        for (const auto& m : bare_url().find_all(txt)) bare_urls.push_back(m.group(0));
        outside += bare_url().sub("", txt);
      }
    }
    outside = text::trim(outside);
    bool has_urls = !link_urls.empty() || !bare_urls.empty();
    if (!(has_urls && (outside.empty() || label.test(outside)))) {
      Node copy = out.narrative.holder->append_copy(p);
      unwrap_hyperlinks(copy, rels, false);
      if (!bare_urls.empty())
        for (Node t : iter(copy, "w:t")) {
          std::string s = t_text(t);
          if (bare_url().test(s)) set_t_text(t, blanks.sub(" ", bare_url().sub("", s)));
        }
      delist_paragraph(copy);
      // Pictures in a description travel like those of any other capture.
      stash_images(copy, rels);
      drop_foreign_references(copy);
      out.narrative.paragraphs.push_back(copy);
    }
    for (const auto& u : link_urls) add(u);
    for (const auto& u : bare_urls) add(u);
  }
  strip_outside_fields(out.narrative.paragraphs);
  // Trailing blank paragraphs go; one holding only a picture is not blank.
  auto& ps = out.narrative.paragraphs;
  while (!ps.empty() && !shows_content(ps.back())) ps.pop_back();
  return out;
}

void set_cell_rich(Node tc, const Rich& paragraphs) {
  if (!has_rich(paragraphs) || !tc) return;
  for (Node p : children(tc, "w:p")) tc.remove_child(p);
  for (Node p : paragraphs->paragraphs) tc.append_copy(p);
  apply_active_font(tc);
}

void set_sdt_rich(Node sdt, const Rich& paragraphs) {
  if (!has_rich(paragraphs) || !sdt) return;
  sdt_pr(sdt).remove_child("w:showingPlcHdr");
  Node content = sdt_content(sdt);
  if (!content) return;
  if (is_inline_sdt(sdt)) {
    // Paragraphs cannot nest: an inline control gets their runs, a break between paragraphs.
    while (content.first_child()) content.remove_child(content.first_child());
    bool first = true;
    for (Node p : paragraphs->paragraphs) {
      if (!first) content.append_child("w:r").append_child("w:br");
      first = false;
      for (Node c = p.first_child(); c; c = c.next_sibling())
        if (!is(c, "w:pPr")) content.append_copy(c);
    }
    apply_active_font(content);
    return;
  }
  Node body = content_body(content);
  for (Node p : children(body, "w:p")) body.remove_child(p);
  for (Node p : paragraphs->paragraphs) body.append_copy(p);
  apply_active_font(body);
}

void stash_hyperlinks(Node p, const Rels& rels) {
  for (Node h : iter(p, "w:hyperlink")) {
    std::string url = lookup(rels, h.attribute(R_ID).value());
    h.remove_attribute(R_ID);
    if (!url.empty()) set_attr(h, QV_URL, url.c_str());
  }
}

void unwrap_hyperlinks(Node p, const Rels& rels, bool keep_urls) {
  // Links nested in other inline wrappers are lifted too, innermost first, so none
  // keeps a relationship id of the source package.
  auto links = iter(p, "w:hyperlink");
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    Node h = *it;
    Node parent = h.parent();
    for (Node r : children(h, "w:r")) parent.insert_move_before(r, h);
    std::string url = lookup(rels, h.attribute(R_ID).value());
    if (keep_urls && !url.empty() && !is_mail(url)) plain_run_before(parent, h, " (" + url + ")");
    parent.remove_child(h);
  }
}

void delist_paragraph(Node p) {
  Node ppr = p.child("w:pPr");
  Node num = ppr.child("w:numPr");
  if (!ppr || !num) return;
  if (Node id = num.child("w:numId"); id && std::string_view(id.attribute("w:val").value()) == "0") return;
  int level = 0;
  std::string_view v = num.child("w:ilvl").attribute("w:val").value();
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), level);
  if (ec != std::errc() || ptr != v.data() + v.size()) level = 0;
  level = std::clamp(level, 0, 8);  // Word's list levels; bounds the indent a file can ask for
  ppr.remove_child(num);
  std::string indent(static_cast<size_t>(level) * 4, ' ');
  Node r = p.insert_child_after("w:r", ppr);
  Node t = r.append_child("w:t");
  t.append_attribute("xml:space") = "preserve";
  t.append_child(pugi::node_pcdata).set_value((indent + "\u2022 ").c_str());
}

void strip_shading(Node p) {
  for (Node rpr : iter(p, "w:rPr")) {
    while (Node h = rpr.child("w:highlight")) rpr.remove_child(h);
    while (Node s = rpr.child("w:shd")) rpr.remove_child(s);
  }
  Node ppr = p.child("w:pPr");
  while (Node s = ppr.child("w:shd")) ppr.remove_child(s);
}

bool shows_content(Node p) {
  for (Node e : iter_all(p))
    if (is(e, "w:drawing") || is(e, "w:pict") || is(e, "w:object")) return true;
  return !text::trim(paragraphs_text({p})).empty();
}

void stash_images(Node p, const Rels& rels) {
  Context& s = settings();
  const Document* src = s.img_src;
  if (!src) return;
  for (Node e : iter_all(p)) {
    std::string_view local = local_name(e);
    const char* ref_name = local == "imagedata" ? R_ID : local == "blip" ? "r:embed" : nullptr;
    if (!ref_name) continue;
    const char* ref = e.attribute(ref_name).value();
    if (!*ref) continue;
    std::string target = lookup(rels, ref);
    if (target.empty()) target = lookup(src->rels, ref);
    std::string low = text::lower(target);
    if (target.empty() || text::starts_with(low, "http") || text::starts_with(low, "mailto")) continue;
    if (s.mark_images_only) {
      set_attr(e, QV_IMG, "qvimg0");  // never issued: a save would leave it out
      e.remove_attribute(ref_name);
      continue;
    }
    std::string part = part_name(src->main_dir(), target);
    // A deflated picture travels as its package stored it, never compressed again; it is
    // checked only if a save writes it.
    const zip::Stored* stored = part.empty() ? nullptr : src->stored_part(part);
    const std::string* bytes = stored || part.empty() ? nullptr : src->part(part);
    if (!stored && !bytes) continue;
    std::string id = "qvimg" + std::to_string(++s.img_seq);
    if (stored) s.img_stash[id] = StashedImage{{}, extension_of(target), *stored};
    else s.img_stash[id] = StashedImage{*bytes, extension_of(target)};
    set_attr(e, QV_IMG, id.c_str());
    e.remove_attribute(ref_name);
  }
}

namespace {

// The field's kind is its first word, in any letter case.
bool reaches_outside(std::string_view instr) {
  size_t b = instr.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return false;
  size_t e = instr.find_first_of(" \t\r\n\"\\", b);
  std::string word = text::upper(std::string(instr.substr(b, e == std::string_view::npos ? e : e - b)));
  static const std::set<std::string, std::less<>> kinds = {"DDE",    "DDEAUTO", "INCLUDETEXT", "INCLUDEPICTURE",
                                                           "INCLUDE", "IMPORT", "LINK"};
  return kinds.count(word) > 0;
}

std::string own_text(Node n) {
  std::string out;
  for (Node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

}  // namespace

void strip_outside_fields(const std::vector<Node>& paragraphs) {
  std::uint64_t& count = settings().stripped_fields;
  std::vector<Node> doomed;
  // Simple fields: the element gives way to its result, innermost first.
  for (Node p : paragraphs) {
    auto simple = iter(p, "w:fldSimple");
    for (auto it = simple.rbegin(); it != simple.rend(); ++it) {
      Node f = *it;
      if (!reaches_outside(f.attribute("w:instr").value())) continue;
      Node parent = f.parent();
      while (Node c = f.first_child()) parent.insert_move_before(c, f);
      parent.remove_child(f);
      ++count;
    }
  }
  // Complex fields: begin, instruction, separate, result, end, in the runs' content.
  // Everything from begin to separate (nested fields of the instruction included) goes
  // with the end mark; the result stays.
  struct Frame {
    size_t from;  // index in `seen` of its begin mark
    std::string instr;
    bool in_instr = true;
    bool outside = false;
  };
  std::vector<Frame> open;
  std::vector<Node> seen;
  auto close_instr = [&](Frame& f) {
    f.in_instr = false;
    f.outside = reaches_outside(f.instr);
    if (!f.outside) return;
    doomed.insert(doomed.end(), seen.begin() + static_cast<std::ptrdiff_t>(f.from), seen.end());
    ++count;
  };
  for (Node p : paragraphs)
    for (Node r : iter(p, "w:r"))
      for (Node c = r.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || is(c, "w:rPr")) continue;
        if (is(c, "w:fldChar")) {
          std::string_view type = c.attribute("w:fldCharType").value();
          if (type == "begin") {
            open.push_back(Frame{seen.size(), {}});
            seen.push_back(c);
            continue;
          }
          if (open.empty()) continue;  // a stray mark: not ours to judge
          Frame& f = open.back();
          seen.push_back(c);
          if (f.in_instr && (type == "separate" || type == "end")) close_instr(f);
          else if (type == "end" && f.outside) doomed.push_back(c);
          if (type == "end") open.pop_back();
          continue;
        }
        if (is(c, "w:instrText") && !open.empty() && open.back().in_instr) open.back().instr += own_text(c);
        seen.push_back(c);
      }
  // A field cut off by the end of the answer: judged on what it showed so far.
  for (Frame& f : open)
    if (f.in_instr) close_instr(f);
  remove_all(std::move(doomed));
}

void drop_foreign_references(Node p) {
  // A section break does not belong in a carried answer, and its header and footer
  // references point into the source package.
  if (Node sect = p.child("w:pPr").child("w:sectPr")) sect.parent().remove_child(sect);

  static const std::set<std::string_view> notes = {
      "w:footnoteReference", "w:endnoteReference", "w:commentReference", "w:commentRangeStart",
      "w:commentRangeEnd",   "o:OLEObject",        "w:control",          "a:hlinkClick",
      "a:hlinkHover",        "w:subDoc",           "w:objectEmbed",      "w:objectLink"};
  std::vector<Node> doomed;
  for (Node e : iter_all(p)) {
    if (notes.count(e.name())) {
      doomed.push_back(e);
    } else if (local_name(e) == "svgBlip") {
      // the SVG variant: the bitmap of the same picture still shows
      Node ext = e.parent();
      doomed.push_back(is(ext, "a:ext") ? ext : e);
    }
  }
  remove_all(doomed);

  // A picture that could not be carried keeps its frame but no reference.
  for (Node e : iter_all(p)) {
    std::string_view local = local_name(e);
    if (local != "blip" && local != "imagedata") continue;
    std::vector<pugi::xml_attribute> refs;
    for (auto a : e.attributes())
      if (std::strncmp(a.name(), "r:", 2) == 0 || std::strcmp(a.name(), "o:relid") == 0) refs.push_back(a);
    for (auto a : refs) e.remove_attribute(a);
  }

  // Anything else that names a source relationship (charts, diagrams, ink, VML fills)
  // goes with the drawing that holds it.
  doomed.clear();
  for (Node e : iter_all(p)) {
    bool refers = false;
    for (auto a : e.attributes())
      if (std::strncmp(a.name(), "r:", 2) == 0 || std::strcmp(a.name(), "o:relid") == 0) refers = true;
    if (!refers) continue;
    Node holder;
    for (Node a = e; a && a != p && !holder; a = a.parent())
      if (is(a, "mc:AlternateContent")) holder = a;
    for (Node a = e; a && a != p && !holder; a = a.parent())
      if (is(a, "w:drawing") || is(a, "w:pict") || is(a, "w:object")) holder = a;
    if (holder) {
      doomed.push_back(holder);
    } else {
      std::vector<pugi::xml_attribute> refs;
      for (auto a : e.attributes())
        if (std::strncmp(a.name(), "r:", 2) == 0 || std::strcmp(a.name(), "o:relid") == 0) refs.push_back(a);
      for (auto a : refs) e.remove_attribute(a);
    }
  }
  remove_all(doomed);
}

}  // namespace qv::docx_io
