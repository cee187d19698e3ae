// Arbitrary bytes as a picked file: detection and opening must never crash.
#include "convert/detect.h"
#include "doc_convert/detail.h"
#include "docx_io/element.h"
#include "support.h"

// An old .doc goes to an office program: no converters, so the runs stay on our own code
// instead of waiting for LibreOffice.
static const qv::doc_convert::detail::Overrides kNoOffice({});

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = qv::fuzz::scratch_file(data, size, ".docx");
  (void)qv::convert::detect_format_path(path);
  (void)qv::convert::sniff_legacy_doc(path);
  try {
    auto doc = qv::convert::open_doc(path, "SOURCE");
    (void)qv::convert::detect_format(*doc);
    (void)qv::convert::unsupported_variant(*doc);
    (void)doc->to_xml_bytes();
  } catch (const qv::convert::ConvertError&) {
  }
  return 0;
}
