// Stand-ins until the rich transfer lands: nothing is stashed, so nothing to relink.
#include "docx_io/package.h"
#include "docx_io/settings.h"

namespace qv::docx_io {

Document::~Document() {
  if (settings().img_src == this) settings().img_src = nullptr;
}
std::string Document::add_hyperlink(const std::string& url) { return add_rel(REL_HYPERLINK, url, true); }
std::string Document::add_image(const std::string&, const std::string&) { return {}; }
void Document::relink_stashed_links() {}
void Document::relink_stashed_images() {}
void Document::ensure_vml_namespaces() {}

}  // namespace qv::docx_io
