#include "convert/driver.h"

namespace qv::convert {

// Stand-in until the driver lands.
ReportRecord convert(const std::string&, const std::string&, const std::string&, const LawyerDialog&,
                     const LawyerDialog&, const DataHook&) {
  throw ConvertError("Conversion is not available yet.");
}

model::Model l500_read(docx_io::Document& doc) { return model::blank_canonical(); (void)doc; }
void l500_write(docx_io::Document&, const model::Model&, std::vector<std::string>&) {}
std::optional<std::vector<std::string>> target_existing_data(docx_io::Document&, const std::string&) {
  return std::nullopt;
}
void prepare_for_legal500(model::Model&) {}

}  // namespace qv::convert
