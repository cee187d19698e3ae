// Helpers for whole runs through the host operations and the command-line program.
#pragma once

#include "doc_convert/detail.h"
#include "support/office.h"
#include "support/support.h"
#include "util/fs.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::e2e {

namespace stdfs = std::filesystem;
using json = nlohmann::ordered_json;

inline std::string sample(const std::string& name) { return std::string(QV_SOURCE_DIR) + "/samples/" + name; }

// A copy of a bundled sample in `dir`, so that outputs suggested beside it land there.
inline std::string copy_sample(const std::string& dir, const std::string& name, const std::string& as = "") {
  const std::string to = dir + "/" + (as.empty() ? name : as);
  stdfs::copy_file(sample(name), to, stdfs::copy_options::overwrite_existing);
  return to;
}

inline std::string bytes_of(const std::string& path) { return fs::try_read_file(path).value_or("(unreadable)"); }

inline void expect_opens_in_office(const std::string& path) {
  std::string err;
  EXPECT_TRUE(test::office_opens(path, &err)) << path << "\n" << err;
}

// A model with the literal bullets of list items ("• ", four blanks per level) removed:
// rich copies carry them, and a list written into a form reads back with them.
inline json without_bullets(json j) {
  if (j.is_string()) {
    const std::string in = j.get<std::string>();
    std::string out;
    size_t start = 0;
    while (start <= in.size()) {
      size_t end = in.find('\n', start);
      if (end == std::string::npos) end = in.size();
      std::string line = in.substr(start, end - start);
      size_t lead = line.find_first_not_of(' ');
      if (lead != std::string::npos && lead % 4 == 0 && line.compare(lead, 4, "\u2022 ") == 0) line.erase(0, lead + 4);
      out += line;
      if (end < in.size()) out += '\n';
      start = end + 1;
    }
    return out;
  }
  if (j.is_object() || j.is_array())
    for (auto& v : j) v = without_bullets(v);
  return j;
}

#define QV_REQUIRE_OFFICE() \
  if (!::qv::test::office_available()) GTEST_SKIP() << "LibreOffice is not installed"

struct CliRun {
  int status = -1;
  json record;
  std::string raw;
};

// Runs quorvane-cli with the arguments (no shell) and parses its one JSON record.
inline CliRun cli(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {QV_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  auto r = doc_convert::detail::run_process(argv, std::chrono::milliseconds(600'000));
  CliRun out;
  out.status = r.started && !r.timed_out ? r.exit_status : -1;
  out.raw = r.output + r.error_output + r.failure;
  out.record = json::parse(r.output, nullptr, false);
  return out;
}

// Sets the immutable attribute while alive; as root, plain permissions do not stop writes.
class Immutable {
 public:
  explicit Immutable(std::string path) : path_(std::move(path)) { ok_ = chattr("+i"); }
  ~Immutable() {
    if (ok_) chattr("-i");
  }
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  bool ok() const { return ok_; }

 private:
  bool chattr(const char* flag) { return doc_convert::detail::run({"chattr", flag, path_}, std::chrono::seconds(10)); }
  std::string path_;
  bool ok_ = false;
};

// A legacy binary Word copy of a .docx made by LibreOffice with a private profile.
inline std::string legacy_copy(const std::string& docx, const std::string& dir, const std::string& to = "doc") {
  auto r = doc_convert::detail::run_process({"soffice", "-env:UserInstallation=" + doc_convert::detail::file_url(dir + "/profile"),
                                             "--headless", "--convert-to", to, "--outdir", dir, docx},
                                            std::chrono::seconds(180));
  const std::string made = dir + "/" + stdfs::path(docx).stem().string() + "." + to;
  if (r.exit_status != 0 || !stdfs::exists(made))
    ADD_FAILURE() << "soffice could not make " << made << ": " << r.output << r.error_output << r.failure;
  return made;
}

}  // namespace qv::e2e
