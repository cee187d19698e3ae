/*
 * Gives each fuzz process its own scratch folder, named by process id so parallel runs do not
 * collide, and keeps files there under fixed names. A later call with the same extension reuses
 * the name, so one input's files are replaced by the next's.
 */
#include "support.h"

#include "util/fs.h"
#include "util/zip.h"

#include <unistd.h>

namespace qv::fuzz {

namespace {
std::string dir() {
  static std::string d = fs::temp_subdir("quorvane_fuzz_" + std::to_string(::getpid()));
  return d;
}
}  // namespace

std::string scratch_file(const uint8_t* data, size_t size, const char* ext) {
  std::string p = dir() + "/input" + ext;
  fs::atomic_write(p, std::string_view(reinterpret_cast<const char*>(data), size));
  return p;
}

// Returns a name only; the caller writes the file.
std::string scratch_output(const char* ext) { return dir() + "/output" + ext; }

std::string package_with_main_part(const std::string& document_xml) {
  std::string p = dir() + "/wrapped.docx";
  zip::Entry ct{"[Content_Types].xml",
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"};
  zip::Entry doc{"word/document.xml", document_xml};
  zip::write_all(p, {&ct, &doc});
  return p;
}

}  // namespace qv::fuzz
