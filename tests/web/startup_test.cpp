/*
 * Tests the start-up checks and the background worker of main_web. The WebView2 tests feed an
 * in-memory registry to webview2_missing and compare both its verdict and the order of the keys it
 * reads, then check the layout of the message text. The resource test builds a temporary folder
 * tree and watches the answer change as folders appear. The worker test posts fifty jobs that
 * share counters and a vector, and checks that they ran singly and in order.
 */
#include "main_web/startup.h"
#include "main_web/worker.h"

#include <atomic>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <unistd.h>

namespace {

using qv::main_web::Hive;

const std::string kWow = qv::main_web::WEBVIEW2_KEY;
const std::string kPlain =
    "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Holds its values in a map. read_string is const, so the log of lookups is mutable; it is written
// before the lookup, which makes misses show up in it too.
class FakeRegistry : public qv::main_web::Registry {
 public:
  bool usable = true;
  std::map<std::tuple<Hive, std::string, std::string>, std::string> values;
  mutable std::vector<std::pair<Hive, std::string>> asked;
  bool accessible() const override { return usable; }
  std::optional<std::string> read_string(Hive hive, const std::string& key, const std::string& name) const override {
    asked.emplace_back(hive, key);
    auto it = values.find({hive, key, name});
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

TEST(WebView2, LooksInFourPlacesAndIgnoresEmptyVersions) {
  struct Case {
    const char* what;
    std::map<std::tuple<Hive, std::string, std::string>, std::string> values;
    bool missing;
  } cases[] = {
      {"nothing recorded", {}, true},
      {"local machine, without WOW6432Node", {{{Hive::LocalMachine, kPlain, "pv"}, "120.0.2210.91"}}, false},
      {"current user", {{{Hive::CurrentUser, kWow, "pv"}, "119.0.1"}}, false},
      {"zero and empty versions only",
       {{{Hive::CurrentUser, kWow, "pv"}, "0.0.0.0"}, {{Hive::LocalMachine, kWow, "pv"}, ""}},
       true},
      {"a zero version, then a real one",
       {{{Hive::CurrentUser, kWow, "pv"}, "0.0.0.0"}, {{Hive::LocalMachine, kWow, "pv"}, "118.0"}},
       false},
      {"another value name", {{{Hive::CurrentUser, kWow, "version"}, "118.0"}}, true},
  };
  for (const auto& c : cases) {
    FakeRegistry reg;
    reg.values = c.values;
    EXPECT_EQ(qv::main_web::webview2_missing(reg), c.missing) << c.what;
  }
  FakeRegistry empty;
  qv::main_web::webview2_missing(empty);
  // The empty registry makes the search run to its end, since no version stops it early.
  EXPECT_EQ(empty.asked, (std::vector<std::pair<Hive, std::string>>{
                             {Hive::CurrentUser, kWow}, {Hive::CurrentUser, kPlain},
                             {Hive::LocalMachine, kWow}, {Hive::LocalMachine, kPlain}}));
}

TEST(WebView2, AnUnusableRegistryIsNoReasonToRefuse) {
  FakeRegistry reg;
  reg.usable = false;
  EXPECT_FALSE(qv::main_web::webview2_missing(reg));
#ifndef _WIN32
  // Off Windows the overload without an argument must give the same answer.
  EXPECT_FALSE(qv::main_web::webview2_missing());
#endif
}

TEST(WebView2, MessageLines) {
  std::string t = qv::main_web::no_webview2_text();
  EXPECT_EQ(t.substr(0, t.find('\n')),
            "Quorvane needs the Microsoft Edge WebView2 runtime, which is not installed on this computer.");
  EXPECT_NE(t.find("\n\nIt is a free Microsoft component and installs without administrator rights:\nhttps://"),
            std::string::npos);
  // Starting one character before the last newline takes in the blank line, and also proves that
  // nothing follows the closing sentence.
  EXPECT_EQ(t.substr(t.rfind('\n') - 1), "\n\nInstall it, then start Quorvane again.");
}

TEST(ResourcePath, PrefersTheInstalledDataFolder) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / ("qv_res_" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  // With no share folder beside bin yet, the given folder comes back unchanged.
  EXPECT_EQ(qv::main_web::resource_root((root / "bin").string()), (root / "bin").string());
  fs::create_directories(root / "share" / "quorvane" / "webui");
  EXPECT_EQ(qv::main_web::resource_root((root / "bin").string()), (root / "share" / "quorvane").string());
  fs::remove_all(root);
}

}  // namespace

namespace {

TEST(Worker, RunsJobsOneAtATimeInOrder) {
  std::mutex mu;
  std::vector<int> order;
  std::atomic<int> inside{0}, overlaps{0};
  std::promise<void> done;
  {
    qv::main_web::Worker worker;
    for (int i = 0; i < 50; ++i)
      worker.post([&, i] {
        // fetch_add returns the count before this job, so anything but 0 means another job is
        // still inside.
        if (inside.fetch_add(1) != 0) overlaps++;
        std::this_thread::yield();
        {
          std::lock_guard lock(mu);
          order.push_back(i);
        }
        inside.fetch_sub(1);
        // Posted last, job 49 releases the wait below; a promise can be set once, hence the test
        // on i.
        if (i == 49) done.set_value();
      });
    done.get_future().wait();
  }
  EXPECT_EQ(overlaps.load(), 0);
  // Stops here on a short vector, so the loop below cannot index past its end.
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
