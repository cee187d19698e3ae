/*
 * Serves the page of a form converter: Api::call checks the JSON arguments of a named operation
 * and passes them to one method, which answers with a JSON value. Files come in through a picker,
 * a dropped path or dropped bytes; check_pair and prepare inspect them, check_output settles the
 * result's name, and convert runs the converter and words its outcome. The methods share a cancel
 * flag, the last folder used, the output name confirmed in a save dialog, and a mutex-guarded set
 * of outputs already produced. Most failures come back as an "error" sentence, while malformed
 * calls throw.
 */
#include "api/api.h"

#include "chambers/chambers.h"
#include "convert/detect.h"
#include "doc_convert/doc_convert.h"
#include "docx_io/element.h"
#include "docx_io/package.h"
#include "docx_io/settings.h"
#include "identify/identify.h"
#include "model/model.h"
#include "mapping/mapping.h"
#include "referees/referees.h"
#include "util/clock.h"
#include "util/fs.h"
#include "util/path.h"
#include "util/text.h"
#include "xlsx_io/xlsx_io.h"

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// The default result name for a target format. suggest_output puts " - CONVERTED" between the two
// parts, so "chambers" gives "Chambers_Submission_Template - CONVERTED.docx".
struct OutputName {
  const char* base;
  const char* ext;
};

// Keyed by the format ids that convert::detect_format_path returns. An id without an entry makes
// suggest_output build the name from the target's own stem.
const std::map<std::string, OutputName> OUTPUT_NAME = {
    {"chambers", {"Chambers_Submission_Template", ".docx"}},
    {"legal500", {"Legal500_Submission_Template", ".docx"}},
    {"chambers_ref", {"Chambers_Referee_Spreadsheet", ".xlsx"}},
    {"legal500_ref", {"Legal500_Referee_Spreadsheet", ".xlsx"}},
};

// Indexed by tier number in dialog_record, so the order must stay that of its array there:
// leading_individuals, next_gen, rising_stars.
const char* const TIER_LABELS[] = {"Leading partner", "Next-generation partner", "Leading associate"};

json error_record(const std::string& message) { return json{{"error", message}}; }

// Gives "unknown" both for no format and for an id missing from the label table, so callers can
// show the result without a check.
std::string label_of(const std::optional<std::string>& fmt) {
  if (!fmt) return "unknown";
  auto it = convert::FORMAT_LABEL.find(*fmt);
  return it == convert::FORMAT_LABEL.end() ? "unknown" : it->second;
}

// Standard Base64; characters outside the alphabet are skipped, bad padding fails.
std::string decode_base64(std::string_view in) {
  // Gives the six-bit value of a character, 0 to 63, or -1 for one outside the alphabet. The loop
  // deals with '=' before it gets here.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  // Four characters carry three bytes. This is just a size hint, so skipped characters or missing
  // padding do no harm.
  out.reserve(in.size() / 4 * 3);
  // Bits already written out stay in acc and are shifted off the top; that is well defined because
  // it is unsigned, and the 0xFF mask hides them. For "TWE=", T and W give 12 bits, of which the
  // top 8 are 'M'; E brings the 4 left over to 10, giving 'a' with 2 bits unused.
  unsigned acc = 0;
  int bits = 0, count = 0, pads = 0;
  for (char c : in) {
    if (c == '=') {
      ++pads;
      continue;
    }
    int v = value(c);
    if (v < 0) continue;
    // Padding may only end the data, so two encoded strings run together fail here instead of
    // decoding to shifted bytes.
    if (pads) throw std::runtime_error("Incorrect padding");
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    ++count;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // A single leftover character holds six bits, too few for a byte. Two leftovers need two '=' and
  // three need one; surplus '=' is accepted.
  int rem = count % 4;
  if (rem == 1 || (rem == 2 && pads < 2) || (rem == 3 && pads < 1)) throw std::runtime_error("Incorrect padding");
  return out;
}

// The plain file name a dropped file is stored under: its last component, or
// "dropped.docx" for anything that names no file of its own inside the zone folder.
std::string dropped_name(const std::string& name) {
  // Both separators are cut on every system, so "C:\forms\a.docx" is stored as "a.docx" even where
  // a backslash is a legal character in a name.
  auto cut = name.find_last_of("/\\");
  std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
  // "." and ".." would name a folder rather than a file in the zone, and an embedded NUL would cut
  // the path short when it reaches a system call.
  if (last.empty() || last == "." || last == ".." || last.find('\0') != std::string::npos) return "dropped.docx";
#ifdef _WIN32
  if (last.size() >= 2 && last[1] == ':') return "dropped.docx";  // "C:name" is drive-relative
#endif
  return last;
}

// An environment variable that is set but empty counts as missing. Elsewhere than on Windows the
// password database is asked next. Both callers catch the exception and carry on with the path
// they had.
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
  // Without a folder the name stays bare, which means it is relative to the working folder.
  if (folder.empty()) return name;
  std::string joined = fs::to_utf8(fs::to_path(folder) / fs::to_path(name));
#ifdef _WIN32
  // The folder's own spelling: one written with '/' gets '/' before the name too.
  if (folder.find('\\') == std::string::npos) std::replace(joined.begin(), joined.end(), '\\', '/');
#endif
  return joined;
}

// Sentences for failures that nothing else worded; the details go to the log line.
const char kDiskFull[] =
    "Cannot save the output — the disk is full. Free some space or choose another location, then try again.";
const char kCannotSave[] =
    "Cannot save the output — Quorvane could not write to that location. Choose another folder, then try again.";
const char kUnexpected[] =
    "Quorvane could not process these files — one of them may be damaged or built in an unusual way. Open it in "
    "Word (or Excel), save it again, then try again.";
const char kOutputNotAFile[] =
    "The output name belongs to a folder or a device, not a file. Choose a different name, then try again.";

// One line on standard error with what the user's sentence leaves out.
void log_failure(const char* operation, const std::string& detail) {
  std::cerr << "quorvane: " << operation << ": " << detail << std::endl;
}

