// Whole conversions of large generated submissions, against the floor of the same run:
// opening and saving the target without edits plus reading the source.
#include "chambers/chambers.h"
#include "convert/detect.h"
#include "convert/driver.h"
#include "docx_io/package.h"
#include "util/zip.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <random>

namespace {

namespace stdfs = std::filesystem;

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

std::string work_dir() {
  static std::string d = [] {
    auto p = stdfs::temp_directory_path() / "quorvane_bench_convert";
    stdfs::create_directories(p);
    return p.string();
  }();
  return d;
}

qv::model::Model read_any(qv::docx_io::Document& doc) {
  auto fmt = qv::convert::detect_format(doc);
  return fmt == "chambers" ? qv::chambers::read(doc) : qv::convert::l500_read(doc);
}

template <typename T>
void grow(std::vector<T>& v, size_t n) {
  if (v.empty()) return;
  size_t base = v.size();
  for (size_t i = 0; v.size() < n; ++i) v.push_back(v[i % base]);
}

// Copies the package at `from` to `to` with 1 MB pictures photo<first>..photo<last-1> added.
void add_pictures(const std::string& from, const std::string& to, int first, int last, unsigned seed) {
  auto entries = qv::zip::read_all(from);
  std::mt19937 rng(seed);
  for (int i = first; i < last; ++i) {
    std::string img(1 << 20, '\0');
    for (auto& c : img) c = static_cast<char>(rng());
    entries.push_back({"word/media/photo" + std::to_string(i) + ".png", std::move(img)});
  }
  std::vector<const qv::zip::Entry*> ptrs;
  for (auto& e : entries) ptrs.push_back(&e);
  qv::zip::write_all(to, ptrs);
}

// A filled form of `filled`'s format scaled to 20·k + 20·k matters, 40·k lawyers and
// 30·k clients, written through our own writer into `blank`.
std::string scaled_source(const std::string& filled, const std::string& blank, int k) {
  std::string out = work_dir() + "/" + stdfs::path(filled).stem().string() + "_x" + std::to_string(k) + ".docx";
  if (stdfs::exists(out)) return out;
  qv::docx_io::Document src(filled);
  auto m = read_any(src);
  grow(m.matters_publishable, 20 * k);
  grow(m.matters_confidential, 20 * k);
  auto& l = m.lawyers;
  grow(l.leading_individuals, 20 * k);
  grow(l.next_gen, 10 * k);
  grow(l.rising_stars, 10 * k);
  grow(m.clients.publishable, 15 * k);
  grow(m.clients.confidential, 15 * k);
  qv::docx_io::Document tgt(blank);
  std::vector<std::string> report;
  qv::convert::write_target(tgt, qv::convert::detect_format(tgt).value_or(""), m, report);
  tgt.save(out);
  // A few MB of pictures travel in every real submission package.
  add_pictures(out, out, 0, 3, k);
  return out;
}

struct Direction {
  const char* name;
  const char* filled;
  const char* filled_blank;
  const char* target;
};

const Direction kDirections[] = {
    {"chambers_to_legal500", "chambers_filled.docx", "chambers_blank.docx", "legal500_blank.docx"},
    {"legal500_to_chambers", "legal500_filled.docx", "legal500_blank.docx", "chambers_blank.docx"},
    {"chambers_carry_forward", "chambers_filled.docx", "chambers_blank.docx", "chambers_blank.docx"},
    {"legal500_carry_forward", "legal500_filled.docx", "legal500_blank.docx", "legal500_blank.docx"},
    {"legal500_old_to_chambers", "legal500_old_filled.docx", "legal500_old_blank.docx", "chambers_blank.docx"},
    {"chambers_to_legal500_old", "chambers_filled.docx", "chambers_blank.docx", "legal500_old_blank.docx"},
};

bool available(const Direction& d) {
  return stdfs::exists(sample(d.filled)) && stdfs::exists(sample(d.filled_blank)) && stdfs::exists(sample(d.target));
}

auto no_answers = [](const std::vector<const qv::model::Person*>& p) {
  return std::optional<std::vector<std::string>>(std::vector<std::string>(p.size(), ""));
};

void BM_Convert(benchmark::State& state, Direction d) {
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  int k = static_cast<int>(state.range(0));
  auto src = scaled_source(sample(d.filled), sample(d.filled_blank), k);
  auto out = work_dir() + "/out_" + d.name + ".docx";
  for (auto _ : state) qv::convert::convert(src, sample(d.target), out, no_answers, no_answers);
  state.counters["matters"] = 40.0 * k;
}

// The package a conversion writes, made once.
std::string converted(const Direction& d, int k) {
  auto out = work_dir() + "/made_" + d.name + "_x" + std::to_string(k) + ".docx";
  if (!stdfs::exists(out))
    qv::convert::convert(scaled_source(sample(d.filled), sample(d.filled_blank), k), sample(d.target), out,
                         no_answers, no_answers);
  return out;
}

// Floor: read the source, then open and save without edits the package the conversion
// writes (BM_Floor) or the blank template it starts from (BM_FloorBlank).
void floor(benchmark::State& state, const Direction& d, bool blank) {
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  int k = static_cast<int>(state.range(0));
  auto src = scaled_source(sample(d.filled), sample(d.filled_blank), k);
  auto target = blank ? sample(d.target) : converted(d, k);
  auto out = work_dir() + "/floor_" + d.name + ".docx";
  for (auto _ : state) {
    qv::docx_io::Document s(src, qv::docx_io::Document::MainOnly{});
    benchmark::DoNotOptimize(read_any(s));
    qv::docx_io::Document t(target);
    t.save(out);
  }
}
void BM_Floor(benchmark::State& state, Direction d) { floor(state, d, false); }
void BM_FloorBlank(benchmark::State& state, Direction d) { floor(state, d, true); }

// A scaled source with two more pictures: about 5 MB at scale 1.
std::string picked_package(const Direction& d, int k) {
  auto out = work_dir() + "/picked_x" + std::to_string(k) + ".docx";
  if (!stdfs::exists(out)) add_pictures(scaled_source(sample(d.filled), sample(d.filled_blank), k), out, 3, 5, 7);
  return out;
}

void BM_DetectPicked(benchmark::State& state) {
  Direction d = kDirections[3];
  if (!available(d)) {
    state.SkipWithError("samples missing");
    return;
  }
  auto src = picked_package(d, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qv::convert::detect_format_path(src));
  state.counters["MB"] = static_cast<double>(stdfs::file_size(src)) / 1e6;
}
// 1: a realistic package (5 MB: pictures, a main part of 0.8 MB); 4: a main part of about 3 MB.
BENCHMARK(BM_DetectPicked)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

int register_all = [] {
  for (const auto& d : kDirections) {
    benchmark::RegisterBenchmark((std::string("BM_Convert/") + d.name).c_str(), BM_Convert, d)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((std::string("BM_Floor/") + d.name).c_str(), BM_Floor, d)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((std::string("BM_FloorBlank/") + d.name).c_str(), BM_FloorBlank, d)
        ->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(3);
  }
  return 0;
}();

}  // namespace
