// Repeating sections (w15:repeatingSection): list their real items, grow or shrink them.
// New items are copies of an existing one with fresh content-control ids.
#pragma once

#include "docx_io/element.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qv::docx_io {

// True when the control's w:sdtPr has w15:repeatingSection.
bool is_repeating_section(Node sdt);
// True when the control's w:sdtPr has w15:repeatingSectionItem.
bool is_repeating_item(Node sdt);
// True when the item's first direct w:tr is hidden (w:trPr/w:hidden): the form's spacer row.
bool is_hidden_row_item(Node item);
// The section's items, spacer excluded, in order; empty without w:sdtContent.
std::vector<Node> repsec_items(Node repsec);
// Every repeating section at any depth, in document order.
std::vector<Node> find_repeating_sections(Node root);
// First repeating section whose own tag equals `tag`; null when none.
Node find_repsec_by_tag(Node root, std::string_view tag);
// First repeating section holding (below itself) a control tagged `inner_tag`; null when none.
Node find_repsec_by_inner_tag(Node root, std::string_view inner_tag);
// The same two lookups through an index of the root.
Node find_repsec_by_tag(const SdtIndex& index, std::string_view tag);
Node find_repsec_by_inner_tag(const SdtIndex& index, std::string_view inner_tag);
// Next content-control id from the process-wide counter ("800000001" first).
std::string new_id();
// Gives every control under `elem` (itself included) that has a w:id a fresh one.
void reassign_sdt_ids(Node elem);
// Copies the item at `template_index` (the first when past the end) after the last real item; null when none.
Node add_repsec_item(Node repsec, std::size_t template_index = 0);
// Removes `item` when it is a direct child of the section's content.
void remove_repsec_item(Node repsec, Node item);
// Grows to at least `n` real items (copies of the first); returns them, empty when there were none.
std::vector<Node> ensure_min_repsec_items(Node repsec, std::size_t n);
// Grows or shrinks towards `n`, keeping at least one; returns the real items, empty when there were none.
std::vector<Node> ensure_repsec_count(Node repsec, std::size_t n);

}  // namespace qv::docx_io
