// Placeholder until rich content transfer lands: nothing is stashed, so nothing to relink.
#include "docx_io/package.h"

namespace qv::docx_io {
void Document::relink_stashed_links() {}
void Document::relink_stashed_images() {}
void Document::ensure_vml_namespaces() {}
}  // namespace qv::docx_io
