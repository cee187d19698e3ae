/*
 * Turns a conversion record into a plain-text report and stores it beside the file the conversion
 * wrote. save_report drives the work: it takes the output path from the record, derives the
 * report's name from it and writes the text that report_text builds. That text is a block of
 * header lines, two list sections and the result of the read-back check, in a fixed order. Text
 * fields are read leniently: a key that is absent or holds no string counts as empty.
 */
#include "api/report_file.h"

#include "util/clock.h"
#include "util/fs.h"
#include "util/path.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace qv::api {

namespace stdfs = std::filesystem;

namespace {

std::string str(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The heading is printed even when the list is absent, so the reader sees "(none)" and not a gap.
void add_list(std::string& out, const char* heading, const json& record, const char* key) {
  out += "\n";
  out += heading;
  out += "\n";
  auto it = record.find(key);
  if (it == record.end() || !it->is_array() || it->empty()) {
    out += "(none)\n";
    return;
  }
  for (const auto& line : *it)
    if (line.is_string()) out += "- " + line.get<std::string>() + "\n";
}

// Unlike the lists, this section is left out altogether when the record holds no check.
void add_verification(std::string& out, const json& record) {
  auto it = record.find("verification");
  if (it == record.end() || !it->is_object()) return;
  const json& v = *it;
  out += "\nCheck of the output\n";
  auto missing = v.find("missing");
  size_t k = missing != v.end() && missing->is_array() ? missing->size() : 0;
  out += "Answers read back from the output: " + std::to_string(v.value("checked", 0)) + ", missing: " +
         std::to_string(k) + "\n";
  // A count above zero also proves that `missing` points at an array, so the loop below may
  // dereference it.
  if (!k) return;
  for (const auto& m : *missing) {
    out += "- " + str(m, "where");
    if (std::string f = str(m, "field"); !f.empty()) out += " — " + f;
    if (std::string e = str(m, "expected"); !e.empty()) out += ": " + e;
    out += "\n";
  }
}

}  // namespace

std::string report_path_for(const std::string& output) {
  // Cut the extension off the text itself, so the folder keeps the spelling it was given.
  stdfs::path p = fs::to_path(output);
  // The cut counts UTF-8 bytes: "out/Banking.docx" loses the 5 bytes of ".docx" and becomes
  // "out/Banking - report.txt".
  const std::string ext = fs::to_utf8(p.extension());
  return output.substr(0, output.size() - ext.size()) + " - report.txt";
}

std::string today() {
  // The date needs 10 characters and a terminator. The buffer starts empty, so without a local
  // time the result is "".
  char buf[16] = "";
  if (auto now = clock::local_now()) std::strftime(buf, sizeof buf, "%Y-%m-%d", &*now);
  return buf;
}

std::string report_text(const json& result, const std::string& source, const std::string& target,
                        const std::string& date) {
  std::string out = "Quorvane conversion report\n";
  out += "Direction: " + str(result, "direction") + "\n";
  out += "Source: " + source + "\n";
  out += "Target: " + target + "\n";
  out += "Output: " + str(result, "output") + "\n";
  out += "Date: " + date + "\n";
  if (std::string err = str(result, "error"); !err.empty()) out += "\nNot converted: " + err + "\n";
  add_list(out, "Summary", result, "summary");
  add_list(out, "Warnings and items to check", result, "warnings");
  add_verification(out, result);
  return out;
}

std::string save_report(const json& result, const std::string& source, const std::string& target) {
  std::string output = str(result, "output");
  // An empty path would otherwise yield a report named " - report.txt" with no folder.
  if (output.empty()) throw std::runtime_error("the conversion wrote no output");
  stdfs::path wanted = fs::to_path(report_path_for(output));
  std::string path = unique_path(fs::to_utf8(wanted.parent_path()), fs::to_utf8(wanted.stem()), ".txt");
  fs::atomic_write(path, report_text(result, source, target, today()));
  return path;
}

}  // namespace qv::api
