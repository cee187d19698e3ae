/*
 * Reads the text, links and control values of Word paragraphs, cells and content controls as plain
 * strings, and writes new text back into the same XML. Reading a cell goes through one walk over
 * its block paragraphs and one plain renderer, with a link-aware variant when relationships are
 * given. Writing ends in set_t, which fills a w:t; cell and control writers apply the font and
 * colour settings afterwards, so those must be in place before the call. New paragraphs are built
 * inside a Detached, whose document owns their nodes.
 */
#include "docx_io/text.h"

#include "docx_io/child_order.h"
#include "docx_io/format.h"
#include "util/text.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace qv::docx_io {

namespace {

// Character content of one element (its text and CDATA children).
std::string own_text(Node n) {
  std::string out;
  for (Node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  return out;
}

// Plain rendering of everything under `n`; paragraph properties hold tab stops, not tabs,
// and run properties hold no text at all.
void render_plain(Node n, std::string& out) {
  // Returning false keeps the walk out of an element's children; returning true goes on, so runs
  // inside hyperlinks and inline controls are rendered too. Field instructions add nothing, as
  // w:instrText is not among the names looked for.
  walk_pruned(n, [&](Node e) {
    const char* name = e.name();
    // Every element this looks for is a "w:" one: the rest of the name tells them apart.
    if (name[0] != 'w' || name[1] != ':') return true;
    const std::string_view local(name + 2);
    if (local == "rPr" || local == "pPr") return false;
    if (local == "t") {
      out += own_text(e);
      return false;
    }
    if (local == "br" || local == "cr") out += "\n";
    else if (local == "tab") out += "\t";
    return true;
  });
}

std::string lookup(const Rels& rels, Node link) {
  // A missing r:id and an id without a relationship both give an empty URL, which callers treat as
  // no link.
  const char* id = link.attribute(R_ID).value();
  if (!*id) return {};
  auto it = rels.find(id);
  return it == rels.end() ? std::string() : it->second;
}

bool is_mail(std::string_view url) { return text::starts_with(text::lower(url.substr(0, 7)), "mailto:"); }

const text::Regex& instr_hyperlink() {
  // The quoted target must follow the keyword directly. An instruction with a switch in between,
  // such as HYPERLINK \l "top", does not match, so jumps to bookmarks are not reported as links.
  static const text::Regex re(R"re(HYPERLINK\s+"([^"]+)")re", text::kIgnoreCase);
  return re;
}

void set_t(Node t, std::string_view s) {
  while (t.first_child()) t.remove_child(t.first_child());
  // The view may not end in a null character, which set_value needs, hence the string copy. The
  // "preserve" below keeps Word from dropping blanks at either end of the text.
  t.append_child(pugi::node_pcdata).set_value(std::string(s).c_str());
  pugi::xml_attribute sp = t.attribute(XML_SPACE);
  if (!sp) sp = t.append_attribute(XML_SPACE);
  sp.set_value("preserve");
}

// Text of a run's w:t descendants, joined.
std::string run_t_text(Node r) {
  std::string s;
  for (Node t : iter(r, "w:t")) s += own_text(t);
  return s;
}

}  // namespace

// ------------------------------------------------------------------ reading

namespace {

// Calls `f` on each block paragraph of `el` in order, without collecting them.
template <typename F>
void each_block_paragraph(Node el, F&& f) {
  for (Node c = el.first_child(); c; c = c.next_sibling()) {
    if (is(c, "w:p")) {
      f(c);
    } else if (is(c, "w:sdt")) {
      // A paragraph-level control holds its answer's paragraphs (Word and LibreOffice both write it).
      each_block_paragraph(sdt_content(c), f);
    } else if (is(c, "w:customXml")) {
      each_block_paragraph(c, f);
    } else if (is(c, "w:tbl")) {
      // Nested tables are read row by row and cell by cell, each cell through the same walk, so
      // their paragraphs come out where the table stands between its neighbours.
      for (Node tr = c.child("w:tr"); tr; tr = tr.next_sibling("w:tr"))
        for (Node tc = tr.child("w:tc"); tc; tc = tc.next_sibling("w:tc")) each_block_paragraph(tc, f);
    }
  }
}

}  // namespace

std::vector<Node> iter_block_paragraphs(Node el) {
  std::vector<Node> out;
  each_block_paragraph(el, [&](Node p) { out.push_back(p); });
  return out;
}

std::string para_text_with_breaks(Node p) {
  std::string out;
  render_plain(p, out);
  return out;
}

std::string para_text_links(Node p, const Rels& rels, bool keep_urls) {
  std::string out;
  for (Node c = p.first_child(); c; c = c.next_sibling()) {
    if (is(c, "w:sdt")) {
      // An inline control's answer is part of the paragraph; its links render as links.
      Node content = sdt_content(c);
      out += para_text_links(content, rels, keep_urls);
    } else if (is(c, "w:hyperlink")) {
      std::string display = text_of(c);
      // With keep_urls off the URL stays empty, which leads to the display text alone, just as for
      // mail links and unknown ids.
      std::string url = keep_urls ? lookup(rels, c) : std::string();
      if (is_mail(url)) url.clear();
      // For a target U, the display "Report" gives "Report (U)", an empty display gives "U", and a
      // display that already contains U is left as it is, so the URL is not shown twice.
      if (!url.empty() && display.find(url) == std::string::npos)
        out += display.empty() ? url : display + " (" + url + ")";
      else
        out += display;
    } else if (is(c, "w:r")) {
      render_plain(c, out);
    }
  }
  return out;
}

std::string cell_text(Node tc, const Rels& rels, bool keep_urls) {
  std::string out;
  bool first = true;
  each_block_paragraph(tc, [&](Node p) {
    if (!first) out += '\n';
    first = false;
    // Without relationships no URL could be resolved, so the plain renderer is enough; it still
    // finds the display text inside hyperlinks.
    if (rels.empty())
      render_plain(p, out);
    else
      out += para_text_links(p, rels, keep_urls);
  });
  // Trimming the joined text drops empty paragraphs at both ends but keeps those in between: "",
  // "A", "", "B" becomes "A", a blank line, "B".
  return text::trim(out);
}

std::string paragraphs_text(const std::vector<Node>& paras) {
  std::vector<std::string> lines;
  for (Node p : paras) lines.push_back(para_text_with_breaks(p));
  return text::trim(text::join(lines, "\n"));
}

// Collects links in three passes: relationship hyperlinks, simple fields, then complex fields. The
// result follows that order, not the order in the cell.
std::vector<Link> cell_links(Node tc, const Rels& rels) {
  if (!tc) return {};
  std::vector<Link> found;
  for (Node h : iter(tc, "w:hyperlink")) {
    std::string url = text::trim(lookup(rels, h));
    if (!url.empty() && !is_mail(url)) found.emplace_back(text::trim(text_of(h)), url);
  }
  for (Node f : iter(tc, "w:fldSimple")) {
    auto m = instr_hyperlink().search(f.attribute("w:instr").value());
    if (m) found.emplace_back(text::trim(text_of(f)), text::trim(m.group(1)));
  }
  std::vector<Node> paras = is(tc, "w:p") ? std::vector<Node>{tc} : iter_block_paragraphs(tc);
  for (Node p : paras) {
    // A complex field is a series of runs: begin, instruction, separate, displayed result, end.
    // The state starts anew with each paragraph, so a link is reported when its markers lie in
    // direct runs of one paragraph.
    enum { None, Instr, Display } state = None;
    std::string url, display, instr;
    for (Node r = p.child("w:r"); r; r = r.next_sibling("w:r")) {
      if (Node fc = r.child("w:fldChar")) {
        std::string_view type = fc.attribute("w:fldCharType").value();
        if (type == "begin") {
          state = Instr;
          url.clear();
          display.clear();
          instr.clear();
        } else if (type == "separate") {
          state = Display;
        } else if (type == "end") {
          // Fields of another kind, such as page numbers, leave the URL empty and add nothing.
          if (!url.empty()) found.emplace_back(text::trim(display), text::trim(url));
          state = None;
        }
        continue;
      }
      if (state == Instr) {
        // Word often splits one instruction over several runs: read it as a whole.
        for (Node it = r.child("w:instrText"); it; it = it.next_sibling("w:instrText")) instr += own_text(it);
        // The search is repeated over the joined text after each run. With 'HYPERLINK "a' and 'b"'
        // in two runs, the first search finds no closing quote and the second yields "ab".
        auto all = instr_hyperlink().find_all(instr);
        if (!all.empty()) url = all.back().group(1);
      } else if (state == Display) {
        display += run_t_text(r);
      }
    }
  }
  std::vector<Link> out;
  std::set<std::string> seen;
  // The first link found for a URL wins and supplies the display text. A relationship hyperlink
  // therefore beats a field with the same target, even if the field stands earlier in the cell.
  for (auto& [disp, url] : found) {
    if (url.empty() || is_mail(url) || seen.count(url)) continue;
    seen.insert(url);
    out.emplace_back(disp.empty() ? url : disp, url);
  }
  return out;
}

bool is_placeholder_shown(Node sdt) { return static_cast<bool>(sdt_pr(sdt).child("w:showingPlcHdr")); }

std::string get_sdt_text(Node sdt) {
  // The prompt is ordinary text in the content, so without this test it would be returned as an
  // answer.
  if (is_placeholder_shown(sdt)) return {};
  return text::trim(text_of(sdt_content(sdt)));
}

// Absent means the control is no checkbox; a checkbox without a stored state reads as false.
std::optional<bool> get_checkbox(Node sdt) {
  Node box = sdt_pr(sdt).child("w14:checkbox");
  if (!box) return std::nullopt;
  std::string_view v = box.child("w14:checked").attribute("w14:val").value();
  return v == "1" || v == "true";
}

std::optional<std::string> legacy_dropdown_value(Node scope) {
  Node list = scope.find_node([](Node n) { return is(n, "w:ddList"); });
  if (!list) return std::nullopt;
  // w:result, the user's choice, takes precedence over w:default, and with neither the first entry
  // counts. The index starts at 0: with three entries, 2 gives the third and 3 gives an empty
  // string, while a scope without a list gives nullopt.
  long index = 0;
  if (Node r = list.child("w:result")) index = std::strtol(r.attribute("w:val").value(), nullptr, 10);
  if (Node d = list.child("w:default"); d && !list.child("w:result"))
    index = std::strtol(d.attribute("w:val").value(), nullptr, 10);
  auto entries = children(list, "w:listEntry");
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return std::string();
  return std::string(entries[static_cast<size_t>(index)].attribute("w:val").value());
}

bool is_field_only_paragraph(Node p) {
  // The renderer skips field instructions, so a paragraph with markers and an instruction but no
  // displayed result counts as empty here.
  return p.find_node([](Node n) { return is(n, "w:fldChar"); }) && text::trim(para_text_with_breaks(p)).empty();
}

std::vector<std::optional<std::string>> dropdown_values(Node sdt) {
  std::vector<std::optional<std::string>> out;
  for (Node item : children(sdt_pr(sdt).child("w:dropDownList"), "w:listItem")) {
    // An item without w:value keeps its place as nullopt, distinct from an item whose value is
    // empty.
    pugi::xml_attribute v = item.attribute("w:value");
    out.push_back(v ? std::optional<std::string>(v.value()) : std::nullopt);
  }
  return out;
}

// ------------------------------------------------------------------ writing

void add_text_runs(Node paragraph, std::string_view text, Node rpr_template) {
  if (!paragraph) return;
  auto lines = text::split(text, "\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    Node r = paragraph.append_child("w:r");
    // The properties go in before anything else because w:rPr must be the first child of a run.
    // The break then precedes the text, so "A\nB" becomes a run with "A" and a run with a break
    // and "B".
    if (rpr_template) r.append_copy(rpr_template);
    if (i > 0) r.append_child("w:br");
    set_t(r.append_child("w:t"), lines[i]);
  }
}

void set_paragraph_text(Node paragraph, std::string_view text) {
  if (!paragraph) return;
  // The template's run goes away below, so keep a copy of its properties.
  pugi::xml_document scratch;
  Node tmpl;
  // The first run alone serves as the template; when it has no properties, the new runs get none.
  if (Node rpr = paragraph.child("w:r").child("w:rPr")) tmpl = scratch.append_copy(rpr);
  for (Node r : children(paragraph, "w:r")) paragraph.remove_child(r);
  add_text_runs(paragraph, text, tmpl);
}

void set_cell_text(Node tc, std::string_view text) {
  if (!tc) return;
  auto paras = children(tc, "w:p");
  // Word requires at least one paragraph in a cell, so an empty cell gets one to write into.
  if (paras.empty()) paras.push_back(tc.append_child("w:p"));
  set_paragraph_text(paras[0], text);
  // Further paragraphs lose their runs but stay in place with their own properties.
  for (size_t i = 1; i < paras.size(); ++i)
    for (Node r : children(paras[i], "w:r")) paras[i].remove_child(r);
  // Font and colour come last because they work on the finished runs; the colour map is matched
  // against a run's text.
  apply_active_font(tc);
  apply_text_color(tc);
}

void append_cell_text(Node tc, std::string_view text) {
  auto paras = children(tc, "w:p");
  if (text.empty() || paras.empty()) return;
  // The target becomes the last paragraph with non-blank text: for "A", "B", "" the addition joins
  // "B". The format is that of the last run with properties in such paragraphs, so it may come
  // from before the target.
  Node target, fmt;
  for (Node p : paras) {
    auto runs = children(p, "w:r");
    bool has_text = false;
    for (Node r : runs)
      if (!text::trim(run_t_text(r)).empty()) has_text = true;
    if (!has_text) continue;
    target = p;
    for (Node r : runs)
      if (Node rpr = r.child("w:rPr")) fmt = rpr;
  }
  if (!target) target = paras.back();
  Node last_t;
  for (Node r : children(target, "w:r"))
    for (Node t : iter(r, "w:t")) last_t = t;
  if (last_t) {
    std::string s = own_text(last_t);
    // Blanks at the old end are cut so that the added text decides the spacing: "Yes  " and "; No"
    // give "Yes; No".
    if (!s.empty()) set_t(last_t, text::rtrim(s));
  }
  Node r = target.append_child("w:r");
  if (fmt) r.append_copy(fmt);
  set_t(r.append_child("w:t"), text);
  // The font is applied to the new run alone, leaving the existing text as it was.
  apply_active_font(r);
}

void clear_placeholder_style(Node content) {
  for (Node r : iter(content, "w:r")) {
    Node rpr = r.child("w:rPr");
    // Other character styles stay, since they belong to the control's intended look.
    for (Node st : children(rpr, "w:rStyle"))
      if (std::strcmp(st.attribute("w:val").value(), "PlaceholderText") == 0) rpr.remove_child(st);
  }
}

void set_sdt_text(Node sdt, std::string_view text) {
  Node pr = sdt_pr(sdt);
  // The flag must go, or get_sdt_text would keep reporting the control as unanswered.
  pr.remove_child("w:showingPlcHdr");
  Node content = sdt_content(sdt);
  if (!content) return;
  clear_placeholder_style(content);
  auto ts = iter(content, "w:t");
  if (!ts.empty()) {
    // The first w:t takes the whole text and the others are emptied, not removed, so their runs
    // survive. "Click" and " here" become the new text and "".
    set_t(ts[0], text);
    for (size_t i = 1; i < ts.size(); ++i) set_t(ts[i], "");
  } else {
    auto ps = iter(content, "w:p");
    // An inline control has no paragraph of its own, so its run goes straight into the content.
    plain_run(ps.empty() ? content : ps[0], text);
  }
  apply_active_font(content);
  apply_text_color(content);
}

void set_checkbox(Node sdt, bool value) {
  Node box = sdt_pr(sdt).child("w14:checkbox");
  if (!box) return;
  Node checked = ensure_child(box, "w14:checked");
  pugi::xml_attribute v = checked.attribute("w14:val");
  if (!v) v = checked.append_attribute("w14:val");
  v.set_value(value ? "1" : "0");
  // The stored state and the visible symbol are separate in the file and are changed together;
  // without a w:t the state alone changes.
  auto ts = iter(sdt_content(sdt), "w:t");
  if (!ts.empty()) set_t(ts[0], value ? CHECKED_SYMBOL : UNCHECKED_SYMBOL);
}

void set_dropdown(Node sdt, std::string_view value) { set_sdt_text(sdt, value); }

// ------------------------------------------------------------------ builders

Detached::Detached() : doc_(std::make_shared<pugi::xml_document>()) {}

Node plain_run(Node parent, std::string_view text) {
  if (!parent) return {};
  Node r = parent.append_child("w:r");
  set_t(r.append_child("w:t"), text);
  return r;
}

Detached make_paragraph(std::string_view text, bool bold) {
  Detached d;
  // The node lives in the document that the Detached shares, so it is usable while a copy of that
  // Detached exists.
  d.node_ = d.doc_->append_child("w:p");
  pugi::xml_document scratch;
  Node rpr;
  if (bold) {
    rpr = scratch.append_child("w:rPr");
    rpr.append_child("w:b");
  }
  add_text_runs(d.node_, text, rpr);
  return d;
}

Detached make_hyperlink_paragraph(std::string_view rid, std::string_view text, std::string_view prefix,
                                  std::string_view suffix) {
  Detached d;
  Node p = d.node_ = d.doc_->append_child("w:p");
  if (!prefix.empty()) plain_run(p, prefix);
  Node link = p.append_child("w:hyperlink");
  // The id is written as given; the part that receives the paragraph must hold a relationship with
  // that id.
  link.append_attribute(R_ID) = std::string(rid).c_str();
  Node r = link.append_child("w:r");
  Node rpr = r.append_child("w:rPr");
  // The schema fixes the order inside w:rPr, with w:color before w:u.
  rpr.append_child("w:color").append_attribute("w:val") = LINK_COLOR;
  rpr.append_child("w:u").append_attribute("w:val") = "single";
  set_t(r.append_child("w:t"), text);
  if (!suffix.empty()) plain_run(p, suffix);
  return d;
}

Detached make_press_paragraph(std::string_view rid, std::string_view line, std::string_view display,
                              std::string_view url) {
  // With the line "Read the report today" and the display "report", the link sits between "Read
  // the " and " today". If the line lacks the display, the link comes first and the line follows
  // after two blanks; an empty display shows the URL instead.
  size_t at = display.empty() ? std::string_view::npos : line.find(display);
  if (at != std::string_view::npos)
    return make_hyperlink_paragraph(rid, display, line.substr(0, at), line.substr(at + display.size()));
  return make_hyperlink_paragraph(rid, display.empty() ? url : display, "",
                                  line.empty() ? "" : "  " + std::string(line));
}

}  // namespace qv::docx_io
