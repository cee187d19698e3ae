// The older, table-based Legal 500 form.
#pragma once

#include "docx_io/package.h"

namespace qv::legal500_old {

// True for the older form: no key controls, and one of its question labels in the body.
bool is_old_format(const docx_io::Document& doc);

}  // namespace qv::legal500_old
