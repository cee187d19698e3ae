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

// The file starts with the OLE compound-file signature.
bool is_legacy_doc(const std::string& path);
// A path that opens as a Word package: `path` itself unless the file is legacy, else a
// converted copy. Throws DocConvertError.
std::string ensure_docx(const std::string& path);

}  // namespace qv::doc_convert
