// Each conversion owns its settings, prefixes and pictures: conversions on two threads
// at once write what they write one at a time.
#include "convert/driver.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <thread>

using namespace qv;

namespace {

std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

struct Job {
  const char* source;
  const char* target;
};

// Both directions between the forms, one carrying a picture, one growing repeating sections.
const Job kJobs[] = {{"chambers_filled.docx", "legal500_blank.docx"},
                     {"legal500_filled.docx", "chambers_blank.docx"},
                     {"legal500_filled.docx", "legal500_blank.docx"}};

void run(const Job& job, const std::string& out) { convert::convert(sample(job.source), sample(job.target), out); }

TEST(ConversionContext, ParallelConversionsWriteWhatTheyWriteOneAtATime) {
  const std::string dir = test::temp_dir();
  const size_t n = std::size(kJobs);
  for (size_t i = 0; i < n; ++i) run(kJobs[i], dir + "/alone" + std::to_string(i) + ".docx");
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
      threads.emplace_back(run, kJobs[i], dir + "/together" + std::to_string(i) + ".docx");
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < n; ++i) {
      // entries compared decompressed: the archive's dates differ
      EXPECT_TRUE(test::read_zip(dir + "/together" + std::to_string(i) + ".docx") ==
                  test::read_zip(dir + "/alone" + std::to_string(i) + ".docx"))
          << kJobs[i].source << " -> " << kJobs[i].target << ", round " << round;
    }
  }
}

}  // namespace
