// quorvane-cli: the host operations for scripts and tests; one JSON document on stdout.
#include "convert/detect.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: quorvane-cli <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  detect PATH                      label a file with its format\n"
    "  --help                           this text\n"
    "  --version                        the program's version\n";

int usage_error(const std::string& msg) {
  std::cerr << "quorvane-cli: " << msg << "\n\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no command given");
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (args[0] == "--version") {
    std::cout << QV_VERSION << "\n";
    return 0;
  }
  const std::string& cmd = args[0];
  if (cmd == "detect") {
    if (args.size() != 2) return usage_error("detect takes one PATH");
    auto fmt = qv::convert::detect_format_path(args[1]);
    nlohmann::ordered_json j;
    j["fmt"] = fmt ? nlohmann::ordered_json(*fmt) : nlohmann::ordered_json(nullptr);
    j["label"] = fmt ? qv::convert::FORMAT_LABEL.at(*fmt) : "unknown";
    std::cout << j.dump() << "\n";
    return 0;
  }
  return usage_error("unknown command: " + cmd);
}
