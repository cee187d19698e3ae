// Builders of hostile inputs from the sample forms.
#pragma once

#include <string>

namespace qv::robust {

std::string sample(const std::string& name);
// Copy of the sample package `name` at `out` whose main part has `edit` applied.
template <class Edit>
std::string edited_sample(const std::string& name, const std::string& out, Edit edit);

// Inserts `xml` right before the body's closing section properties.
std::string before_body_end(std::string doc, const std::string& xml);
// Inserts `xml` at the end of the first table cell that holds text.
std::string into_first_cell(std::string doc, const std::string& xml);
// `levels` tables, each inside the only cell of the one around it.
std::string nested_tables(int levels, const std::string& inner);

}  // namespace qv::robust

#include "support/support.h"

namespace qv::robust {

template <class Edit>
std::string edited_sample(const std::string& name, const std::string& out, Edit edit) {
  auto entries = test::read_zip(sample(name));
  for (auto& [entry, data] : entries)
    if (entry == "word/document.xml") data = edit(data);
  test::write_zip(out, entries);
  return out;
}

}  // namespace qv::robust
