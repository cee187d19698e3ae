// Spreadsheet packages (.xlsx).
#pragma once

#include <string>

namespace qv::xlsx_io {

// A ZIP archive with an entry "xl/workbook.xml".
bool is_xlsx(const std::string& path);

}  // namespace qv::xlsx_io
