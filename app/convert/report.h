// The report record of one conversion.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qv::convert {

// One answer that the read-back of the output did not find as it was written.
struct MissingAnswer {
  std::string where;     // "Publishable matter 3 (Refinancing of the Delta portfolio)"
  std::string field;     // "client name"
  std::string expected;  // the answer as it was meant to arrive
  std::string found;     // what arrived instead; "" when nothing did
};

// What reading the saved output back found.
struct Verification {
  int checked = 0;
  std::vector<MissingAnswer> missing;
  std::string error;  // why the output could not be read back; "" when it was

  nlohmann::ordered_json to_json() const {
    auto list = nlohmann::ordered_json::array();
    for (const auto& m : missing) list.push_back({{"where", m.where}, {"field", m.field}, {"expected", m.expected}});
    nlohmann::ordered_json j = {{"checked", checked}, {"missing", list}};
    if (!error.empty()) j["error"] = error;
    return j;
  }
};

struct ReportRecord {
  std::string direction;
  std::string source_format;
  std::string target_format;
  std::vector<std::string> summary;
  std::vector<std::string> warnings;
  std::string output_path;
  Verification verification;

  nlohmann::ordered_json to_json() const {
    return {{"direction", direction},       {"source_format", source_format}, {"target_format", target_format},
            {"summary", summary},           {"warnings", warnings},           {"output_path", output_path},
            {"verification", verification.to_json()}};
  }
};

}  // namespace qv::convert
