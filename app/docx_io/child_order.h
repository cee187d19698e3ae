// Word's order of child elements, kept once per parent element: Word refuses a file whose
// properties stand out of order, so every insertion goes through here.
#pragma once

#include "docx_io/element.h"

namespace qv::docx_io {

// Inserts a new child `name` into `parent` after the last child that Word's order puts
// ahead of it, or first when there is none. Throws std::logic_error for a parent or a
// child the table does not list.
Node insert_in_order(Node parent, const char* name);
// The existing child `name`, or a new one in order.
Node ensure_child(Node parent, const char* name);

}  // namespace qv::docx_io
