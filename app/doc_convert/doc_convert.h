// Legacy binary Word files (.doc/.dot): recognition and conversion into Word packages.
#pragma once

#include <stdexcept>
#include <string>

namespace qv::doc_convert {

// A refusal whose message is one complete sentence for the user.
class DocConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The user stopped the conversion (cancel_conversions).
class ConversionCancelled : public DocConvertError {
 public:
  ConversionCancelled() : DocConvertError("The conversion was cancelled.") {}
};

// The file starts with the OLE compound-file signature.
bool is_legacy_doc(const std::string& path);
// A path that opens as a Word package: `path` itself unless the file is legacy, else a
// converted copy. Throws DocConvertError.
std::string ensure_docx(const std::string& path);

// Ends the office programs of every legacy conversion under way, at once, and makes those
// conversions fail with ConversionCancelled. Safe from any thread: the window calls it on
// Cancel and when it closes. Conversions started afterwards are not affected.
void cancel_conversions();

}  // namespace qv::doc_convert
