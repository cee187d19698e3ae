// Local versions of the Word-layer text and rich operations and of the Legal 500 value
// grammar, kept behind deps.h until the shared modules provide them.
#include "legal500_old/deps.h"

#include "util/text.h"

#include <algorithm>
#include <cstring>

namespace qv::legal500_old::dep {

namespace {

const Rels* usable(const Rels* rels) { return rels && !rels->empty() ? rels : nullptr; }

std::string url_of(Node link, const Rels* rels) {
  if (!rels) return "";
  auto id = link.attribute("r:id");
  if (!id) return "";
  auto it = rels->find(id.value());
  return it == rels->end() ? "" : it->second;
}

bool is_mail(const std::string& url) { return text::starts_with(text::lower(url), "mailto:"); }

void render_plain(Node n, std::string& out) {
  for (Node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (docx_io::is(c, "w:pPr")) continue;
    if (docx_io::is(c, "w:t")) {
      out += c.text().get();
    } else if (docx_io::is(c, "w:br") || docx_io::is(c, "w:cr")) {
      out += "\n";
    } else if (docx_io::is(c, "w:tab")) {
      out += "\t";
    } else {
      render_plain(c, out);
    }
  }
}

std::string para_text_links(Node p, const Rels* rels, bool keep_urls) {
  std::string out;
  for (Node c = p.first_child(); c; c = c.next_sibling()) {
    if (docx_io::is(c, "w:hyperlink")) {
      std::string disp = docx_io::text_of(c);
      std::string url = keep_urls ? url_of(c, rels) : "";
      if (is_mail(url)) url.clear();
      if (!url.empty() && disp.find(url) == std::string::npos)
        out += disp.empty() ? url : disp + " (" + url + ")";
      else
        out += disp;
    } else if (docx_io::is(c, "w:r")) {
      render_plain(c, out);
    }
  }
  return out;
}

Node add_t(Node r, const std::string& s) {
  Node t = r.append_child("w:t");
  t.append_attribute(docx_io::XML_SPACE) = "preserve";
  t.text().set(s.c_str());
  return t;
}

void add_text_runs(Node p, const std::string& text, Node rpr) {
  auto lines = text::split(text, "\n");
  for (size_t i = 0; i < lines.size(); ++i) {
    Node r = p.append_child("w:r");
    if (rpr) r.append_copy(rpr);
    if (i) r.append_child("w:br");
    add_t(r, lines[i]);
  }
}

void remove_direct(Node n, const char* name) {
  for (Node c : docx_io::children(n, name)) n.remove_child(c);
}

Node run_plain(Node parent, const std::string& s) {
  Node r = parent.append_child("w:r");
  add_t(r, s);
  return r;
}

// Lifts the runs of every hyperlink into the paragraph, dropping the link itself.
void unwrap_hyperlinks(Node p) {
  for (Node link : docx_io::iter(p, "w:hyperlink")) {
    Node parent = link.parent();
    for (Node r : docx_io::children(link, "w:r")) parent.insert_copy_before(r, link);
    parent.remove_child(link);
  }
}

void delist(Node p) {
  Node ppr = p.child("w:pPr");
  Node num = ppr.child("w:numPr");
  if (!ppr || !num) return;
  if (std::string(num.child("w:numId").attribute("w:val").value()) == "0") return;
  int level = 0;
  try {
    level = std::stoi(num.child("w:ilvl").attribute("w:val").value());
  } catch (...) {
    level = 0;
  }
  ppr.remove_child(num);
  Node r = p.insert_child_after("w:r", ppr);
  add_t(r, std::string(4 * std::max(level, 0), ' ') + "\u2022 ");
}

void strip_shading(Node p) {
  for (Node rpr : docx_io::iter(p, "w:rPr")) {
    remove_direct(rpr, "w:highlight");
    remove_direct(rpr, "w:shd");
  }
  remove_direct(p.child("w:pPr"), "w:shd");
}

// Without the shared picture stash a picture's reference would dangle in the target,
// so pictures and other package references are left out of the copy.
void drop_package_refs(Node p) {
  for (const char* name : {"w:drawing", "w:pict", "w:object", "w:commentReference", "w:footnoteReference",
                           "w:endnoteReference"})
    for (Node e : docx_io::iter(p, name)) e.parent().remove_child(e);
  for (Node e : docx_io::iter_all(p))
    for (pugi::xml_attribute a = e.first_attribute(); a;) {
      pugi::xml_attribute next = a.next_attribute();
      if (std::strncmp(a.name(), "r:", 2) == 0) e.remove_attribute(a);
      a = next;
    }
}

}  // namespace

// ---- reading

std::vector<Node> block_paragraphs(Node el) {
  std::vector<Node> out;
  for (Node c = el.first_child(); c; c = c.next_sibling()) {
    if (docx_io::is(c, "w:p")) {
      out.push_back(c);
    } else if (docx_io::is(c, "w:tbl")) {
      for (Node tr : docx_io::table_rows(c))
        for (Node tc : docx_io::row_cells(tr))
          for (Node p : block_paragraphs(tc)) out.push_back(p);
    }
  }
  return out;
}

std::string para_text(Node p) {
  std::string out;
  render_plain(p, out);
  return out;
}

std::string cell_text(Node tc, const Rels* rels, bool keep_urls) {
  if (!tc) return "";
  rels = usable(rels);
  std::vector<std::string> parts;
  for (Node p : block_paragraphs(tc)) parts.push_back(rels ? para_text_links(p, rels, keep_urls) : para_text(p));
  return text::trim(text::join(parts, "\n"));
}

std::string paragraphs_text(const std::vector<Node>& paras) {
  std::vector<std::string> parts;
  for (Node p : paras) parts.push_back(para_text(p));
  return text::trim(text::join(parts, "\n"));
}

bool is_placeholder_shown(Node sdt) {
  Node pr = docx_io::sdt_pr(sdt);
  return pr && pr.child("w:showingPlcHdr");
}

std::string get_sdt_text(Node sdt) {
  if (is_placeholder_shown(sdt)) return "";
  return text::trim(docx_io::text_of(docx_io::sdt_content(sdt)));
}

std::vector<std::optional<std::string>> dropdown_values(Node sdt) {
  std::vector<std::optional<std::string>> out;
  Node dd = docx_io::sdt_pr(sdt).child("w:dropDownList");
  for (Node item : docx_io::children(dd, "w:listItem")) {
    auto v = item.attribute("w:value");
    out.push_back(v ? std::optional<std::string>(v.value()) : std::nullopt);
  }
  return out;
}

// ---- writing

void set_paragraph_text(Node p, const std::string& text) {
  if (!p) return;
  Node rpr = p.child("w:r").child("w:rPr");
  pugi::xml_document keep;
  if (rpr) rpr = keep.append_copy(rpr);
  remove_direct(p, "w:r");
  add_text_runs(p, text, rpr);
}

void set_cell_text(Node tc, const std::string& text) {
  if (!tc) return;
  auto paras = docx_io::children(tc, "w:p");
  if (paras.empty()) paras.push_back(tc.append_child("w:p"));
  set_paragraph_text(paras[0], text);
  for (size_t i = 1; i < paras.size(); ++i) remove_direct(paras[i], "w:r");
}

void append_cell_text(Node tc, const std::string& text) {
  auto paras = docx_io::children(tc, "w:p");
  if (text.empty() || paras.empty()) return;
  Node target, fmt;
  for (Node p : paras) {
    bool has = false;
    for (Node r : docx_io::children(p, "w:r"))
      if (!text::trim(docx_io::text_of(r)).empty()) has = true;
    if (!has) continue;
    target = p;
    for (Node r : docx_io::children(p, "w:r"))
      if (r.child("w:rPr")) fmt = r.child("w:rPr");
  }
  if (!target) target = paras.back();
  Node last_t;
  for (Node r : docx_io::children(target, "w:r"))
    for (Node t : docx_io::children(r, "w:t")) last_t = t;
  if (last_t && *last_t.text().get()) last_t.text().set(text::rtrim(last_t.text().get()).c_str());
  Node r = target.append_child("w:r");
  if (fmt) r.append_copy(fmt);
  add_t(r, text);
}

void set_dropdown(Node sdt, const std::string& value) {
  Node pr = docx_io::sdt_pr(sdt);
  remove_direct(pr, "w:showingPlcHdr");
  Node content = docx_io::sdt_content(sdt);
  if (!content) return;
  for (Node st : docx_io::iter(content, "w:rStyle"))
    if (std::string(st.attribute("w:val").value()) == "PlaceholderText") st.parent().remove_child(st);
  auto ts = docx_io::iter(content, "w:t");
  if (!ts.empty()) {
    for (size_t i = 0; i < ts.size(); ++i) {
      if (!ts[i].attribute(docx_io::XML_SPACE)) ts[i].append_attribute(docx_io::XML_SPACE) = "preserve";
      ts[i].text().set(i == 0 ? value.c_str() : "");
    }
    return;
  }
  auto ps = docx_io::iter(content, "w:p");
  run_plain(ps.empty() ? content : ps[0], value);
}

Node insert_paragraph_before(Node parent, Node ref, const std::string& text) {
  Node p = parent.insert_child_before("w:p", ref);
  add_text_runs(p, text, Node());
  return p;
}

Node append_paragraph(Node parent, const std::string& text) {
  Node p = parent.append_child("w:p");
  add_text_runs(p, text, Node());
  return p;
}

Node insert_page_break_before(Node parent, Node ref) {
  Node p = parent.insert_child_before("w:p", ref);
  p.append_child("w:r").append_child("w:br").append_attribute("w:type") = "page";
  return p;
}

Node append_hyperlink_paragraph(Node parent, const std::string& rid, const std::string& text,
                                const std::string& prefix, const std::string& suffix) {
  Node p = parent.append_child("w:p");
  if (!prefix.empty()) run_plain(p, prefix);
  Node link = p.append_child("w:hyperlink");
  link.append_attribute(docx_io::R_ID) = rid.c_str();
  Node r = link.append_child("w:r");
  Node rpr = r.append_child("w:rPr");
  rpr.append_child("w:color").append_attribute("w:val") = "0563C1";
  rpr.append_child("w:u").append_attribute("w:val") = "single";
  add_t(r, text);
  if (!suffix.empty()) run_plain(p, suffix);
  return p;
}

std::string add_hyperlink(docx_io::Document& doc, const std::string& url) {
  return doc.add_rel(docx_io::REL_HYPERLINK, url, true);
}

// ---- rich content

void set_image_source(docx_io::Document&) {}

model::Rich cell_paragraphs(Node tc, const Rels*) {
  if (!tc) return std::nullopt;
  model::RichText rich;
  for (Node p : block_paragraphs(tc)) {
    Node copy = rich.holder->append_copy(p);
    unwrap_hyperlinks(copy);
    delist(copy);
    strip_shading(copy);
    drop_package_refs(copy);
    rich.paragraphs.push_back(copy);
  }
  if (rich.empty()) return std::nullopt;
  return rich;
}

void set_cell_rich(Node tc, const model::Rich& rich) {
  if (!tc || !model::has_rich(rich)) return;
  remove_direct(tc, "w:p");
  for (Node p : rich->paragraphs) tc.append_copy(p);
}

PressSplit extract_press_links(Node container, const Rels* rels) {
  static const text::Regex bare("https?://[^\\s)]+", text::kIgnoreCase);
  static const text::Regex label(
      "(?i)^(?:additional information|additional info|further information|press coverage|press|coverage|link|"
      "links|source|see)\\s*[:\\-\u2013\u2014]*\\s*$");
  static const text::Regex blanks("  +");
  PressSplit out;
  if (!container) return out;
  container = docx_io::content_body(container);
  model::RichText narrative;
  std::vector<std::string> seen;
  auto add_url = [&](const std::string& u) {
    std::string v = text::rstrip_chars(text::trim(u), ".,);");
    if (v.empty() || std::find(seen.begin(), seen.end(), v) != seen.end()) return;
    seen.push_back(v);
    out.links.push_back(v);
  };
  for (Node p : docx_io::children(container, "w:p")) {
    std::vector<std::string> link_urls, bare_urls;
    std::string outside;
    for (Node c = p.first_child(); c; c = c.next_sibling()) {
      if (docx_io::is(c, "w:hyperlink")) {
        std::string url = url_of(c, rels);
        if (!url.empty() && !is_mail(url))
          link_urls.push_back(url);
        else
          outside += docx_io::text_of(c);
      } else if (docx_io::is(c, "w:r")) {
        std::string t = docx_io::text_of(c);
        for (auto& m : bare.find_all(t)) bare_urls.push_back(m.group());
        outside += bare.sub("", t);
      }
    }
    outside = text::trim(outside);
    bool has_urls = !link_urls.empty() || !bare_urls.empty();
    if (has_urls && (outside.empty() || label.fullmatch(outside))) {
      for (auto& u : link_urls) add_url(u);
      for (auto& u : bare_urls) add_url(u);
      continue;
    }
    Node copy = narrative.holder->append_copy(p);
    unwrap_hyperlinks(copy);
    if (!bare_urls.empty())
      for (Node t : docx_io::iter(copy, "w:t")) {
        std::string s = t.text().get();
        if (!bare.test(s)) continue;
        t.text().set(blanks.sub(" ", bare.sub("", s)).c_str());
      }
    delist(copy);
    drop_package_refs(copy);
    narrative.paragraphs.push_back(copy);
    for (auto& u : link_urls) add_url(u);
    for (auto& u : bare_urls) add_url(u);
  }
  while (!narrative.paragraphs.empty() && text::trim(docx_io::text_of(narrative.paragraphs.back())).empty())
    narrative.paragraphs.pop_back();
  if (!narrative.empty()) out.narrative = std::move(narrative);
  return out;
}

NoTextColor::NoTextColor() = default;
NoTextColor::~NoTextColor() = default;

// ---- Legal 500 value grammar

namespace {

const char* const kTrail = " ,;:\u00a0\u2013\u2014-";

const std::vector<std::string>& role_words() {
  static const std::vector<std::string> v = {
      "the", "a", "an", "lender", "lenders", "borrower", "borrowers", "seller", "sellers", "buyer", "buyers",
      "purchaser", "purchasers", "vendor", "vendors", "sponsor", "sponsors", "agent", "agents", "guarantor",
      "guarantors", "counsel", "co-counsel", "adviser", "advisor", "advisers", "advisors", "lawyer", "lawyers",
      "local", "sole", "joint", "issuer", "issuers", "underwriter", "underwriters", "arranger", "arrangers",
      "trustee", "creditor", "creditors", "debtor", "debtors", "shareholder", "shareholders", "consortium", "group",
      "pool", "manager", "managers", "investor", "investors", "bidder", "bidders", "claimant", "defendant",
      "respondent", "applicant", "of", "to", "and"};
  return v;
}

bool is_role_word(const std::string& w) {
  std::string s = text::lower(text::strip_chars(w, ".,()'\u2019"));
  auto& v = role_words();
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool looks_like_role(const std::string& t0) {
  std::string t = text::trim(t0);
  if (t.empty()) return false;
  std::u32string u = text::to_u32(t);
  std::string first = text::from_u32(u.substr(0, 1));
  if (text::lower(first) == first && text::upper(first) != first) return true;
  for (auto& w : text::words(t))
    if (is_role_word(w)) return true;
  return false;
}

const text::Regex& role_start() {
  static const text::Regex re(
      "\\b(?:is|was|are|were)\\b|\\b(?:advising|advised|advises|acting\\s+for|acted\\s+for|acts\\s+for|"
      "representing|represented|represents|counsel\\s+(?:to|for)|lawyers?\\s+(?:to|for)|"
      "advis(?:er|or)s?\\s+(?:to|for)|as)\\b",
      text::kIgnoreCase);
  return re;
}

// First match outside parentheses.
text::Match depth0(const std::string& s, const text::Regex& re) {
  for (auto& m : re.find_all(s)) {
    std::string head = s.substr(0, m.start());
    if (std::count(head.begin(), head.end(), '(') == std::count(head.begin(), head.end(), ')')) return m;
  }
  return {};
}

std::pair<std::string, std::string> route_firm_rest(const std::string& rest0) {
  static const text::Regex lead_verb("^(?:is|was|are|were)\\s+", text::kIgnoreCase);
  static const text::Regex advised(
      "\\b(?:advising|advised|advises|acting\\s+for|acted\\s+for|acts\\s+for|representing|represented|represents|"
      "counsel\\s+to|counsel\\s+for|lawyers?\\s+to|lawyers?\\s+for|advis(?:er|or)s?\\s+to|advis(?:er|or)s?\\s+for|"
      "to|for)\\s+(.+)$",
      text::kIgnoreCase | text::kDotAll);
  static const text::Regex article("^(?:the|a|an)\\s+", text::kIgnoreCase);
  static const text::Regex tail_to("\\s(?:to|for)$", text::kIgnoreCase);
  std::string rest = text::collapse_ws(text::strip_chars(rest0, " .,;"));
  if (rest.empty()) return {"", ""};
  std::string core = lead_verb.sub("", rest, 1);
  auto m = advised.search(core);
  if (!m) return {core, ""};
  std::string party = text::strip_chars(m.group(1), " .,;");
  auto ws = text::words(text::trim(article.sub("", party, 1)));
  bool named = !ws.empty();
  if (named) {
    std::string first = text::from_u32(text::to_u32(ws[0]).substr(0, 1));
    named = text::upper(first) == first && text::lower(first) != first;
  }
  for (auto& w : text::words(party))
    if (is_role_word(w)) named = false;
  if (!named) return {core, ""};
  std::string role = text::strip_chars(core.substr(0, m.start(1)), " .,;");
  role = tail_to.sub("", role, 1);
  return {role, party};
}

const std::vector<std::string>& practice_kw() {
  static const std::vector<std::string> v = {
      "financ", "banking", "corporate", "m&a", "merger", "acquisition", "energy", "infrastructure", "project", "tax",
      "dispute", "litigat", "arbitrat", "capital market", "real estate", "real-estate", "restructur", "insolven",
      "antitrust", "competition", "employment", "labour", "labor", "intellectual property", "regulat", "compliance",
      "private equity", "leverage", "investigat", "venture capital", "joint venture", "fund", "investment",
      "technology", "tmt", "media", "telecom", "construction", "environment", "esg", "data protection", "privacy",
      "aviation", "shipping", "maritime", "insurance", "healthcare", "life science", "pharma", "oil and gas",
      "mining", "securities", "derivative", "debt", "equity", "white collar", "white-collar", "commercial",
      "public law", "structured", "markets", "transport", "special situation", "distressed"};
  return v;
}

bool is_practice(const std::string& part) {
  static const std::vector<std::string> abbr = {
      "B&F", "P&F", "LEVFIN", "ACQFIN", "REF", "SF", "AF", "FINFUND", "FF", "FINREG", "CORP", "M&A",
      "PE", "VC", "ECM", "DCM", "CM", "FUNDS", "JV", "LIT", "ARB", "LAI", "WCC", "INV",
      "REGINV", "E&I", "P&E", "O&G", "POWER", "M&M", "INFRA", "TRANSPORT", "COMP", "ANTITRUST", "TAX", "EMP",
      "IP/TECH", "IP", "TECH", "DP", "PRIVACY", "ESG", "PUBLIC", "R&I", "SS", "DD"};
  static const text::Regex and_re("\\s+and\\s+", text::kIgnoreCase);
  static const text::Regex ws("\\s+");
  std::string n = text::upper(ws.sub("", and_re.sub("&", part)));
  if (std::find(abbr.begin(), abbr.end(), n) != abbr.end()) return true;
  std::string l = text::lower(part);
  for (auto& k : practice_kw())
    if (l.find(k) != std::string::npos) return true;
  return false;
}

bool is_title(const std::string& part) {
  static const text::Regex re(
      "\\b(?:of\\s+counsel|managing\\s+associate|senior\\s+associate|junior\\s+associate|trainee|associate|"
      "partner|counsel|director|principal|consultant|paralegal|solicitor|attorney|barrister|fee\\s+earner)\\b",
      text::kIgnoreCase);
  return re.test(part) && !is_practice(part);
}

const text::Regex& person_re() {
  static const text::Regex re("^(.*?)((?:\\s*\\([^()]*\\))+)\\s*$", text::kDotAll);
  return re;
}

std::vector<std::string> paren_contents(const std::string& groups) {
  static const text::Regex one("\\(([^()]*)\\)");
  std::vector<std::string> out;
  for (auto& m : one.find_all(groups)) {
    std::string t = text::trim(m.group(1));
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

}  // namespace

std::string strip_entry_end(const std::string& text0) {
  std::string t = text::strip_chars(text0, kTrail);
  while (text::ends_with(t, ".")) {
    std::string head = t.substr(0, t.size() - 1);
    std::string last;
    if (!head.empty()) {
      std::u32string u = text::to_u32(head);
      size_t cut = std::u32string::npos;
      for (size_t i = u.size(); i > 0; --i)
        if (text::is_space(u[i - 1]) || u[i - 1] == U',') {
          cut = i - 1;
          break;
        }
      last = text::from_u32(cut == std::u32string::npos ? u : u.substr(cut + 1));
    }
    if (text::ends_with(head, ")") || (text::length(last) >= 4 && last.find('.') == std::string::npos))
      t = text::strip_chars(head, kTrail);
    else
      break;
  }
  return t;
}

std::string join_person(const std::vector<std::string>& cells) {
  auto at = [&](size_t i) { return i < cells.size() ? text::trim(cells[i]) : std::string(); };
  std::string name = strip_entry_end(at(0));
  std::string base = name, extra;
  if (auto m = person_re().fullmatch(name)) {
    base = text::trim(m.group(1));
    extra = text::join(paren_contents(m.group(2)), ", ");
  }
  std::vector<std::string> more;
  for (auto& s : {extra, at(2), at(1)})
    if (!s.empty()) more.push_back(s);
  return more.empty() ? base : base + " (" + text::join(more, ", ") + ")";
}

std::string join_firm(const std::vector<std::string>& cells) {
  auto at = [&](size_t i) { return i < cells.size() ? cells[i] : std::string(); };
  std::string out = at(0);
  if (!at(1).empty()) out = out.empty() ? at(1) : out + " \u2013 " + at(1);
  if (!at(2).empty()) out = out.empty() ? "to " + at(2) : out + " to " + at(2);
  return text::trim(out);
}

std::vector<std::string> split_person(const std::string& entry) {
  std::string t = strip_entry_end(text::collapse_ws(text::trim(entry)));
  if (t.empty()) return {"", "", ""};
  std::string name;
  std::vector<std::string> parts;
  if (auto m = person_re().fullmatch(t)) {
    name = text::trim(m.group(1));
    parts = paren_contents(m.group(2));
  } else {
    auto pieces = text::split(t, ",");
    for (auto& p : pieces) p = text::trim(p);
    bool any = false;
    for (size_t i = 1; i < pieces.size(); ++i) any = any || is_title(pieces[i]) || is_practice(pieces[i]);
    if (pieces.size() < 2 || !any) return {t, "", ""};
    name = pieces[0];
    parts.assign(pieces.begin() + 1, pieces.end());
  }
  std::vector<std::string> office, practice;
  for (auto& p : text::split(text::join(parts, ","), ",")) {
    std::string piece = strip_entry_end(text::trim(p));
    if (piece.empty() || is_title(piece)) continue;
    (is_practice(piece) ? practice : office).push_back(piece);
  }
  return {strip_entry_end(name), text::join(office, ", "), text::join(practice, ", ")};
}

std::vector<std::string> split_firm(const std::string& entry) {
  static const text::Regex lead_and("^(?:and|&)\\s+", text::kIgnoreCase);
  static const text::Regex dash("\\s[\u2013\u2014-]\\s");
  static const text::Regex paren("^(.+?)\\s*\\((.+)\\)\\s*$", text::kDotAll);
  std::string t = text::trim(text::collapse_ws(text::trim(entry)));
  t = text::rstrip_chars(text::trim(lead_and.sub("", t, 1)), " .;");
  if (t.empty()) return {"", "", ""};
  auto rs = depth0(t, role_start());
  auto ds = depth0(t, dash);
  auto pm = paren.fullmatch(t);
  bool paren_role = pm && (role_start().test(pm.group(2)) || looks_like_role(pm.group(2)));
  std::string firm, rest;
  size_t comma = t.find(',');
  if (rs && !(ds && ds.start() < rs.start())) {
    firm = t.substr(0, rs.start());
    rest = t.substr(rs.start());
  } else if (ds) {
    firm = t.substr(0, ds.start());
    rest = t.substr(ds.end());
  } else if (paren_role) {
    firm = pm.group(1);
    rest = pm.group(2);
  } else if (comma != std::string::npos && looks_like_role(t.substr(comma + 1))) {
    firm = t.substr(0, comma);
    rest = t.substr(comma + 1);
  } else {
    firm = t;
  }
  firm = text::trim(text::rstrip_chars(text::trim(firm), ","));
  rest = text::trim(rest);
  if (firm.empty()) return {t, "", ""};
  if (rest.empty()) return {firm, "", ""};
  auto [role, party] = route_firm_rest(rest);
  return {firm, role, party};
}

std::string read_matter_number(const std::string& header_text) {
  static const text::Regex re("^(?:publishable|non-?publishable|confidential)\\s+matter\\s+(\\d+)\\b",
                              text::kIgnoreCase);
  auto m = re.match(text::trim(header_text));
  return m ? m.group(1) : "";
}

}  // namespace qv::legal500_old::dep
