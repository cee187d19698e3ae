// Arbitrary bytes as a spreadsheet: the package, recognition and the referee reader.
#include "convert/referee_sheets.h"
#include "referees/referees.h"
#include "support.h"
#include "xlsx_io/xlsx_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = qv::fuzz::scratch_file(data, size, ".xlsx");
  (void)qv::referees::referee_format_path(path);
  try {
    auto [fmt, refs] = qv::convert::read_referees(path);
    (void)qv::referees::to_json(refs);
  } catch (const std::exception&) {
  }
  return 0;
}
