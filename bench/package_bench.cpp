// Open + save of a large package through the Word layer, against the floor of copying
// the same archive's entries with libzip alone.
#include "docx_io/package.h"
#include "util/zip.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace {

namespace stdfs = std::filesystem;

std::string bench_dir() {
  // The lambda runs on the first call only, so the folder is created once and later calls just
  // copy the stored path.
  static std::string dir = [] {
    auto d = stdfs::temp_directory_path() / "quorvane_bench";
    stdfs::create_directories(d);
    return d.string();
  }();
  return dir;
}

// A package with ~4 MB of document XML (paragraphs and tables) and ~3 MB of pictures.
const std::string& large_package() {
  // Built on the first call and kept for the life of the process. Both benchmarks call this before
  // their timed loop, so generating and writing the package is not measured, and both read the
  // same file.
  static std::string path = [] {
    std::string p = bench_dir() + "/large.docx";
    std::string body;
    for (int i = 0; i < 6000; ++i) {
      body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/><w:color w:val=\"1F497D\"/></w:rPr>"
              "<w:t xml:space=\"preserve\">Paragraph " +
              std::to_string(i) + " advising the lenders on a cross-border refinancing &amp; restructuring</w:t></w:r></w:p>";
      // Every twentieth paragraph is followed by a table: 6000 / 20 = 300 tables of 5 x 4 cells,
      // 6000 cells in all.
      if (i % 20 == 0) {
        body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
        for (int r = 0; r < 5; ++r) {
          body += "<w:tr>";
          for (int c = 0; c < 4; ++c) body += "<w:tc><w:p><w:r><w:t>Cell</w:t></w:r></w:p></w:tc>";
          body += "</w:tr>";
        }
        body += "</w:tbl>";
      }
    }
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
        body + "</w:body></w:document>";
    // The fixed seed gives the same picture bytes in each run, so timings stay comparable. Random
    // bytes hardly compress, much like real picture data.
    std::mt19937 rng(42);
    std::vector<qv::zip::Entry> entries = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"word/document.xml", doc}};
    for (int i = 0; i < 3; ++i) {
      std::string img(1 << 20, '\0');
      for (auto& c : img) c = static_cast<char>(rng());
      entries.push_back({"word/media/image" + std::to_string(i) + ".png", img});
    }
    // Pointers are taken only after the last push_back, which could move the entries and leave
    // earlier pointers dangling.
    std::vector<const qv::zip::Entry*> ptrs;
    for (auto& e : entries) ptrs.push_back(&e);
    qv::zip::write_all(p, ptrs);
    return p;
  }();
  return path;
}

void BM_OpenSaveDocument(benchmark::State& state) {
  const auto& in = large_package();
  std::string out = bench_dir() + "/out_doc.docx";
  // Each pass opens the package afresh and replaces the same output file; destroying the Document
  // is timed too.
  for (auto _ : state) {
    qv::docx_io::Document doc(in);
    doc.save(out);
  }
}
BENCHMARK(BM_OpenSaveDocument)->Unit(benchmark::kMillisecond);

void BM_FloorLibzipCopy(benchmark::State& state) {
  const auto& in = large_package();
  std::string out = bench_dir() + "/out_raw.docx";
  for (auto _ : state) {
    // Reading stays inside the loop, so the floor covers both the read and the write, as the
    // benchmark above does.
    auto entries = qv::zip::read_all(in);
    std::vector<const qv::zip::Entry*> ptrs;
    for (auto& e : entries) ptrs.push_back(&e);
    qv::zip::write_all(out, ptrs);
  }
}
BENCHMARK(BM_FloorLibzipCopy)->Unit(benchmark::kMillisecond);

}  // namespace
