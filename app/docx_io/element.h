// Element access over the main tree. Names are alias-qualified strings ("w:p").
// A missing element (null handle) reads as empty; writes to it do nothing.
#pragma once

#include <pugixml.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::docx_io {

using Node = pugi::xml_node;

inline std::string w(std::string_view tag) { return "w:" + std::string(tag); }
inline std::string w14(std::string_view tag) { return "w14:" + std::string(tag); }
inline std::string w15(std::string_view tag) { return "w15:" + std::string(tag); }
inline constexpr const char* XML_SPACE = "xml:space";
inline constexpr const char* R_ID = "r:id";

inline bool is(Node n, const char* qname) { return n && std::strcmp(n.name(), qname) == 0; }

// Whether the element named so is a text or property one (w:t, w:rPr, w:pPr, w:sdtPr, table,
// row and cell properties): no paragraph, table or control lies inside them, and in a
// formatted document they are most of the tree.
bool holds_no_blocks(const char* name);

// Depth-first walk of the elements under `n` (n first, then children in order); `f`
// returns false to skip an element's subtree. Iterative: no stack depth to run out of.
template <typename F>
void walk_pruned(Node n, F&& f) {
  for (Node cur = n; cur;) {
    if (cur.type() == pugi::node_element && f(cur)) {
      if (Node c = cur.first_child()) {
        cur = c;
        continue;
      }
    }
    // Up to the nearest ancestor (or itself) with a next sibling, never past `n`.
    for (;;) {
      if (cur == n) return;
      if (Node s = cur.next_sibling()) {
        cur = s;
        break;
      }
      cur = cur.parent();
    }
  }
}

// Every w:t at any depth (n included), joined without separators; "" for a null node.
std::string text_of(Node n);
// Map from every element below `root` to its parent (root itself has no entry).
struct NodeHash {
  size_t operator()(Node n) const noexcept { return n.hash_value(); }
};
using ParentMap = std::unordered_map<Node, Node, NodeHash>;
// pugixml nodes know their parent; this map serves callers that want a snapshot.
ParentMap parent_map(Node root);

// Every element named `qname` at any depth, `n` included, in document order.
std::vector<Node> iter(Node n, const char* qname);
// Every element at any depth, `n` included, in document order.
std::vector<Node> iter_all(Node n);
// Direct children named `qname`.
std::vector<Node> children(Node n, const char* qname);

std::vector<Node> iter_tables(Node n);
std::vector<Node> table_rows(Node tbl);
std::vector<Node> row_cells(Node tr);
// Deep copy of `ref_child` inserted right after it; returns the copy.
Node clone_after(Node parent, Node ref_child);
Node sdt_pr(Node sdt);
Node sdt_content(Node sdt);
// The element whose direct w:p children are a control's real content.
Node content_body(Node el);
// w:val of the control's w:tag; nullopt when there is none.
std::optional<std::string> sdt_tag(Node sdt);
std::vector<Node> iter_sdts(Node n);
// True when `sdt` is a control whose w:tag is `tag`.
bool has_sdt_tag(Node sdt, std::string_view tag);
std::vector<Node> find_sdts_by_tag(Node n, std::string_view tag);
Node find_sdt_by_tag(Node n, std::string_view tag);

// The tagged controls under a root (itself included), gathered in one walk, so that a
// reader's many lookups by tag do not each walk a large document. For a tree that is
// only read: any change to its controls leaves the index stale.
class SdtIndex {
 public:
  explicit SdtIndex(Node root);
  // The controls of `item` (itself included), taken from an index of a tree that holds
  // it rather than walked again; walked when `item` is not one of `whole`'s controls.
  SdtIndex(const SdtIndex& whole, Node item);
  Node root() const { return root_; }
  // Every control with this tag, in document order.
  const std::vector<Node>& all(std::string_view tag) const;
  // The first of them (what find_sdt_by_tag finds); null when none.
  Node first(std::string_view tag) const;

 private:
  struct Control {
    Node node;
    const char* tag;  // null when it has none
    size_t end;       // one past the last control inside it
  };
  void index_tags();
  Node root_;
  std::vector<Control> controls_;  // every control, in document order
  std::unordered_map<std::string_view, std::vector<Node>> by_tag_;  // views into the tree
  // Where each control stands in `controls_`; made when an item's index is first taken, so
  // that a long list's items each find theirs at once.
  mutable std::unordered_map<Node, size_t, NodeHash> position_;
};

// Concatenated text of every w:t of the body, nothing between them.
inline std::string body_text(Node body) { return text_of(body); }

}  // namespace qv::docx_io
