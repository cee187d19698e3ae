// Stand-ins until the Chambers reader and writer land.
#include "chambers/chambers.h"

namespace qv::chambers {
model::Model read(docx_io::Document&) { return model::blank_canonical(); }
void write(docx_io::Document&, const model::Model&, std::vector<std::string>&) {}
std::vector<std::string> template_coverage(docx_io::Document&) { return {}; }
}  // namespace qv::chambers
