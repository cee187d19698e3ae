// Inputs crafted to sit just under the size and markup bounds, and the largest referee
// sheet anyone could write: what the bounds let through must still be quick.
#include "convert/detect.h"
#include "docx_io/package.h"
#include "opc/xml.h"
#include "referees/referees.h"
#include "util/zip.h"
#include "xlsx_io/xlsx_io.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace stdfs = std::filesystem;

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// The directory is made on the first call and its path kept in a static, so later calls cost only
// a string copy. The directory is not emptied here, which is what lets files made by one run serve
// the next.
std::string work_dir() {
  static std::string d = [] {
    // named by the bound, so a changed bound never meets inputs made for the old one
    auto p = stdfs::temp_directory_path() / ("quorvane_bench_bounds_" + std::to_string(qv::xml::kMaxMarkup) + "_" +
                                             std::to_string(qv::xml::kMaxPartBytes));
    stdfs::create_directories(p);
    return p.string();
  }();
  return d;
}

// Reserves the final length first, so building a part of many megabytes never reallocates; with
// `n` of 0 the result is empty.
std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Room left for the wrapper's own tags and attributes.
constexpr size_t kUnder = qv::xml::kMaxMarkup - 100;

// The pointers refer to elements of the local `entries`, so that vector must not grow or be
// reordered between filling `ptrs` and the write.
void write_package(const std::string& path, std::vector<qv::zip::Entry> entries) {
  std::vector<const qv::zip::Entry*> ptrs;
  for (auto& e : entries) ptrs.push_back(&e);
  qv::zip::write_all(path, ptrs);
}

// `body` is pasted in unescaped, so it must already be balanced markup, and `w` is the one prefix
// declared for it.
std::string docx(const std::string& name, const std::string& body) {
  std::string path = work_dir() + "/" + name + ".docx";
  // An existing file is returned without comparing its content: after changing what a case
  // generates, delete the directory or give the case a new name, or the old bytes are measured.
  if (stdfs::exists(path)) return path;
  write_package(path, {{"[Content_Types].xml",
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                       {"_rels/.rels",
                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                       {"word/document.xml",
                        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                            body + "</w:body></w:document>"}});
  return path;
}

const char* const kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// `rows` lands after a fixed header row whose text is inline, so the sheet reads the same whatever
// `shared` holds.
std::string xlsx(const std::string& name, const std::string& rows, const std::string& shared) {
  std::string path = work_dir() + "/" + name + ".xlsx";
  if (stdfs::exists(path)) return path;
  write_package(
      path,
      {{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
       {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kSml +
                               "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                               "<sheets><sheet name=\"Referees\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kSml +
                                        "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Surname</t>"
                                        "</is></c></row>" + rows + "</sheetData></worksheet>"},
       {"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kSml + "\">" + shared + "</sst>"}});
  return path;
}

// `unit` (holding `marks` tags) with text long enough that both bounds are reached
// together, repeated just short of them.
std::string just_under_both(const std::string& open, const std::string& close, size_t marks) {
  // Rounds down, so the units together never exceed kUnder marks: were kUnder 1000, 7 marks each
  // would give 142 units and 994 marks.
  const size_t units = kUnder / marks;
  // 4096 bytes stay free for the wrapper. With 1,000,000 bytes left for 100 units, each gets
  // 10,000; "<si><t>" and "</t></si>" take 16, leaving 9,984 of text. The arithmetic is unsigned,
  // so a unit's share must be larger than its tags or the length wraps to a huge number.
  const size_t text = (qv::xml::kMaxPartBytes - 4096) / units - open.size() - close.size();
  return repeat(open + std::string(text, 'x') + close, units);
}

// Each case strains one thing: the count of elements, of attributes on a single element, or the
// bytes of text. The final case is the default, so any number above 4 yields it.
std::string crafted(int which) {
  switch (which) {
    case 0: return docx("empty_paragraphs", repeat("<w:p/>", kUnder));
    case 1: return docx("attributes", "<w:p " + repeat("w:a=\"\" ", kUnder) + "/>");
    case 2: return docx("text_to_bound", just_under_both("<w:p><w:r><w:t>", "</w:t></w:r></w:p>", 7));
    case 3: return xlsx("empty_rows", repeat("<row/>", kUnder), "<si/>");
    case 4: return xlsx("empty_strings", "", repeat("<si/>", kUnder));
    default: return xlsx("strings_to_bound", "", just_under_both("<si><t>", "</t></si>", 4));
  }
}
// Indexed by the same number as the cases of crafted(), so both must keep one order; a new case
// also needs the DenseRange below widened.
const char* const kCrafted[] = {"empty paragraphs", "one element's attributes", "paragraphs up to the byte bound",
                                "empty sheet rows", "empty shared strings", "shared strings up to the byte bound"};

// Detection when such a file is picked: it must answer (here: not a form) within a second.
void BM_DetectCrafted(benchmark::State& state) {
  // Built before the loop, so generating the file stays out of the measured time.
  auto path = crafted(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::convert::detect_format_path(path));
  state.SetLabel(kCrafted[state.range(0)]);
  // Size of the archive on disk, after compression; the repetitive parts inside inflate to far
  // more.
  state.counters["MB_zip"] = static_cast<double>(stdfs::file_size(path)) / 1e6;
}
BENCHMARK(BM_DetectCrafted)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

// Writing `n` referees into the blank Chambers sheet and saving it.
void BM_WriteReferees(benchmark::State& state) {
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<qv::referees::Referee> refs;
  refs.reserve(n);
  // The index in surname and email keeps every referee distinct.
  for (size_t i = 0; i < n; ++i)
    refs.push_back({{"first_name", "Alex"},
                    {"surname", "Referee " + std::to_string(i)},
                    {"company", "Client plc"},
                    {"email", "alex" + std::to_string(i) + "@client.example"}});
  const std::string out = work_dir() + "/referees_out.xlsx";
  // Opening the blank sheet anew in each iteration means rows are always created, not overwritten;
  // opening and saving therefore count in the time.
  for (auto _ : state) {
    qv::xlsx_io::Workbook wb(sample("chambers_referees_blank.xlsx"));
    if (qv::referees::write(wb, refs) != static_cast<int>(n)) state.SkipWithError("not every referee written");
    wb.save(out);
  }
  state.counters["rows"] = static_cast<double>(n);
}
// Two sizes a factor of ten apart show how the cost grows: about ten times the time is linear,
// about a hundred times means rows are being rescanned.
BENCHMARK(BM_WriteReferees)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
