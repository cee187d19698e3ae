// The one decision of what a Word file is: which form, and which variant of it.
//
// Detection, the conversion driver, prepare and the choice of reader and writer all ask
// here, so a file is never labelled as one thing and read as another. Labels are
// compared without regard to letter case or white space.
#pragma once

#include "docx_io/package.h"

#include <optional>
#include <string>

namespace qv::identify {

enum class Form { Unknown, Chambers, Legal500 };

enum class Variant {
  None,       // not a form Quorvane knows
  Chambers,   // the Chambers submission form
  Current,    // the current Legal 500 form with its tagged controls
  Untagged,   // the current form re-saved by another program: controls without tags, read by layout
  Damaged,    // looks like the current form but too little of its layout is left to read it safely
  Older,      // the older table-based Legal 500 form
  Flattened,  // a Legal 500 copy whose controls were removed
};

struct Identity {
  Form form = Form::Unknown;
  Variant variant = Variant::None;
};

Identity identify(const docx_io::Document& doc);

// While alive, identify(doc) answers from the identity taken when the pin was made: one
// scan of a large form instead of one per question. Pin a document only while its tree
// does not change.
class Pin {
 public:
  explicit Pin(const docx_io::Document& doc);
  ~Pin();
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

 private:
  const docx_io::Document* doc_;
};

// "chambers" or "legal500"; nullopt for an unknown form.
std::optional<std::string> format_id(Form form);
// "chambers", "current", "older" or "flattened"; an untagged current form reads as "current".
std::string variant_id(Variant variant);

// The refusal for a form that lost its fields; `which` is "SOURCE" or "TARGET".
std::string resaved_message(const std::string& which);

}  // namespace qv::identify
