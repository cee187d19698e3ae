#include "api/api.h"

#include "chambers/chambers.h"
#include "convert/detect.h"
#include "doc_convert/doc_convert.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "identify/identify.h"
#include "mapping/mapping.h"
#include "referees/referees.h"
#include "util/fs.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace qv::api {

namespace stdfs = std::filesystem;

const std::vector<FileFilter> OPEN_FILTERS = {
    {"Word and Excel forms (*.docx;*.doc;*.xlsx)", {"*.docx", "*.doc", "*.xlsx"}},
    {"Word documents (*.docx;*.doc)", {"*.docx", "*.doc"}},
    {"Excel spreadsheets (*.xlsx)", {"*.xlsx"}},
    {"All files (*.*)", {"*"}},
};

const std::vector<FileFilter> SAVE_FILTERS = {
    {"Word document (*.docx)", {"*.docx"}},
    {"Excel spreadsheet (*.xlsx)", {"*.xlsx"}},
    {"All files (*.*)", {"*"}},
};

namespace {

struct OutputName {
  const char* base;
  const char* ext;
};

const std::map<std::string, OutputName> OUTPUT_NAME = {
    {"chambers", {"Chambers_Submission_Template", ".docx"}},
    {"legal500", {"Legal500_Submission_Template", ".docx"}},
    {"chambers_ref", {"Chambers_Referee_Spreadsheet", ".xlsx"}},
    {"legal500_ref", {"Legal500_Referee_Spreadsheet", ".xlsx"}},
};

const char* const TIER_LABELS[] = {"Leading partner", "Next-generation partner", "Leading associate"};

json error_record(const std::string& message) { return json{{"error", message}}; }

std::string label_of(const std::optional<std::string>& fmt) {
  if (!fmt) return "unknown";
  auto it = convert::FORMAT_LABEL.find(*fmt);
  return it == convert::FORMAT_LABEL.end() ? "unknown" : it->second;
}

// Standard Base64; characters outside the alphabet are skipped, bad padding fails.
std::string decode_base64(std::string_view in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0, count = 0, pads = 0;
  for (char c : in) {
    if (c == '=') {
      ++pads;
      continue;
    }
    int v = value(c);
    if (v < 0) continue;
    if (pads) throw std::runtime_error("Incorrect padding");
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  int rem = count % 4;
  if (rem == 1 || (rem == 2 && pads < 2) || (rem == 3 && pads < 1)) throw std::runtime_error("Incorrect padding");
  return out;
}

// The plain file name a dropped file is stored under: its last component, or
// "dropped.docx" for anything that names no file of its own inside the zone folder.
std::string dropped_name(const std::string& name) {
  auto cut = name.find_last_of("/\\");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string::npos) return "dropped.docx";
#ifdef _WIN32
  if (last.size() >= 2 && last[1] == ':') return "dropped.docx";  // "C:name" is drive-relative
#endif
  return last;
}

std::string home_folder() {
#ifdef _WIN32
  if (const char* h = std::getenv("USERPROFILE"); h && *h) return h;
#else
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
#endif
  throw std::runtime_error("no home folder");
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return (stdfs::path(folder) / name).string();
}

bool exists(const std::string& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::path(path), ec);
}

