// Arbitrary main-part XML: open, serialize, reopen the serialized form; a part that opens
// whole also opens for reading only (whose text loses its table and cell properties first).
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "support.h"
#include "util/fs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string xml(reinterpret_cast<const char*>(data), size);
  std::string path = qv::fuzz::package_with_main_part(xml);
  try {
    qv::docx_io::Document doc(path);
    std::string first = doc.to_xml_bytes();
    (void)qv::docx_io::text_of(doc.body);
    std::string out = qv::fuzz::scratch_output(".docx");
    doc.save(out);
    // What we write must open again, and serialize to the same bytes.
    qv::docx_io::Document again(out);
    if (again.to_xml_bytes() != first) std::abort();
  } catch (const qv::docx_io::PackageError&) {
    return 0;
  }
  try {
    qv::docx_io::Document reading(path, qv::docx_io::Document::MainOnly{});
    (void)qv::docx_io::text_of(reading.body);
  } catch (const qv::docx_io::PackageError&) {
    std::abort();
  }
  return 0;
}
