// Arbitrary sheet and shared-string XML inside a real referee workbook: recognition, the
// reader, and a conversion with it as the source and as the target, saved and reopened.
// Input: the sheet, then optionally a NUL byte and the shared strings.
#include "convert/errors.h"
#include "convert/referee_sheets.h"
#include "docx_io/package.h"
#include "referees/referees.h"
#include "support.h"
#include "util/zip.h"
#include "xlsx_io/xlsx_io.h"

#include <string>
#include <vector>

namespace {

std::string sample(const char* name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

void convert_quietly(const std::string& src, const std::string& tgt) {
  std::string out = qv::fuzz::scratch_output(".xlsx");
  try {
    qv::convert::convert_referees(src, tgt, out);
    (void)qv::convert::read_referees(out);  // what we write must read again
  } catch (const qv::convert::ConvertError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<qv::zip::Entry> base = qv::zip::read_all(sample("chambers_referees.xlsx"));
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t nul = in.find('\0');
  std::vector<qv::zip::Entry> entries = base;
  for (auto& e : entries) {
    if (e.name == "xl/worksheets/sheet1.xml") e.data = in.substr(0, nul);
    if (e.name == "xl/sharedStrings.xml" && nul != std::string::npos) e.data = in.substr(nul + 1);
  }
  std::vector<const qv::zip::Entry*> order;
  for (const auto& e : entries) order.push_back(&e);
  std::string path = qv::fuzz::scratch_output(".in.xlsx");
  qv::zip::write_all(path, order);

  (void)qv::referees::referee_format_path(path);
  try {
    auto [fmt, refs] = qv::convert::read_referees(path);
    (void)qv::referees::to_json(refs).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const qv::convert::ConvertError&) {
  }
  convert_quietly(path, sample("legal500_referees_blank.xlsx"));
  convert_quietly(sample("legal500_referees.xlsx"), path);
  return 0;
}
