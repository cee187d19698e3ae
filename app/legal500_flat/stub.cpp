// Stand-in until the flattened reader lands.
#include "legal500_flat/legal500_flat.h"

namespace qv::legal500_flat {
model::Model read(docx_io::Document&) { return model::blank_canonical(); }
}  // namespace qv::legal500_flat
