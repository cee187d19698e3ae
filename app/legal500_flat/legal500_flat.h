// Legal 500 copies whose content controls were removed ("flattened").
#pragma once

#include "docx_io/package.h"
#include "model/model.h"

namespace qv::legal500_flat {

model::Model read(docx_io::Document& doc);

}  // namespace qv::legal500_flat
