// Arbitrary main-part XML through every form reader, then the model read from it
// written into each bundled blank template, saved and reopened.
#include "chambers/chambers.h"
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/package.h"
#include "legal500/layout.h"
#include "legal500/legal500.h"
#include "legal500_flat/legal500_flat.h"
#include "legal500_old/legal500_old.h"
#include "support.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string sample(const char* name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

void write_into(const char* blank, const qv::model::Model& m) {
  if (!std::filesystem::exists(sample(blank))) return;
  qv::docx_io::Document tgt(sample(blank));
  std::vector<std::string> report;
  qv::convert::write_target(tgt, qv::convert::detect_format(tgt).value_or(""), m, report);
  std::string out = qv::fuzz::scratch_output(".docx");
  tgt.save(out);
  qv::docx_io::Document again(out);  // what we write must open again
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string xml(reinterpret_cast<const char*>(data), size);
  std::string path = qv::fuzz::package_with_main_part(xml);
  // Sources are read as conversions open them (for reading only); targets are opened whole.
  std::unique_ptr<qv::docx_io::Document> src, doc;
  try {
    src = std::make_unique<qv::docx_io::Document>(path, qv::docx_io::Document::MainOnly{});
    doc = std::make_unique<qv::docx_io::Document>(path);
  } catch (const qv::docx_io::PackageError&) {
    return 0;
  }
  auto c = qv::chambers::read(*src);
  auto l = qv::legal500::read(*src);
  (void)qv::legal500_flat::read(*src);
  (void)qv::legal500::read_layout(*src);
  auto o = qv::legal500_old::read(*src);
  (void)qv::convert::target_existing_data(*doc, "chambers");
  (void)qv::chambers::template_coverage(*doc);
  (void)qv::legal500_old::matter_coverage(*doc);
  // Writers take what readers give them: keep the input small so each run stays quick.
  if (size < 20000) {
    write_into("chambers_blank.docx", l);
    write_into("legal500_blank.docx", c);
    write_into("legal500_old_blank.docx", o);
  }
  return 0;
}
