/*
 * A file counts as a workbook when its archive holds xl/workbook.xml.
 */
#include "xlsx_io/xlsx_io.h"

#include "util/zip.h"

namespace qv::xlsx_io {

bool is_xlsx(const std::string& path) { return zip::has_entry(path, "xl/workbook.xml"); }

}  // namespace qv::xlsx_io
