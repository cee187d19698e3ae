/*
 * Reads and searches the element tree: text, named elements, tables and content controls. Many
 * searches are small callbacks over one depth-first walk, so their results come in document order.
 * The index makes a single pass that records each control with the end of its nested range, then
 * groups the nodes by tag; an index for one control is cut out of a larger one through those
 * ranges. It keeps nodes and string pointers into the tree, so the tree must outlive it.
 */
#include "docx_io/element.h"

#include <cstring>

namespace qv::docx_io {

namespace {
// Every element under `n`, none skipped.
template <typename F>
void walk(Node n, F&& f) {
  walk_pruned(n, [&](Node e) {
    f(e);
    return true;
  });
}
}  // namespace

bool holds_no_blocks(const char* name) {
  if (name[0] != 'w' || name[1] != ':') return false;
  const std::string_view local(name + 2);
  return local == "t" || local == "rPr" || local == "pPr" || local == "sdtPr" || local == "tblPr" ||
         local == "trPr" || local == "tcPr" || local == "tblGrid";
}

std::string text_of(Node n) {
  std::string out;
  walk(n, [&](Node e) {
    if (std::strcmp(e.name(), "w:t") == 0)
      for (Node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  });
  return out;
}

ParentMap parent_map(Node root) {
  ParentMap m;
  walk(root, [&](Node e) {
    if (e != root) m[e] = e.parent();
  });
  return m;
}

std::vector<Node> iter(Node n, const char* qname) {
  std::vector<Node> out;
  walk(n, [&](Node e) {
    if (std::strcmp(e.name(), qname) == 0) out.push_back(e);
  });
  return out;
}

std::vector<Node> iter_all(Node n) {
  std::vector<Node> out;
  walk(n, [&](Node e) { out.push_back(e); });
  return out;
}

std::vector<Node> children(Node n, const char* qname) {
  std::vector<Node> out;
  for (Node c = n.child(qname); c; c = c.next_sibling(qname)) out.push_back(c);
  return out;
}

std::vector<Node> iter_tables(Node n) {
  std::vector<Node> out;
  walk_pruned(n, [&](Node e) {
    const char* name = e.name();
    if (std::strcmp(name, "w:tbl") == 0) out.push_back(e);
    // Property subtrees are skipped, but a table's own subtree is entered, so a nested table
    // follows the one that holds it.
    return !holds_no_blocks(name);
  });
  return out;
}
std::vector<Node> table_rows(Node tbl) { return children(tbl, "w:tr"); }
std::vector<Node> row_cells(Node tr) { return children(tr, "w:tc"); }

Node clone_after(Node parent, Node ref_child) {
  if (!parent || !ref_child) return {};
  return parent.insert_copy_after(ref_child, ref_child);
}

Node sdt_pr(Node sdt) { return sdt.child("w:sdtPr"); }
Node sdt_content(Node sdt) { return sdt.child("w:sdtContent"); }

Node content_body(Node el) {
  // An element with paragraphs of its own is its own body. Otherwise the first w:tc at any depth
  // is taken, as when a control wraps a table cell; the walk cannot stop early, so `!tc` keeps the
  // first.
  if (!el || el.child("w:p")) return el;
  Node tc;
  walk(el, [&](Node e) {
    if (!tc && std::strcmp(e.name(), "w:tc") == 0) tc = e;
  });
  return tc ? tc : el;
}

namespace {
pugi::xml_attribute tag_value(Node sdt) { return sdt_pr(sdt).child("w:tag").attribute("w:val"); }
}  // namespace

std::optional<std::string> sdt_tag(Node sdt) {
  pugi::xml_attribute v = tag_value(sdt);
  if (!v) return std::nullopt;
  return std::string(v.value());
}

std::vector<Node> iter_sdts(Node n) { return iter(n, "w:sdt"); }

bool has_sdt_tag(Node sdt, std::string_view tag) {
  // Without the test of `v`, a control with no tag would read as "" and match an empty `tag`.
  pugi::xml_attribute v = tag_value(sdt);
  return v && tag == v.value();
}

std::vector<Node> find_sdts_by_tag(Node n, std::string_view tag) {
  std::vector<Node> out;
  walk(n, [&](Node e) {
    if (std::strcmp(e.name(), "w:sdt") == 0 && has_sdt_tag(e, tag)) out.push_back(e);
  });
  return out;
}

SdtIndex::SdtIndex(Node root) : root_(root) {
  if (!root) return;
  // Depth first, noting where each control's subtree ends among the controls.
  std::vector<size_t> open;
  for (Node n = root; n;) {
    const char* name = n.name();  // text nodes have none
    if (std::strcmp(name, "w:sdt") == 0) {
      pugi::xml_attribute v = tag_value(n);
      open.push_back(controls_.size());
      controls_.push_back({n, v ? v.value() : nullptr, 0});
    }
    if (Node c = holds_no_blocks(name) ? Node() : n.first_child()) {
      n = c;
      continue;
    }
    for (;;) {
      // Everything below `n` is done here, so a control on top of the stack closes at the current
      // count. If A holds B and C follows A, they take places 0, 1 and 2 and ends 2, 2 and 3.
      if (!open.empty() && controls_[open.back()].node == n) {
        controls_[open.back()].end = controls_.size();
        open.pop_back();
      }
      // Tested after the closing step, so a root that is itself a control gets its end, and before
      // the sibling step, so the walk stays under the root.
      if (n == root) {
        n = Node();
        break;
      }
      if (Node s = n.next_sibling()) {
        n = s;
        break;
      }
      n = n.parent();
    }
  }
  index_tags();
}

SdtIndex::SdtIndex(const SdtIndex& whole, Node item) : root_(item) {
  if (whole.position_.empty())
    for (size_t i = 0; i < whole.controls_.size(); ++i) whole.position_.emplace(whole.controls_[i].node, i);
  auto found = whole.position_.find(item);
  if (found == whole.position_.end()) {
    *this = SdtIndex(item);
    return;
  }
  const size_t base = found->second;
  controls_.assign(whole.controls_.begin() + static_cast<std::ptrdiff_t>(base),
                   whole.controls_.begin() + static_cast<std::ptrdiff_t>(whole.controls_[base].end));
  // Ends count from the start of `whole`: an item at place 3 with end 6 copies places 3 to 5, and
  // its end becomes 3 here.
  for (auto& c : controls_) c.end -= base;
  index_tags();
}

void SdtIndex::index_tags() {
  for (const auto& c : controls_)
    if (c.tag) by_tag_[c.tag].push_back(c.node);
}

const std::vector<Node>& SdtIndex::all(std::string_view tag) const {
  static const std::vector<Node> none;
  auto it = by_tag_.find(tag);
  return it == by_tag_.end() ? none : it->second;
}

Node SdtIndex::first(std::string_view tag) const {
  const auto& v = all(tag);
  return v.empty() ? Node() : v.front();
}

Node find_sdt_by_tag(Node n, std::string_view tag) {
  // Stops at the first match: callers look up single controls all the time.
  auto is_match = [&](Node e) { return std::strcmp(e.name(), "w:sdt") == 0 && has_sdt_tag(e, tag); };
  // find_node searches only below `n`, so `n` itself is tested first; a null `n` comes back as
  // null.
  if (!n || is_match(n)) return n;
  return n.find_node(is_match);
}

}  // namespace qv::docx_io
