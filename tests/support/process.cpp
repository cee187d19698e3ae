/*
 * Probes a process with signal 0, then takes its state letter after the last ')' in /proc, since
 * names may contain ')'.
 */
#include "support/process.h"

#ifndef _WIN32
#include <csignal>
#include <fstream>
#include <string>

namespace qv::test {

bool gone_or_zombie(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
}

}  // namespace qv::test
#endif
