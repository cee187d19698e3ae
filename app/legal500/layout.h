// The current form by its layout: its labels, untagged controls and tables.
//
// Programs other than Word (LibreOffice, AbiWord, a .doc round trip) keep the current
// form's controls and answers but drop their tags and repeating sections. Such a copy
// is recognised and read here by the labels the form prints beside each answer, so it
// reads as the tagged original does. The form's own wording (labels, placeholders,
// guidance) is kept in one table here and is never an answer.
#pragma once

#include "docx_io/package.h"
#include "model/model.h"

#include <string>
#include <string_view>

namespace qv::legal500 {

// Lower-cased, white space collapsed and trimmed, trailing colon dropped.
std::string norm_label(std::string_view text);

// The text is the current form's own wording: a label, placeholder or guidance text.
bool is_wording(std::string_view text);
// A cleaned answer, or "" for the form's own wording.
std::string answer(std::string_view raw);

// How much of the current form's layout a document shows.
struct LayoutMatch {
  int labels = 0;         // distinct labels of the layout found in their places
  bool readable = false;  // the answers that anchor a reading stand beside their labels
};
LayoutMatch match_layout(const docx_io::Document& doc);
// Enough of the layout to call the document the current form.
inline constexpr int kLayoutThreshold = 8;

// Reads an untagged copy of the current form by its layout.
model::Model read_layout(docx_io::Document& doc);

}  // namespace qv::legal500
