// A season's batch: 24 sample-sized forms into one target on 2 worker threads, against
// the sum of the same conversions one after another, both measured in each iteration so
// a busy neighbour on a shared machine slows both alike.
#include "api/api.h"
#include "api/batch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Season {
  std::string dir, target;
  std::vector<std::string> sources;
  bool ok = false;
};

const Season& season() {
  static const Season s = [] {
    Season s;
    const std::string samples = std::string(QV_SOURCE_DIR) + "/samples/";
    s.dir = (stdfs::temp_directory_path() / "quorvane_bench_batch").string();
    s.target = samples + "legal500_blank.docx";
    std::error_code ec;
    stdfs::remove_all(s.dir, ec);
    stdfs::create_directories(s.dir + "/in");
    // Both ways into the Legal 500 form: a new directory (lawyer questions) and a new year.
    const char* kinds[] = {"chambers_filled.docx", "legal500_filled.docx"};
    for (int i = 0; i < 24; ++i) {
      std::string to = s.dir + "/in/Form " + std::to_string(i + 1) + ".docx";
      if (!stdfs::copy_file(samples + kinds[i % 2], to, stdfs::copy_options::overwrite_existing, ec)) return s;
      s.sources.push_back(to);
    }
    s.ok = stdfs::exists(s.target);
    return s;
  }();
  return s;
}

void fresh(const std::string& dir) {
  std::error_code ec;
  stdfs::remove_all(dir, ec);
  stdfs::create_directories(dir);
}

// The lawyer questions answered as the window starts them.
qv::convert::LawyerDialog suggested() {
  return [](const std::vector<const qv::model::Person*>& people) {
    std::vector<std::string> out;
    for (const auto* p : people) out.push_back(qv::api::suggested_tier(*p));
    return std::optional<std::vector<std::string>>(out);
  };
}

void BM_BatchOfTwentyFour(benchmark::State& state) {
  const Season& s = season();
  if (!s.ok) {
    state.SkipWithError("samples missing");
    return;
  }
  const unsigned jobs = static_cast<unsigned>(state.range(0));
  const std::string out = s.dir + "/out";
  double singles = 0, batch = 0, singles_cpu = 0, batch_cpu = 0;
  for (auto _ : state) {
    fresh(out);
    qv::api::Api one_by_one;
    // The process's CPU time, all threads: the work done, whatever else the cores run.
    std::clock_t c0 = std::clock();
    auto t0 = Clock::now();
    for (size_t i = 0; i < s.sources.size(); ++i) {
      auto r = qv::api::convert_batch_file(one_by_one, s.sources[i], s.target,
                                           out + "/single " + std::to_string(i) + ".docx", suggested(), {}, true);
      if (!r.value("ok", false)) state.SkipWithError(("a single conversion failed: " + r.dump()).c_str());
    }
    auto t1 = Clock::now();
    std::clock_t c1 = std::clock();
    fresh(out);
    std::clock_t c1b = std::clock();
    auto t1b = Clock::now();
    qv::api::Api api;
    qv::api::BatchOptions o;
    o.target = s.target;
    o.sources = s.sources;
    o.output_dir = out;
    o.jobs = jobs;
    o.report_files = true;
    auto r = qv::api::run_batch(api, o);
    auto t2 = Clock::now();
    std::clock_t c2 = std::clock();
    singles_cpu += static_cast<double>(c1 - c0) / CLOCKS_PER_SEC;
    batch_cpu += static_cast<double>(c2 - c1b) / CLOCKS_PER_SEC;
    if (r.value("converted", 0) != static_cast<int>(s.sources.size()))
      state.SkipWithError(("the batch did not convert every form: " + r.dump()).c_str());
    const double a = std::chrono::duration<double>(t1 - t0).count(), b = std::chrono::duration<double>(t2 - t1b).count();
    singles += a;
    batch += b;
    state.SetIterationTime(b);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["singles_ms"] = singles / n * 1000;
  state.counters["batch_ms"] = batch / n * 1000;
  // The batch's extra work (planning, the summary file), in CPU time.
  state.counters["cpu_ratio"] = singles_cpu > 0 ? batch_cpu / singles_cpu : 0;
  // The goal: at most 1.2 × (sum of single conversions) / cores.
  state.counters["ratio"] = singles > 0 ? batch / (singles / jobs) : 0;
}
BENCHMARK(BM_BatchOfTwentyFour)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
