// Stand-ins until the Legal 500 reader and writer land.
#include "legal500/legal500.h"

namespace qv::legal500 {
model::Model read(docx_io::Document&) { return model::blank_canonical(); }
void write(docx_io::Document&, const model::Model&, std::vector<std::string>&) {}
}  // namespace qv::legal500