json unexpected(const char* operation, const std::exception& e) {
  log_failure(operation, e.what());
  return json{{"error", kUnexpected}};
}

// A failure to write the output, by the system's error number behind it.
json save_failure(const std::string& detail, bool permission, int sys_errno);

// Looks up a key such as "legal500->chambers". A pair without a label of its own shows the two raw
// ids with an arrow between them.
std::string direction_for(const std::string& src, const std::string& tgt) {
  auto it = mapping::DIRECTION_LABEL.find(src + "->" + tgt);
  return it != mapping::DIRECTION_LABEL.end() ? it->second : src + " → " + tgt;
}

// Keeps "nothing to report" as JSON null, which check_pair tests for when it decides whether to
// offer a swap.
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

// ---- checks made before converting ----

const char* const MSG_SAME_FILE =
    "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK template as Target.";
const char* const MSG_OUTPUT_IS_INPUT = "The output file cannot overwrite the source or the template.";

bool is_output_ext(const std::string& ext) {
  std::string e = text::lower(ext);
  return e == ".docx" || e == ".xlsx";
}

// The extension a result of this target gets.
std::string output_ext(const std::string& target) {
  // The check on the file itself comes first, so a workbook under another extension still gets
  // ".xlsx". The extension decides only when that check says no, and all other targets, ".doc"
  // included, give ".docx".
  if (xlsx_io::is_xlsx(target)) return ".xlsx";
  std::string e = text::lower(fs::to_utf8(fs::to_path(target).extension()));
  return e == ".xlsx" ? ".xlsx" : ".docx";
}

using fs::same_file;

// Refusals that depend only on what kind of file it is, with advice for that kind.
std::optional<std::string> file_refusal(const std::string& path, const std::string& which) {
  // Tested before the extension check below because this kind has its own advice: it has to be
  // saved in the newer format before it can be read.
  if (convert::is_legacy_xls(path))
    return "Old binary Excel (.xls) is not supported. Open the " + which +
           " spreadsheet in Excel and 'Save As' .xlsx (Excel Workbook), then try again.";
  std::error_code ec;
  // Requiring a regular file keeps a missing path from being called damaged. An error from the
  // lookup counts as "not regular", so ec needs no check.
  if (text::lower(fs::to_utf8(fs::to_path(path).extension())) == ".xlsx" && stdfs::is_regular_file(fs::to_path(path), ec) &&
      !xlsx_io::is_xlsx(path))
    return "The " + which +
           " file is not a valid Excel spreadsheet — it may be damaged or locked. Open it in Excel and 'Save As' "
           ".xlsx (Excel Workbook), then try again.";
  return std::nullopt;
}

