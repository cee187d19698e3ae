// Stand-ins until the older-form reader and writer land.
#include "legal500_old/legal500_old.h"

namespace qv::legal500_old {
model::Model read(docx_io::Document&) { return model::blank_canonical(); }
void write(docx_io::Document&, const model::Model&, std::vector<std::string>&) {}
std::pair<std::vector<std::string>, std::vector<std::string>> matter_coverage(docx_io::Document&) { return {}; }
}  // namespace qv::legal500_old
