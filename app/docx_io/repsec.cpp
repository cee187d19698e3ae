/*
 * Finds repeating-section controls in a Word tree and changes how many items they hold. A section
 * can be looked up by walking the tree or through an SdtIndex, and both routes share the climb to
 * the outermost enclosing section. Growing copies an existing item after the last listed one and
 * renumbers the copy's control ids, while shrinking removes items from the end.
 */
#include "docx_io/repsec.h"

#include "docx_io/settings.h"

namespace qv::docx_io {

bool is_repeating_section(Node sdt) { return static_cast<bool>(sdt_pr(sdt).child("w15:repeatingSection")); }
bool is_repeating_item(Node sdt) { return static_cast<bool>(sdt_pr(sdt).child("w15:repeatingSectionItem")); }

bool is_hidden_row_item(Node item) {
  // A missing element gives a null node whose children are null too, so an item without a row or
  // row properties counts as not hidden.
  return static_cast<bool>(sdt_content(item).child("w:tr").child("w:trPr").child("w:hidden"));
}

std::vector<Node> repsec_items(Node repsec) {
  std::vector<Node> out;
  for (Node c : children(sdt_content(repsec), "w:sdt"))
    if (is_repeating_item(c) && !is_hidden_row_item(c)) out.push_back(c);
  return out;
}

std::vector<Node> find_repeating_sections(Node root) {
  std::vector<Node> out;
  for (Node s : iter_sdts(root))
    if (is_repeating_section(s)) out.push_back(s);
  return out;
}

namespace {

Node first_section(const std::vector<Node>& tagged) {
  for (Node s : tagged)
    if (is_repeating_section(s)) return s;
  return {};
}

Node outermost_section_above(Node inner, Node root) {
  Node outermost;
  for (Node a = inner.parent(); a; a = a.parent()) {
    // Overwritten at each section met on the way up: with section A around B around `inner`, B is
    // stored first, then A, which is returned.
    if (is_repeating_section(a)) outermost = a;
    // Tested after the section check, so `root` itself can be the answer but nothing above it can.
    if (a == root) break;
  }
  return outermost;
}

// The first section in document order that holds such a control is the outermost
// section around the first such control that has one.
Node outermost_section_around(const std::vector<Node>& inner_controls, Node root) {
  for (Node inner : inner_controls)
    if (Node s = outermost_section_above(inner, root)) return s;
  return {};
}

}  // namespace

// Both searches stop at their first match.
Node find_repsec_by_tag(Node root, std::string_view tag) {
  auto match = [&](Node e) { return is(e, "w:sdt") && has_sdt_tag(e, tag) && is_repeating_section(e); };
  // find_node visits only nodes below its start, so the root is matched separately; a null root
  // comes back as the null result.
  return !root || match(root) ? root : root.find_node(match);
}

Node find_repsec_by_inner_tag(Node root, std::string_view inner_tag) {
  Node found;
  root.find_node([&](Node e) {
    // A tagged control outside any section leaves `found` null, and the search moves on to the
    // next one.
    if (is(e, "w:sdt") && has_sdt_tag(e, inner_tag)) found = outermost_section_above(e, root);
    return static_cast<bool>(found);
  });
  return found;
}

Node find_repsec_by_tag(const SdtIndex& index, std::string_view tag) { return first_section(index.all(tag)); }

Node find_repsec_by_inner_tag(const SdtIndex& index, std::string_view inner_tag) {
  return outermost_section_around(index.all(inner_tag), index.root());
}

std::string new_id() { return std::to_string(++settings().id_counter); }

void reassign_sdt_ids(Node elem) {
  for (Node pr : iter(elem, "w:sdtPr"))
    if (Node id = pr.child("w:id")) {
      pugi::xml_attribute v = id.attribute("w:val");
      if (!v) v = id.append_attribute("w:val");
      v.set_value(new_id().c_str());
    }
}

Node add_repsec_item(Node repsec, std::size_t template_index) {
  auto items = repsec_items(repsec);
  if (items.empty()) return {};
  Node tmpl = template_index < items.size() ? items[template_index] : items.front();
  // Going after the last listed item keeps a hidden spacer row that ends the section at its end.
  Node copy = sdt_content(repsec).insert_copy_after(tmpl, items.back());
  reassign_sdt_ids(copy);
  return copy;
}

void remove_repsec_item(Node repsec, Node item) {
  Node content = sdt_content(repsec);
  if (content && item && item.parent() == content) content.remove_child(item);
}

std::vector<Node> ensure_min_repsec_items(Node repsec, std::size_t n) {
  auto items = repsec_items(repsec);
  if (items.empty()) return {};
  // Each copy of the first item goes after the last real one; tracking the list here
  // keeps growth linear in the number of items.
  Node content = sdt_content(repsec);
  Node tmpl = items.front();
  while (items.size() < n) {
    Node copy = content.insert_copy_after(tmpl, items.back());
    reassign_sdt_ids(copy);
    items.push_back(copy);
  }
  return items;
}

std::vector<Node> ensure_repsec_count(Node repsec, std::size_t n) {
  auto items = ensure_min_repsec_items(repsec, n);
  // The last item stays because growing needs one to copy: three items with `n` 0 become one.
  while (items.size() > n && items.size() > 1) {
    remove_repsec_item(repsec, items.back());
    items.pop_back();
  }
  return items;
}

}  // namespace qv::docx_io