// Zero takes the plural too: "0 referees", "1 referee", "2 referees".
std::string plural(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// The source read as a conversion reads it; nullopt for a legacy file (converting it
// takes minutes and is left to prepare) and for anything unreadable.
std::optional<model::Model> quick_read(const std::string& path) {
  if (doc_convert::is_legacy_doc(path) || xlsx_io::is_xlsx(path)) return std::nullopt;
  // The scope ends when this function returns, before the caller looks at the model. The callers
  // take from it only the firm and practice names or whether it is empty.
  docx_io::ContextScope context;
  try {
    auto doc = convert::open_doc(path, "SOURCE");
    auto fmt = convert::detect_format(*doc);
    if (!fmt) return std::nullopt;
    // Any detected format other than "legal500" goes to the Chambers reader, so a new format id
    // would need a branch of its own here and in prepare and read_form.
    return *fmt == "legal500" ? convert::l500_read(*doc) : chambers::read(*doc);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Has three answers: true, false, and nullopt for "could not tell". Callers compare with == true,
// since testing the optional itself would take a known "false" for a yes.
std::optional<bool> source_is_empty(const std::string& path) {
  if (xlsx_io::is_xlsx(path)) {
    auto n = referees::count_referees_path(path);
    return n ? std::optional<bool>(*n == 0) : std::nullopt;
  }
  auto m = quick_read(path);
  return m ? std::optional<bool>(model::is_empty(*m)) : std::nullopt;
}

// What a target already holds, as the page lists it; null for a clean one or when unknown.
json target_holds(const std::string& path) {
  if (xlsx_io::is_xlsx(path)) {
    auto n = referees::count_referees_path(path);
    // A count of zero and a count that could not be made both give null; a count of 3 gives ["3
    // referees"].
    return n && *n ? json::array({plural(*n, "referee")}) : json(nullptr);
  }
  if (doc_convert::is_legacy_doc(path)) return nullptr;
  docx_io::ContextScope context;
  try {
    auto doc = convert::open_doc(path, "TARGET");
    auto fmt = convert::detect_format(*doc);
    return fmt ? optional_list(convert::target_existing_data(*doc, *fmt)) : json(nullptr);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Whether a folder takes a new file: the only sure test is to make one.
bool folder_writable(const std::string& folder) {
  // The process id separates running copies of the program and the counter separates threads and
  // repeated calls, so no two probes share a file name.
  static std::atomic<int> counter = 0;
  stdfs::path probe = fs::to_path(folder) / (".quorvane-write-test-" + std::to_string(
#ifdef _WIN32
                                                 GetCurrentProcessId()
#else
                                                 getpid()
#endif
                                                     ) + "-" + std::to_string(++counter));
  {
    // The inner block closes the stream before the removal below; Windows refuses to delete a file
    // that is still open this way.
    std::ofstream f(probe, std::ios::binary);
    if (!f) return false;
  }
  // A probe that cannot be removed does not change the answer: the folder did take a new file.
  std::error_code ec;
  stdfs::remove(probe, ec);
  return true;
}

// On Windows the owner_write bit reflects the read-only attribute, not the access list. Elsewhere
// access() asks the system whether this user may write. Unlike folder_writable, neither touches
// the file.
bool file_writable(const std::string& path) {
#ifdef _WIN32
  std::error_code ec;
  auto st = stdfs::status(fs::to_path(path), ec);
  return !ec && (st.permissions() & stdfs::perms::owner_write) != stdfs::perms::none;
#else
  return access(path.c_str(), W_OK) == 0;
#endif
}

// The result's name from the source, or "" (legacy, spreadsheet, unreadable, nameless).
std::string name_for(const std::string& source, const std::string& target_format) {
  // Returning "" is no failure: suggest_output then falls back to a template name.
  if (source.empty()) return "";
  auto m = quick_read(source);
  if (!m) return "";
  auto now = clock::local_now();
  // tm_year counts from 1900, so 125 stands for 2025. Without a local time there is no name,
  // because the year is part of it.
  return now ? name_from_source(*m, target_format, now->tm_year + 1900) : "";
}

// "Leading partners: A, B" and so on, in the order of the answers' meaning.
std::vector<std::string> placement_lines(const std::vector<const model::Person*>& people,
                                         const std::vector<std::string>& answers, bool tier) {
  // The values are the tier answers that suggested_tier also returns, and the order of the entries
  // is the order of the lines in the report.
  static const std::vector<std::pair<std::string, std::string>> tiers = {
      {"leading", "Leading partners: "}, {"next_gen", "Next-generation partners: "}, {"rising", "Leading associates: "}};
  static const std::vector<std::pair<std::string, std::string>> ranked = {
      {"Y", "Ranked by Chambers: "}, {"N", "Not ranked by Chambers: "}, {"", "Ranked by Chambers not answered: "}};
  std::vector<std::string> out;
  for (const auto& [value, label] : tier ? tiers : ranked) {
    std::vector<std::string> names;
    for (size_t i = 0; i < people.size(); ++i) {
      // Answers are matched to people by position, and a list that is too short counts as blank
      // answers for the rest.
      std::string a = i < answers.size() ? answers[i] : "";
      // In tier mode whatever is not "next_gen" or "rising" becomes "leading", so nobody drops out
      // of the report. People A, B, C with answers "leading", "rising" give "Leading partners: A,
      // C" and "Leading associates: B".
      if (tier && a != "next_gen" && a != "rising") a = "leading";
      if (a == value) names.push_back(people[i]->name.empty() ? "(no name)" : people[i]->name);
    }
    // A group without people gets no line at all.
    if (!names.empty()) out.push_back(label + text::join(names, ", "));
  }
  return out;
}

// Spreadsheets raise no question about lawyers, so "needs" is null. The keys target_used and
// source_empty are added only when there is something to say.
json referee_prepare(const std::string& source, const std::string& target) {
  json rec{{"needs", nullptr}, {"direction", "Referee spreadsheet"}};
  if (json used = target_holds(target); !used.is_null()) rec["target_used"] = used;
  if (source_is_empty(source) == true) rec["source_empty"] = true;
  return rec;
}

// Keeps a name part usable in a file name on every system.
std::string file_name_part(const std::string& s, size_t max_chars) {
  // Works on code points rather than bytes, so the cut at max_chars cannot split a multi-byte
  // character.
  std::u32string out;
  for (char32_t c : text::to_u32(s)) {
    // Separators become '-' to keep words apart, control characters become spaces for collapse_ws
    // to merge, and characters that Windows forbids are dropped. For example, "Tax/VAT: UK"
    // becomes "Tax-VAT UK".
    if (c == U'/' || c == U'\\') c = U'-';
    if (c < 0x20 || c == 0x7F) c = U' ';
    if (std::u32string_view(U"<>:\"|?*").find(c) != std::u32string_view::npos) continue;
    out.push_back(c);
  }
  std::string t = text::collapse_ws(text::from_u32(out));
  auto u = text::to_u32(text::trim(t));
  // The cut comes before the last trimming because it can leave a space or dot at the end, and
  // Windows does not keep those in file names.
  if (u.size() > max_chars) u.resize(max_chars);
  return text::trim(text::rstrip_chars(text::trim(text::from_u32(u)), "."));
}

}  // namespace

// A lookup that fails counts as "does not exist", so the search in unique_path ends instead of
// throwing.
bool exists(const std::string& path) {
  std::error_code ec;
  return stdfs::exists(stdfs::path(path), ec);
}

// Tries "X.docx", then "X (2).docx", "X (3).docx" and so on; counting starts at 2 because the
// plain name is the first. Nothing is created, so the name is free at the time of the test but not
// reserved.
std::string unique_path(const std::string& folder, const std::string& base, const std::string& ext) {
  std::string first = join(folder, base + ext);
  if (!exists(first)) return first;
  for (int n = 2;; ++n) {
    std::string candidate = join(folder, base + " (" + std::to_string(n) + ")" + ext);
    if (!exists(candidate)) return candidate;
  }
}

// The platform is a parameter rather than a compile-time choice, so both wordings can be produced
// on any system.
std::string permission_message(bool macos) {
  if (macos)
    return "Cannot save the output — the file is open in Word, or macOS has not granted Quorvane access to that "
           "folder. Close the file, pick another location, or allow access in System Settings > Privacy & Security "
           "> Files and Folders, then try again.";
  return "Cannot save the output — it is open in Word (or read-only). Close it, or choose a different name, then "
         "try again.";
}

std::string drop_root() { return fs::private_dir("drop"); }

namespace {
// Defines the function declared further up; all unnamed namespaces of one source file are the same
// namespace. A permission problem is tested before the error number, since its advice is more
// specific. The detail goes to the log alone.
json save_failure(const std::string& detail, bool permission, int sys_errno) {
  log_failure("convert", detail);
  if (permission) return error_record(permission_message(is_macos()));
  if (fs::is_no_space_errno(sys_errno)) return error_record(kDiskFull);
  return error_record(kCannotSave);
}
}  // namespace

json file_format(const std::string& path) {
  docx_io::ContextScope context;
  std::optional<std::string> fmt;
  try {
    fmt = convert::detect_format_path(path);
    // A legacy file is told apart by a quick look at its content. Only the two known form ids
    // replace "legacy_doc"; any other finding leaves it as it is.
    if (fmt == "legacy_doc") {
      auto sniffed = convert::sniff_legacy_doc(path);
      if (sniffed == "chambers" || sniffed == "legal500") fmt = sniffed;
    }
  } catch (const std::exception&) {
    // A file that cannot be read is reported as format null with the label "unknown", not as an
    // error.
    fmt.reset();
  }
  return json{{"fmt", fmt ? json(*fmt) : json(nullptr)}, {"label", label_of(fmt)}};
}

// Delegates to the other constructor with the real conversion, so the default object and one given
// its own converter run through the same convert_with.
Api::Api() : Api([](const std::string& s, const std::string& t, const std::string& o,
                    const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked) {
  return convert::convert(s, t, o, tiers, ranked);
}) {}

Api::Api(Converter converter) : converter_(std::move(converter)) {}

json Api::bootstrap() const { return json{{"version", APP_VERSION}}; }

// Path and name travel separately because the stored path of a dropped file lies in the drop
// folder, while the page can show the plain name.
json Api::file_label(const std::string& path, const std::string& name) {
  json f = file_format(path);
  json r{{"path", path}, {"name", name}, {"fmt", f["fmt"]}, {"label", f["label"]}};
  // A legacy file is converted by office software when read: the page says it will take a while.
  if (doc_convert::is_legacy_doc(path)) r["legacy"] = true;
  return r;
}

json Api::detect(const std::string& path) { return file_format(path); }

// Gives a file record, null when the user cancels, or an error record. A missing window is thrown
// on purpose so that it takes the same path as a failure of the dialog.
json Api::pick_file(const std::string& /*which*/) {
  std::vector<std::string> chosen;
  try {
    if (!window_) throw std::runtime_error("no window");
    if (!last_folder_.empty()) window_->set_start_folder(last_folder_);
    chosen = window_->open_file(OPEN_FILTERS);
  } catch (const std::exception& e) {
    return error_record(std::string("Could not open the file picker: ") + e.what());
  }
  if (chosen.empty()) return nullptr;
  remember_folder(chosen.front());
  return file_label(chosen.front(), fs::to_utf8(fs::to_path(chosen.front()).filename()));
}

json Api::accept_dropped(const std::string& which, const std::string& name, const std::string& b64) {
  std::string stored, file_name;
  try {
    // The page may send a data URL such as "data:...;base64,TWE=". A comma is not in the Base64
    // alphabet, so everything up to the first one is prefix.
    auto comma = b64.find(',');
    std::string_view body = comma == std::string::npos ? std::string_view(b64) : std::string_view(b64).substr(comma + 1);
    std::string bytes = decode_base64(body);
    // The returned path is not used; the call deals with the parent folder before the subfolder
    // under it is requested.
    drop_root();
    // The caller's word is compared with the two known zones and never put into the path itself;
    // anything else becomes "x". Separate zones let a source and a target of the same name exist
    // side by side.
    stdfs::path zone =
        fs::to_path(fs::private_dir(std::string("drop/") + (which == "source" || which == "target" ? which : "x")));
    file_name = dropped_name(name);
    stored = fs::to_utf8(zone / fs::to_path(file_name));
    fs::atomic_write(stored, bytes, /*private_file=*/true);
  } catch (const std::exception& e) {
    return error_record(std::string("Could not read the dropped file: ") + e.what());
  }
  return file_label(stored, file_name);
}

std::string Api::output_folder(const std::string& target) const {
  std::string folder = fs::to_utf8(fs::to_path(target).parent_path());
  try {
    // A bare file name has an empty parent, which here stands for the working folder. The folder
    // variable keeps the target's own spelling unless the result has to go elsewhere.
    std::string abs_folder = fs::absolute_normal(folder.empty() ? "." : folder);
    // Not beside a target in the drop folder, nor in a folder that takes no files (a
    // read-only templates share): the user's Documents folder instead.
    if (text::starts_with(abs_folder, fs::absolute_normal(drop_root())) || !folder_writable(abs_folder)) {
      std::string home = home_folder();
      std::string docs = fs::to_utf8(fs::to_path(home) / "Documents");
      std::error_code ec;
      // Some accounts have no Documents folder; the home folder itself then serves.
      folder = stdfs::is_directory(fs::to_path(docs), ec) ? docs : home;
    }
  } catch (const std::exception&) {
  }
  // Also reached after an exception, for instance when no home folder is known; the target's own
  // folder is then the answer.
  return folder;
}

// Tries three names in turn: firm, practice and year from the source; the default for the target's
// format; the target's stem. Each goes through unique_path, so an existing file leads to a
// numbered name. Failures give "", which check_output turns into an error sentence.
std::string Api::suggest_output(const std::string& target, const std::string& source) {
  docx_io::ContextScope context;
  try {
    stdfs::path tpath = fs::to_path(target);
    std::string folder = output_folder(target);
    std::string base, ext;
    auto fmt = convert::detect_format_path(target);
    // An unknown format skips the named form, because the format's label is part of that name.
    if (std::string named = fmt ? name_for(source, *fmt) : ""; !named.empty())
      return unique_path(folder, named, output_ext(target));
    if (auto it = fmt ? OUTPUT_NAME.find(*fmt) : OUTPUT_NAME.end(); it != OUTPUT_NAME.end()) {
      base = std::string(it->second.base) + " - CONVERTED";
      ext = it->second.ext;
    } else {
      base = fs::to_utf8(tpath.stem()) + " - CONVERTED";
      std::string text_ext = fs::to_utf8(tpath.extension());
      std::string lower = text::lower(text_ext);
      // A usable extension keeps the target's spelling, such as ".DOCX"; any other, ".doc"
      // included, becomes ".docx".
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
    stdfs::path p = fs::to_path(initial);
    folder = fs::to_utf8(p.parent_path());
    name = fs::to_utf8(p.filename());
  }
  auto chosen = window_->save_file(folder, name, SAVE_FILTERS);
  if (chosen.empty()) return nullptr;
  stdfs::path got = fs::to_path(chosen.front());
  // The dialog asked before replacing the name it returned, not one with an extension added.
  if (got.extension().empty() || got.extension() == ".") {
    std::string ext = fs::to_utf8(fs::to_path(name).extension());
    // Trailing dots are stripped first so "result." becomes "result.docx" and not "result..docx".
    // The extension offered to the dialog is used if a result can have it.
    got = fs::to_path(text::rstrip_chars(fs::to_utf8(got), ".") + (is_output_ext(ext) ? ext : ".docx"));
    // The completed name may belong to a file the user was not asked about, so the earlier consent
    // is dropped and check_output reports it as not confirmed.
    confirmed_output_.clear();
  } else {
    // Kept in absolute form because check_output compares it as text with a path in that same
    // form.
    confirmed_output_ = fs::absolute_normal(fs::to_utf8(got));
  }
  remember_folder(fs::to_utf8(got));
  return fs::to_utf8(got);
}

// Decides which question the user must answer before converting. Going to Legal 500, each lawyer
// needs a tier; going to Chambers, each needs a ranked answer, with the present tier shown beside
// the name. A form without lawyers raises no question.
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
  // The source format is not tested here: prepare handles equal formats itself, and a Chambers
  // source with a Chambers target would otherwise land in this branch.
  if (tfmt == "chambers" && has_lawyers) {
    json lawyers = json::array();
    // The index picks both the list and its label, which ties the order of tiers to that of
    // TIER_LABELS.
    for (int t = 0; t < 3; ++t)
      for (const auto& p : *tiers[t]) lawyers.push_back(json{{"name", p.name}, {"tier", TIER_LABELS[t]}});
    return json{{"needs", "ranked"}, {"direction", "Legal 500 → Chambers"}, {"target_used", target_used}, {"lawyers", lawyers}};
  }
  return json{{"needs", nullptr}, {"target_used", target_used}, {"direction", direction_for(sfmt, tfmt)}};
}

json Api::prepare(const std::string& source, const std::string& target) {
  docx_io::ContextScope context;  // frees the pictures the reads capture
  // A cancel left over from an earlier run must not end this one, so the flag is cleared before
  // any slow work starts.
  cancel_requested_ = false;
  try {
    convert::assert_regular_input(source, "SOURCE");
    convert::assert_regular_input(target, "TARGET");
    // The source is checked first, so when both files are refused the user hears about the source.
    for (auto [path, which] : {std::pair{&source, "SOURCE"}, std::pair{&target, "TARGET"}})
      if (auto refusal = file_refusal(*path, which)) return error_record(*refusal);
    // One spreadsheet is enough to take the referee path; the readers below handle documents only.
    if (xlsx_io::is_xlsx(source) || xlsx_io::is_xlsx(target)) return referee_prepare(source, target);
    auto sdoc = convert::open_doc(source, "SOURCE");
    auto sfmt = convert::detect_format(*sdoc);
    auto tdoc = convert::open_doc(target, "TARGET");
    auto tfmt = convert::detect_format(*tdoc);
    if (!sfmt || !tfmt) return error_record("Could not recognise the file format (is it a Chambers or Legal 500 form?).");
    // The two assert calls have no result and report by throwing, so they must come before the
    // form is read and its target data listed.
    convert::assert_readable_source(*sdoc);
    convert::assert_fillable_target(*tdoc, *tfmt);
    json used = optional_list(convert::target_existing_data(*tdoc, *tfmt));
    model::Model m = *sfmt == "legal500" ? convert::l500_read(*sdoc) : chambers::read(*sdoc);
    // Equal formats carry the answers over as they stand, so nothing is asked. Different formats
    // go through dialog_record, which may set "needs".
    json rec = *sfmt == *tfmt ? json{{"needs", nullptr},
                                     {"target_used", used},
                                     {"direction", label_of(sfmt) + " → " + label_of(tfmt) + " (carry-forward)"}}
                              : dialog_record(*sfmt, *tfmt, m, used);
    // The facts support the question on the page, so they are gathered only when "needs" holds the
    // name of one.
    if (rec["needs"].is_string()) rec["about"] = lawyer_facts(m);
    if (model::is_empty(m)) rec["source_empty"] = true;
    // Cancel pressed while an older file was being converted: honour it even if the office
    // program finished first.
    if (cancel_requested_) return json{{"cancelled", true}};
    return rec;
  } catch (const convert::ConvertError& e) {
    // Ending the office program can surface as an ordinary conversion error. The flag tells the
    // two apart, so the user sees a cancellation instead of a failure message.
    if (cancel_requested_) return json{{"cancelled", true}};
    return error_record(e.what());
  } catch (const convert::Cancelled&) {
    return json{{"cancelled", true}};
  } catch (const std::exception& e) {
    return unexpected("prepare", e);
  }
}

// Keeps a repeated conversion from replacing a result this object made earlier. Any other existing
// file is returned unchanged; check_output reports that it exists so that the page can ask.
std::string Api::safe_output(const std::string& output) const {
  if (!exists(output)) return output;
  // Ours by name or, through a link or another spelling, by identity.
  bool ours;
  {
    // The lock covers just the search of the set; the file name probing below runs without it.
    std::lock_guard lock(produced_mu_);
    ours = produced_.count(fs::absolute_normal(output)) > 0;
    // The cheap lookup by name comes first. Comparing file identity touches the disk for each
    // entry and is done only when the name was not found.
    for (auto it = produced_.begin(); !ours && it != produced_.end(); ++it) ours = fs::same_file(*it, output);
  }
  if (!ours) return output;
  // Removes a counter added before, so "Report (2)" leads to "Report (3)" and not to "Report (2)
  // (2)". Numbering starts over from the plain name, which is used again if it has become free.
  static const text::Regex numbered(R"( \(\d+\)$)");
  stdfs::path p = fs::to_path(output);
  std::string stem = fs::to_utf8(p.stem());
  if (auto m = numbered.search(stem)) stem = stem.substr(0, m.start());
  return unique_path(fs::to_utf8(p.parent_path()), stem, fs::to_utf8(p.extension()));
}

json Api::convert(const std::string& source, const std::string& target, const std::string& output,
                  const std::optional<std::vector<std::string>>& tiers,
                  const std::optional<std::vector<std::string>>& ranked) {
  // Turns answers collected beforehand into the callback the converter expects; it ignores the
  // people it is given. Without answers the callback stays empty, which recorded() in convert_with
  // passes on as empty.
  auto answer = [](const std::optional<std::vector<std::string>>& a) -> convert::LawyerDialog {
    if (!a) return {};
    return [a](const std::vector<const model::Person*>&) { return a; };
  };
  return convert_with(source, target, output, answer(tiers), answer(ranked));
}

json Api::convert_with(const std::string& source, const std::string& target, const std::string& output_arg,
                       const convert::LawyerDialog& tiers, const convert::LawyerDialog& ranked) {
  // Declared outside the try because the permission lambda runs in the handlers and needs the name
  // that was settled by then.
  std::string output;
  // A folder that takes no files is said as such, not as a file open in Word.
  auto permission = [&output] {
    std::string folder = fs::to_utf8(fs::to_path(fs::absolute_normal(output)).parent_path());
    if (!output.empty() && !folder_writable(folder))
      return error_record("Quorvane cannot write to the folder “" + folder + "”. Choose another folder with Save as….");
    return error_record(permission_message(is_macos()));
  };
  cancel_requested_ = false;
  try {
    // Same file by identity, not by spelling: links, "..", letter case on a case-insensitive volume.
    if (fs::same_file(source, target))
      return error_record(
          "The Source and Target are the same file. Choose the FILLED form as Source and a BLANK template as Target.");
    output = output_arg.empty() ? suggest_output(target) : output_arg;
    // Applied to suggested and typed names alike. The comparison with the inputs comes after it,
    // because this step can change the name.
    output = safe_output(output);
    // Worked out before the conversion and added to the set only after it succeeds, in the form
    // that safe_output looks up.
    const std::string out = fs::absolute_normal(output);
    if (fs::same_file(output, source) || fs::same_file(output, target))
      return error_record("The output file cannot overwrite the source or the template.");
    // An existing folder or device is refused before the converter starts, since writing there
    // cannot give a file.
    if (fs::kind_of(output) == fs::Kind::Other) return error_record(kOutputNotAFile);

    // Who went where is part of the report: the answers are easy to get wrong.
    std::vector<std::string> placed;
    // Wraps a callback so that its answers also fill placed. The wrapper holds references to
    // locals, which is sound because they outlive the converter call. An empty callback stays
    // empty, so the converter can still see that there is nobody to ask.
    auto recorded = [&placed](const convert::LawyerDialog& ask, bool tier) -> convert::LawyerDialog {
      if (!ask) return {};
      return [ask, tier, &placed](const std::vector<const model::Person*>& people) {
        auto a = ask(people);
        if (a) placed = placement_lines(people, *a, tier);
        return a;
      };
    };
    convert::ReportRecord r = converter_(source, target, output, recorded(tiers, true), recorded(ranked, false));
    {
      // Reached only when the converter did not throw, so a failed run does not mark someone
      // else's file as one of ours.
      std::lock_guard lock(produced_mu_);
      produced_.insert(out);
    }
    // The placement lines follow the converter's own summary, and there are none when no question
    // was answered.
    r.summary.insert(r.summary.end(), placed.begin(), placed.end());
    return json{{"ok", true},
                {"direction", r.direction},
                {"summary", r.summary},
                {"warnings", r.warnings},
                {"verification", r.verification.to_json()},
                {"output", r.output_path}};
  } catch (const convert::Cancelled&) {
    return json{{"cancelled", true}};
  } catch (const convert::ConvertError& e) {
    if (cancel_requested_) return json{{"cancelled", true}};
    return error_record(e.what());
  } catch (const docx_io::SaveError& e) {
    // The comma operator logs the detail first and then gives the record from permission(), which
    // probes the folder to choose between the two wordings.
    if (e.permission()) return log_failure("convert", e.what()), permission();
    return save_failure(e.what(), false, e.sys_errno());
  } catch (const fs::FsError& e) {
    if (e.permission()) return log_failure("convert", e.what()), permission();
    return save_failure(e.what(), false, e.sys_errno());
  } catch (const std::system_error& e) {
    if (fs::is_permission(e.code())) return log_failure("convert", e.what()), permission();
    // Translates a system-specific code into the portable errno values, so a full disk on Windows
    // can be recognised too. A code without such a counterpart becomes 0.
    const auto cond = e.code().default_error_condition();
    const int err = cond.category() == std::generic_category() ? cond.value() : 0;
    if (fs::is_no_space_errno(err)) return save_failure(e.what(), false, err);
    return unexpected("convert", e);
  } catch (const std::exception& e) {
    return unexpected("convert", e);
  }
}

// Opens the folder that holds the given path, not the path itself. It is a courtesy to the user,
// so failures are swallowed and the answer is true either way.
bool Api::open_folder(const std::string& path) {
  try {
    std::string folder = fs::to_utf8(fs::to_path(fs::absolute_normal(path)).parent_path());
#ifdef _WIN32
    std::wstring wide = fs::to_path(folder).wstring();
    ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
#else
#ifdef __APPLE__
    const char* program = "open";
#else
    const char* program = "xdg-open";
#endif
    // The folder is one argument of its own; no shell sees it.
    posix_spawn_file_actions_t actions;
    // Standard input, output and error are tied to /dev/null, so the file manager neither reads
    // from nor writes to this program's own streams.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The spawn call wants writable pointers and a closing null. folder stays alive until after
    // the call, so its buffer can be passed directly.
    std::vector<char*> argv = {const_cast<char*>(program), folder.data(), nullptr};
    pid_t pid = 0;
    // Searches PATH for the program and returns the error number directly instead of setting
    // errno; zero means the child was started.
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Reap it in the background so the caller does not wait.
    if (rc == 0) std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
#endif
  } catch (const std::exception&) {
  }
  return true;
}

// Joins firm, practice, and format label with year. With firm "Firm LLP", practice "Tax/VAT" and
// the year 2025 the name is "Firm LLP - Tax-VAT - ", then the label and " 2025".
std::string name_from_source(const model::Model& m, const std::string& target_format, int year) {
  std::string firm = file_name_part(m.firm.name, 60);
  std::string practice = file_name_part(m.firm.practice_area.empty() ? m.department.name : m.firm.practice_area, 60);
  // A label and a year alone would not tell one result from another, so the caller gets "" and
  // uses its default name.
  if (firm.empty() && practice.empty()) return "";
  std::vector<std::string> parts;
  // Either part may be missing; it is left out together with its separator.
  for (const std::string* p : {&firm, &practice})
    if (!p->empty()) parts.push_back(*p);
  parts.push_back(label_of(target_format) + " " + std::to_string(year));
  return text::join(parts, " - ");
}

std::string suggested_tier(const model::Person& p) {
  // A starting point the user confirms: what the form says of the role decides.
  std::string partner = model::yesno(p.ch_partner.value_or(""));
  // A field that was not filled in goes through yesno as an empty string, so it matches neither
  // "Yes" nor "No" below.
  std::string ranked = model::yesno(p.ch_ranked.value_or(""));
  std::string lower = text::lower(text::collapse_ws(text::trim(p.supporting)));
  auto says = [&](const char* w) { return lower.find(w) != std::string::npos; };
  // Tested first, so it wins over the next-generation phrases: "newly promoted counsel" gives
  // "rising". The search finds parts of words, so "associates" counts as well.
  if (partner == "No" || says("associate") || says("counsel") || says("trainee")) return "rising";
  if (says("next generation") || says("next-generation") || says("next gen") || says("junior partner") ||
      says("newly promoted") || (partner == "Yes" && ranked == "No"))
    return "next_gen";
  // With blank fields and none of the phrases, the suggestion is the leading tier, the same
  // default that placement_lines uses.
  return "leading";
}

// Gives one record per lawyer, in the order of model::all_lawyers. The records carry no name, so
// they can be matched to people only by position.
json lawyer_facts(const model::Model& m) {
  json out = json::array();
  for (const model::Person* p : model::all_lawyers(m)) {
    std::string partner = model::yesno(p->ch_partner.value_or(""));
    std::string ranked = model::yesno(p->ch_ranked.value_or(""));
    std::string note = text::collapse_ws(text::trim(p->supporting));
    // Counts characters, not bytes. A note of 161 or more is cut to 159 plus the ellipsis, which
    // makes 160; one of exactly 160 stays whole.
    if (auto u = text::to_u32(note); u.size() > 160) {
      u.resize(159);
      note = text::from_u32(u) + "…";
    }
    std::string suggest = suggested_tier(*p);
    out.push_back(json{{"partner", partner},
                       {"ranked", ranked},
                       {"note", note},
                       {"ranked_prev", model::yesno(p->ranked_prev)},
                       {"suggest", suggest}});
  }
  return out;
}

void Api::remember_folder(const std::string& file) {
  // A bare file name has no parent folder and leaves the remembered one as it was.
  std::string folder = fs::to_utf8(fs::to_path(file).parent_path());
  // The drop folder is no place to look for forms.
  if (!folder.empty() && !text::starts_with(fs::absolute_normal(folder), fs::absolute_normal(drop_root())))
    last_folder_ = folder;
}

// Turns what the user typed into a full path with the extension the target calls for. It does not
// look at whether the result exists; check_output does that.
std::string Api::resolve_output(const std::string& target, const std::string& typed) const {
  std::string name = text::trim(typed);
  // Only "~/" is expanded. If no home folder is known the text stays as typed and is then taken as
  // a relative name.
  if (text::starts_with(name, "~/")) {
    try {
      name = fs::to_utf8(fs::to_path(home_folder()) / fs::to_path(name.substr(2)));
    } catch (const std::exception&) {
    }
  }
  stdfs::path p = fs::to_path(name);
  // The window has no working folder of its own: a bare or relative name goes beside the target.
  if (p.is_relative()) p = fs::to_path(output_folder(target)) / p;
  std::string want = output_ext(target);
  std::string ext = text::lower(fs::to_utf8(p.extension()));
  // The comparison is on lower case, so "Result.DOCX" is left alone for a Word target.
  if (ext != want) {
    // A known office extension is replaced, while any other dot is taken as part of the name: for
    // a Word target "result.doc" becomes "result.docx", but "form v1.2" becomes "form v1.2.docx".
    static const std::set<std::string> office = {".doc", ".docx", ".docm", ".dot", ".dotx", ".xls", ".xlsx", ".xlsm"};
    std::string stem = text::rstrip_chars(fs::to_utf8(p), ".");
    if (office.count(ext)) stem = fs::to_utf8(p.parent_path() / p.stem());
    p = fs::to_path(stem + want);
  }
  return fs::to_utf8(p);
}

json Api::check_output(const std::string& source, const std::string& target, const std::string& typed) {
  try {
    std::string output = text::trim(typed).empty() ? suggest_output(target, source) : resolve_output(target, typed);
    if (output.empty()) return error_record("Could not choose a name for the result. Type one, or use Save as….");
    // Renaming comes before the checks, so they look at the file that would really be written.
    output = fs::absolute_normal(safe_output(output));
    std::error_code ec;
    bool exists = stdfs::exists(fs::to_path(output), ec);
    // Comparing text works even when the output does not exist yet; comparing identity needs an
    // existing file and also catches links and other spellings.
    if (fs::absolute_normal(source) == output || fs::absolute_normal(target) == output ||
        (exists && (same_file(output, source) || same_file(output, target))))
      return error_record(MSG_OUTPUT_IS_INPUT);
    stdfs::path p = fs::to_path(output);
    std::string folder = fs::to_utf8(p.parent_path());
    // Checked before the write probe, which would fail as well for a missing folder and give the
    // less helpful message.
    if (!stdfs::is_directory(fs::to_path(folder), ec))
      return error_record("The folder “" + folder + "” does not exist. Choose another folder with Save as….");
    if (!folder_writable(folder))
      return error_record("Quorvane cannot write to the folder “" + folder +
                          "”. Choose another folder with Save as….");
    if (exists && stdfs::is_directory(fs::to_path(output), ec))
      return error_record("“" + fs::to_utf8(p.filename()) + "” is a folder. Type a file name, or use Save as….");
    if (exists && !file_writable(output))
      return error_record("“" + fs::to_utf8(p.filename()) + "” is read-only. Choose another name, or use Save as….");
    // confirmed tells the page that the save dialog already asked about replacing this very file.
    // It is false for a file that does not exist.
    return json{{"output", output}, {"exists", exists}, {"confirmed", exists && output == confirmed_output_}};
  } catch (const std::exception& e) {
    return error_record(std::string("Unexpected error: ") + e.what());
  }
}

json Api::check_pair(const std::string& source, const std::string& target) {
  // All keys are present from the start, so the page finds every one of them even when a later
  // check throws and the record goes back half filled.
  json r{{"same", false}, {"source_empty", nullptr}, {"target_used", nullptr}, {"swap", false}, {"refusal", nullptr}};
  try {
    if (same_file(source, target)) {
      r["same"] = true;
      r["refusal"] = MSG_SAME_FILE;
      return r;
    }
    for (auto [path, which] : {std::pair{&source, "SOURCE"}, std::pair{&target, "TARGET"}})
      if (auto refusal = file_refusal(*path, which)) {
        r["refusal"] = *refusal;
        return r;
      }
    auto empty = source_is_empty(source);
    // Stays null when the source could not be judged, for example for a legacy file.
    if (empty) r["source_empty"] = *empty;
    r["target_used"] = target_holds(target);
    // A blank form picked as the source and a filled one as the target: offer to swap.
    r["swap"] = empty == true && !r["target_used"].is_null() && xlsx_io::is_xlsx(source) == xlsx_io::is_xlsx(target);
  } catch (const std::exception&) {
  }
  return r;
}

void Api::cancel() {
  // Set before the office program is ended, so that a prepare or convert waiting on it finds the
  // flag when its conversion fails.
  cancel_requested_ = true;
  doc_convert::cancel_conversions();  // ends the office program a legacy file is waiting on
}

json Api::accept_path(const std::string& which, const std::string& path) {
  (void)which;
  std::error_code ec;
  auto st = stdfs::status(fs::to_path(path), ec);
  std::string name = fs::to_utf8(fs::to_path(path).filename());
  // status() reports a missing file through ec as well as through the type, and both lead to the
  // same sentence.
  if (ec || !stdfs::exists(st)) return error_record("Could not read the dropped file: " + path + " does not exist.");
  if (stdfs::is_directory(st))
    return error_record("Could not read the dropped file: “" + name + "” is a folder — drop the form itself.");
  // Unlike in accept_dropped, this is the user's own file where it lies: nothing is copied, and
  // its folder is a useful start for the next picker.
  remember_folder(path);
  return file_label(path, name);
}

namespace {

// Messages count arguments from 1, so index 0 is reported as "argument 1".
std::string str_arg(const json& args, size_t i, const char* method) {
  if (i >= args.size() || !args[i].is_string())
    throw std::invalid_argument(std::string(method) + ": argument " + std::to_string(i + 1) + " must be a string");
  return args[i].get<std::string>();
}

// A missing or null argument means that no answers were given, whereas an empty list is kept as a
// list. One element that is not a string rejects the whole call.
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
  // Anything but a list counts as no arguments, so operations that need a string then throw from
  // str_arg.
  const json args = args_in.is_array() ? args_in : json::array();
  const char* m = method.c_str();
  if (method == "bootstrap") return bootstrap();
  if (method == "pick_file") return pick_file(args.empty() ? std::string("source") : str_arg(args, 0, m));
  if (method == "accept_dropped") return accept_dropped(str_arg(args, 0, m), str_arg(args, 1, m), str_arg(args, 2, m));
  if (method == "detect") return detect(str_arg(args, 0, m));
  if (method == "suggest_output")
    return suggest_output(str_arg(args, 0, m), args.size() > 1 && !args[1].is_null() ? str_arg(args, 1, m) : "");
  if (method == "check_output") return check_output(str_arg(args, 0, m), str_arg(args, 1, m), str_arg(args, 2, m));
  if (method == "check_pair") return check_pair(str_arg(args, 0, m), str_arg(args, 1, m));
  if (method == "cancel") {
    cancel();
    // cancel() returns nothing, and the page still needs a value as its reply.
    return true;
  }
  if (method == "accept_path") return accept_path(str_arg(args, 0, m), str_arg(args, 1, m));
  if (method == "pick_output") return pick_output(args.empty() || args[0].is_null() ? std::string() : str_arg(args, 0, m));
  if (method == "prepare") return prepare(str_arg(args, 0, m), str_arg(args, 1, m));
  if (method == "convert") {
    // An explicit null asks for a suggested name. Leaving the argument out altogether is an error,
    // unlike the two answer lists after it.
    std::string output = args.size() > 2 && args[2].is_null() ? std::string() : str_arg(args, 2, m);
    return convert(str_arg(args, 0, m), str_arg(args, 1, m), output, list_arg(args, 3, m), list_arg(args, 4, m));
  }
  if (method == "open_folder") return open_folder(str_arg(args, 0, m));
  // A wrong operation name or argument type is a mistake of the calling code, so it is thrown and
  // not worded as an error record for the user.
  throw std::invalid_argument("unknown operation: " + method);
}

// Reads one form and returns its content as JSON without converting it. A spreadsheet gives its
// referees; a document gives its format, variant and full model.
json read_form(const std::string& path) {
  docx_io::ContextScope context;
  try {
    convert::assert_regular_input(path, "SOURCE");
    // Spreadsheets are handled before open_doc, which is used here for Word forms only, and
    // referees::read_path supplies their format.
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
  } catch (const convert::Cancelled&) {
    return json{{"cancelled", true}};
  } catch (const std::exception& e) {
    return unexpected("read", e);
  }
}

}  // namespace qv::api
