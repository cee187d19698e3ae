#include "doc_convert/doc_convert.h"

#include "util/fs.h"

namespace qv::doc_convert {

namespace {
const char kSaveAsAdvice[] = "Open the file in Word and use 'Save As' -> Word Document (.docx), then try again.";
}

bool is_legacy_doc(const std::string& path) {
  static const std::string sig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  auto head = fs::read_head(path, 8);
  return head && *head == sig;
}

std::string ensure_docx(const std::string& path) {
  if (!is_legacy_doc(path)) return path;
  // No converter is wired in yet.
  throw DocConvertError(
      std::string("This is an old binary Word .doc and no installed converter (Microsoft Word / LibreOffice) could "
                  "open it. ") +
      kSaveAsAdvice);
}

}  // namespace qv::doc_convert