std::string unique_path(const std::string& folder, const std::string& base, const std::string& ext) {
  std::string first = join(folder, base + ext);
  if (!exists(first)) return first;
  for (int n = 2;; ++n) {
    std::string candidate = join(folder, base + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

bool is_permission(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system || ec == std::errc::text_file_busy;
}

std::string direction_for(const std::string& src, const std::string& tgt) {
  auto it = mapping::DIRECTION_LABEL.find(src + "->" + tgt);
  return it != mapping::DIRECTION_LABEL.end() ? it->second : src + " → " + tgt;
}

json optional_list(const std::optional<std::vector<std::string>>& v) {
  return v ? json(*v) : json(nullptr);
}

bool is_macos() {
#ifdef __APPLE__
  return true;
#else
  return false;
#endif
}

}  // namespace

std::string permission_message(bool macos) {
  if (macos)
    return "Cannot save the output — the file is open in Word, or macOS has not granted Quorvane access to that "
           "folder. Close the file, pick another location, or allow access in System Settings > Privacy & Security "
           "> Files and Folders, then try again.";
  return "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different name, then "
         "try again.";
}

std::string drop_root() {
  std::error_code ec;
  stdfs::path base = stdfs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return (base / "quorvane_drop").string();
}

json file_format(const std::string& path) {
  std::optional<std::string> fmt;
  try {
    fmt = convert::detect_format_path(path);
    if (fmt == "legacy_doc") {
      auto sniffed = convert::sniff_legacy_doc(path);
      if (sniffed == "chambers" || sniffed == "legal500") fmt = sniffed;
    }
  } catch (const std::exception&) {
    fmt.reset();
  }
  return json{{"fmt", fmt ? json(*fmt) : json(nullptr)}, {"label", label_of(fmt)}};
}

Api::Api() : Api([](const std::string& s, const std::string& t, const std::string& o,
                    const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked) {
  return convert::convert(s, t, o, tiers, ranked);
}) {}

Api::Api(Converter converter) : converter_(std::move(converter)) {}

json Api::bootstrap() const { return json{{"version", APP_VERSION}}; }

json Api::file_label(const std::string& path, const std::string& name) {
  json f = file_format(path);
  return json{{"path", path}, {"name", name}, {"fmt", f["fmt"]}, {"label", f["label"]}};
}

json Api::detect(const std::string& path) { return file_format(path); }

json Api::pick_file(const std::string& /*which*/) {
  std::vector<std::string> chosen;
  try {
    if (!window_) throw std::runtime_error("no window");
    chosen = window_->open_file(OPEN_FILTERS);
  } catch (const std::exception& e) {
    return error_record(std::string("Could not open the file picker: ") + e.what());
  }
  if (chosen.empty()) return nullptr;
  return file_label(chosen.front(), stdfs::path(chosen.front()).filename().string());
}

json Api::accept_dropped(const std::string& which, const std::string& name, const std::string& b64) {
  std::string stored, file_name;
  try {
    auto comma = b64.find(',');
    std::string_view body = comma == std::string::npos ? std::string_view(b64) : std::string_view(b64).substr(comma + 1);
    std::string bytes = decode_base64(body);
    stdfs::path zone = stdfs::path(drop_root()) / (which == "source" || which == "target" ? which : "x");
    stdfs::create_directories(zone);
    file_name = dropped_name(name);
    stored = (zone / file_name).string();
    fs::atomic_write(stored, bytes);
  } catch (const std::exception& e) {
    return error_record(std::string("Could not read the dropped file: ") + e.what());
  }
  return file_label(stored, file_name);
}

std::string Api::suggest_output(const std::string& target) {
  try {
    stdfs::path tpath(target);
    std::string folder = tpath.parent_path().string();
    try {
      std::string abs_folder = fs::absolute_normal(folder.empty() ? "." : folder);
      if (text::starts_with(abs_folder, fs::absolute_normal(drop_root()))) {
        std::string home = home_folder();
        std::string docs = (stdfs::path(home) / "Documents").string();
        std::error_code ec;
        folder = stdfs::is_directory(docs, ec) ? docs : home;
      }
    } catch (const std::exception&) {
    }
    std::string base, ext;
    auto fmt = convert::detect_format_path(target);
    if (auto it = fmt ? OUTPUT_NAME.find(*fmt) : OUTPUT_NAME.end(); it != OUTPUT_NAME.end()) {
      base = std::string(it->second.base) + " - CONVERTED";
      ext = it->second.ext;
    } else {
      base = tpath.stem().string() + " - CONVERTED";
      std::string text_ext = tpath.extension().string();
      std::string lower = text::lower(text_ext);
      ext = lower == ".docx" || lower == ".xlsx" ? text_ext : ".docx";
    }
    return unique_path(folder, base, ext);
  } catch (const std::exception&) {
    return "";
  }
}

json Api::pick_output(const std::string& initial) {
  if (!window_) throw std::runtime_error("no window");
  std::string folder, name = "result.docx";
  if (!initial.empty()) {
    stdfs::path p(initial);
    folder = p.parent_path().string();
    name = p.filename().string();
  }
  auto chosen = window_->save_file(folder, name, SAVE_FILTERS);
  if (chosen.empty()) return nullptr;
  return chosen.front();
}

json dialog_record(const std::string& sfmt, const std::string& tfmt, const model::Model& m, const json& target_used) {
  const model::Lawyers& l = m.lawyers;
  const std::vector<model::Person>* tiers[] = {&l.leading_individuals, &l.next_gen, &l.rising_stars};
  bool has_lawyers = !l.leading_individuals.empty() || !l.next_gen.empty() || !l.rising_stars.empty();
  if (sfmt == "chambers" && tfmt == "legal500" && has_lawyers) {
    json names = json::array();
    for (const auto* list : tiers)
      for (const auto& p : *list) names.push_back(p.name);
    return json{{"needs", "tiers"}, {"direction", "Chambers → Legal 500"}, {"target_used", target_used}, {"lawyers", names}};
  }
  if (tfmt == "chambers" && has_lawyers) {
    json lawyers = json::array();
    for (int t = 0; t < 3; ++t)
      for (const auto& p : *tiers[t]) lawyers.push_back(json{{"name", p.name}, {"tier", TIER_LABELS[t]}});
    return json{{"needs", "ranked"}, {"direction", "Legal 500 → Chambers"}, {"target_used", target_used}, {"lawyers", lawyers}};
  }
  return json{{"needs", nullptr}, {"target_used", target_used}, {"direction", direction_for(sfmt, tfmt)}};
}

json Api::prepare(const std::string& source, const std::string& target) {
  try {
    if (xlsx_io::is_xlsx(source) || xlsx_io::is_xlsx(target))
      return json{{"needs", nullptr}, {"direction", "Referee spreadsheet"}};
    auto sdoc = convert::open_doc(source, "SOURCE");
    auto sfmt = convert::detect_format(*sdoc);
    auto tdoc = convert::open_doc(target, "TARGET");
    auto tfmt = convert::detect_format(*tdoc);
    if (!sfmt || !tfmt) return error_record("Could not recognise the file format (is it a Chambers or Legal 500 form?).");
    convert::assert_readable_source(*sdoc);
    convert::assert_fillable_target(*tdoc, *tfmt);
    json used = optional_list(convert::target_existing_data(*tdoc, *tfmt));
    if (*sfmt == *tfmt)
      return json{{"needs", nullptr},
                  {"target_used", used},
                  {"direction", label_of(sfmt) + " → " + label_of(tfmt) + " (carry-forward)"}};

    model::Model m = *sfmt == "legal500" ? convert::l500_read(*sdoc) : chambers::read(*sdoc);
    return dialog_record(*sfmt, *tfmt, m, used);
  } catch (const convert::ConvertError& e) {
    return error_record(e.what());
  } catch (const std::exception& e) {
    return error_record(std::string("Unexpected error: ") + e.what());
  }
}

std::string Api::safe_output(const std::string& output) const {
  if (!produced_.count(fs::absolute_normal(output)) || !exists(output)) return output;
  static const text::Regex numbered(R"( \(\d+\)$)");
  stdfs::path p(output);
  std::string stem = p.stem().string();
  if (auto m = numbered.search(stem)) stem = stem.substr(0, m.start());
  return unique_path(p.parent_path().string(), stem, p.extension().string());
}

json Api::convert(const std::string& source, const std::string& target, const std::string& output_arg,
                  const std::optional<std::vector<std::string>>& tiers,
                  const std::optional<std::vector<std::string>>& ranked) {
  try {
    const std::string src = fs::absolute_normal(source), tgt = fs::absolute_normal(target);
    if (src == tgt)
      return error_record(
          "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK template as Target.");
    std::string output = output_arg.empty() ? suggest_output(target) : output_arg;
    output = safe_output(output);
    const std::string out = fs::absolute_normal(output);
    if (out == src || out == tgt) return error_record("The output file cannot overwrite the source or the template.");

    auto answer = [](const std::optional<std::vector<std::string>>& a) -> convert::LawyerDialog {
      if (!a) return {};
      return [a](const std::vector<const model::Person*>&) { return a; };
    };
    convert::ReportRecord r = converter_(source, target, output, answer(tiers), answer(ranked));
    produced_.insert(out);
    return json{{"ok", true},
                {"direction", r.direction},
                {"summary", r.summary},
                {"warnings", r.warnings},
                {"output", r.output_path}};
  } catch (const convert::Cancelled&) {
    return json{{"cancelled", true}};
  } catch (const convert::ConvertError& e) {
    return error_record(e.what());
  } catch (const docx_io::SaveError& e) {
    if (e.permission()) return error_record(permission_message(is_macos()));
    return error_record(std::string("Unexpected error: ") + e.what());
  } catch (const fs::FsError& e) {
    if (e.permission()) return error_record(permission_message(is_macos()));
    return error_record(std::string("Unexpected error: ") + e.what());
  } catch (const std::system_error& e) {
    if (is_permission(e.code())) return error_record(permission_message(is_macos()));
    return error_record(std::string("Unexpected error: ") + e.what());
  } catch (const std::exception& e) {
    return error_record(std::string("Unexpected error: ") + e.what());
  }
}

bool Api::open_folder(const std::string& path) {
  try {
    std::string folder = stdfs::path(fs::absolute_normal(path)).parent_path().string();
#ifdef _WIN32
    std::wstring wide = stdfs::path(folder).wstring();
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
#ifdef __APPLE__
    const char* program = "open";
#else
    const char* program = "xdg-open";
#endif
    // The folder is one argument of its own; no shell sees it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(program), folder.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Reap it in the background so the caller does not wait.
    if (rc == 0) std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
#endif
  } catch (const std::exception&) {
  }
  return true;
}

namespace {

std::string str_arg(const json& args, size_t i, const char* method) {
  if (i >= args.size() || !args[i].is_string())
    throw std::invalid_argument(std::string(method) + ": argument " + std::to_string(i + 1) + " must be a string");
  return args[i].get<std::string>();
}

std::optional<std::vector<std::string>> list_arg(const json& args, size_t i, const char* method) {
  if (i >= args.size() || args[i].is_null()) return std::nullopt;
  if (!args[i].is_array()) throw std::invalid_argument(std::string(method) + ": answers must be a list or null");
  std::vector<std::string> out;
  for (const auto& v : args[i]) {
    if (!v.is_string()) throw std::invalid_argument(std::string(method) + ": answers must be strings");
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

json Api::call(const std::string& method, const json& args_in) {
  const json args = args_in.is_array() ? args_in : json::array();
  const char* m = method.c_str();
  if (method == "bootstrap") return bootstrap();
  if (method == "pick_file") return pick_file(args.empty() ? std::string("source") : str_arg(args, 0, m));
  if (method == "accept_dropped") return accept_dropped(str_arg(args, 0, m), str_arg(args, 1, m), str_arg(args, 2, m));
  if (method == "detect") return detect(str_arg(args, 0, m));
  if (method == "suggest_output") return suggest_output(str_arg(args, 0, m));
  if (method == "pick_output") return pick_output(args.empty() || args[0].is_null() ? std::string() : str_arg(args, 0, m));
  if (method == "prepare") return prepare(str_arg(args, 0, m), str_arg(args, 1, m));
  if (method == "convert") {
    std::string output = args.size() > 2 && args[2].is_null() ? std::string() : str_arg(args, 2, m);
    return convert(str_arg(args, 0, m), str_arg(args, 1, m), output, list_arg(args, 3, m), list_arg(args, 4, m));
  }
  if (method == "open_folder") return open_folder(str_arg(args, 0, m));
  throw std::invalid_argument("unknown operation: " + method);
}

json read_form(const std::string& path) {
  try {
    if (xlsx_io::is_xlsx(path)) {
      auto [format, referees] = referees::read_path(path);
      return json{{"format", format}, {"referees", referees::to_json(referees)}};
    }
    auto doc = convert::open_doc(path, "SOURCE");
    auto fmt = convert::detect_format(*doc);
    if (!fmt) return error_record("Could not recognise the file format (is it a Chambers or Legal 500 form?).");
    std::string variant = identify::variant_id(identify::identify(*doc).variant);
    model::Model m;
    if (*fmt == "legal500") {
      m = convert::l500_read(*doc);
    } else {
      m = chambers::read(*doc);
    }
    return json{{"format", *fmt}, {"variant", variant}, {"model", model::to_json(m)}};
  } catch (const convert::ConvertError& e) {
    return error_record(e.what());
  } catch (const std::exception& e) {
    return error_record(std::string("Unexpected error: ") + e.what());
  }
}

}  // namespace qv::api
