// What reading an output back costs, against the conversion that wrote it, in the same run.
// "check_share" is the read-back's time over the time of the rest of the conversion.
#include "chambers/chambers.h"
#include "convert/driver.h"
#include "convert/verify.h"
#include "docx_io/package.h"
#include "docx_io/settings.h"
#include "legal500_old/legal500_old.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

namespace {

namespace stdfs = std::filesystem;
using qv::convert::TargetForm;

// CPU time of this thread: on a shared machine wall time measures the neighbours.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

std::string out_path(const std::string& name) {
  auto p = stdfs::temp_directory_path() / "quorvane_bench_verify";
  stdfs::create_directories(p);
  return (p / name).string();
}

struct Direction {
  const char* source;
  const char* target;
  TargetForm form;
};

const Direction kDirections[] = {
    {"chambers_filled.docx", "legal500_blank.docx", TargetForm::Legal500},
    {"legal500_filled.docx", "chambers_blank.docx", TargetForm::Chambers},
    {"legal500_filled.docx", "legal500_blank.docx", TargetForm::Legal500},
    {"chambers_filled.docx", "legal500_old_blank.docx", TargetForm::Legal500Old},
};

// The answers the check looks for, as the driver takes them from the model it wrote.
qv::convert::Answers expected(const std::string& out, TargetForm form, bool whole) {
  qv::docx_io::FlagScope scope(&qv::docx_io::Settings::whole_descriptions, whole);
  qv::docx_io::Document doc(out);
  auto m = form == TargetForm::Chambers ? qv::chambers::read(doc) : qv::convert::l500_read(doc);
  return qv::convert::answers(m, form);
}

void BM_ConvertAndCheck(benchmark::State& state) {
  const auto& d = kDirections[state.range(0)];
  const std::string out = out_path("out" + std::to_string(state.range(0)) + ".docx");
  const bool whole = d.form != TargetForm::Chambers && std::string(d.source).rfind("legal500", 0) == 0;
  qv::convert::convert(sample(d.source), sample(d.target), out);
  const auto answers = expected(out, d.form, whole);
  double whole_s = 0, check_s = 0;
  for (auto _ : state) {
    double t0 = cpu_seconds();
    auto rep = qv::convert::convert(sample(d.source), sample(d.target), out);
    double t1 = cpu_seconds();
    auto v = qv::convert::verify_output(out, d.form, answers, whole);
    double t2 = cpu_seconds();
    benchmark::DoNotOptimize(rep);
    benchmark::DoNotOptimize(v);
    whole_s += t1 - t0;
    check_s += t2 - t1;
  }
  // The conversion already includes one check: the rest is its time less the check's.
  state.counters["check_share"] = check_s / (whole_s - check_s);
  state.SetLabel(std::string(d.source) + " -> " + d.target);
}
BENCHMARK(BM_ConvertAndCheck)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
