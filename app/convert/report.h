// The report record of one conversion.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace qv::convert {

struct ReportRecord {
  std::string direction;
  std::string source_format;
  std::string target_format;
  std::vector<std::string> summary;
  std::vector<std::string> warnings;
  std::string output_path;

  nlohmann::ordered_json to_json() const {
    return {{"direction", direction}, {"source_format", source_format}, {"target_format", target_format},
            {"summary", summary},     {"warnings", warnings},           {"output_path", output_path}};
  }
};

}  // namespace qv::convert
