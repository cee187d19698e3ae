// quorvane-cli: the window's host operations for scripts and tests. Prints one JSON
// document on standard output. Exit status: 0 success, 1 refusal or failure (the record
// holds "error"), 2 usage error (message on standard error), 3 cancelled.
#include "api/api.h"
#include "api/batch.h"
#include "api/report_file.h"
#include "util/text.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace {

using qv::api::json;

const char kUsage[] =
    "usage: quorvane-cli <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  detect PATH                       label a file with its format\n"
    "  prepare SOURCE TARGET             what a conversion of SOURCE into TARGET needs\n"
    "  convert SOURCE TARGET [options]   convert SOURCE into a copy of TARGET\n"
    "      --output PATH                 where to write (default: the suggested name beside TARGET)\n"
    "      --tiers LIST                  one of leading,next_gen,rising per lawyer, comma-separated\n"
    "      --ranked LIST                 one of Y,N or empty per lawyer, comma-separated (Y,,N)\n"
    "      --report                      also write \"<output> - report.txt\" beside the output\n"
    "  batch TARGET SOURCE... [options]  convert every SOURCE (files, or folders of forms) into copies of TARGET\n"
    "      --output-dir DIR              where the outputs go (default: beside TARGET); nothing is overwritten\n"
    "      --answers FILE                CSV of person,answer (leading/next_gen/rising or Y/N) for the lawyer questions\n"
    "      --jobs N                      conversions at once (default: the number of cores)\n"
    "      --report                      also write a report file beside each output\n"
    "  read PATH                         the form's content as the readers see it\n"
    "\n"
    "  --help                            this text (also after a command)\n"
    "  --version                         the program's version\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed (see \"error\"), 2 usage error, 3 cancelled.\n";

// Does not derive from std::exception, so the handlers inside run() that catch std::exception or
// AnswersError cannot swallow it; it travels up to main(), which turns it into status 2.
struct UsageError {
  std::string message;
};

void print(const json& j) { std::cout << j.dump(2, ' ', false, json::error_handler_t::replace) << "\n"; }

// The error key is tested first, so a record holding both keys gives 1, not 3. A value that is not
// an object counts as success.
int status_of(const json& record) {
  if (record.is_object() && record.contains("error")) return 1;
  if (record.is_object() && record.contains("cancelled")) return 3;
  return 0;
}

// Positional arguments and --name VALUE / --name=VALUE options after the command.
struct Args {
  std::vector<std::string> positional;
  // nullopt means the option was not given, which answers() keeps apart from an option given with
  // an empty value.
  std::optional<std::string> output, tiers, ranked, output_dir, answers, jobs;
  bool report = false;
};

// Which options a command accepts. Commands using none still accept "--" and positional arguments.
enum class Options { none, convert, batch };

// Starts at index 1 because args[0] is the command. A repeated option keeps its last value. An
// argument with a single dash, such as "-x", is taken as positional.
Args parse(const std::vector<std::string>& args, Options allowed) {
  Args out;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Ends option parsing, so a file whose name begins with dashes can be given: "detect --
    // --form.docx" yields the one positional "--form.docx".
    if (a == "--") {
      out.positional.insert(out.positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2), value;
      bool inline_value = false;
      // Splits at the first "=" only: "--output=a=b.docx" gives the name "output" and the value
      // "a=b.docx". The value has to be copied out before the name is shortened.
      if (auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
        inline_value = true;
      }
      // A switch without a value. "--report=yes" skips this branch, finds no slot below and is
      // refused as an unknown option, as is "--report" on a command that takes no options.
      if (name == "report" && allowed != Options::none && !inline_value) {
        out.report = true;
        continue;
      }
      std::optional<std::string>* slot = nullptr;
      if (allowed == Options::convert)
        slot = name == "output" ? &out.output : name == "tiers" ? &out.tiers : name == "ranked" ? &out.ranked : nullptr;
      else if (allowed == Options::batch)
        slot = name == "output-dir" ? &out.output_dir
               : name == "answers"  ? &out.answers
               : name == "jobs"     ? &out.jobs
                                    : nullptr;
      // An option of another command also ends here: "--jobs" given to convert has no slot.
      if (!slot) throw UsageError{"unknown option: --" + name};
      if (!inline_value) {
        if (i + 1 >= args.size()) throw UsageError{"--" + name + " needs a value"};
        // The next argument is consumed whatever it looks like, so "--output --report" sets the
        // output to "--report" and leaves the switch off. Advancing i keeps the value out of the
        // positional list.
        value = args[++i];
      }
      *slot = value;
      continue;
    }
    out.positional.push_back(a);
  }
  return out;
}

// Splits an answer list and checks each item by exact, case-sensitive comparison, so "y" is
// refused where "Y" is allowed. An empty item passes only if the allowed list contains one, as it
// does for --ranked. The order is kept, since answers are matched to lawyers by position.
std::optional<std::vector<std::string>> answers(const std::optional<std::string>& list,
                                                const std::vector<std::string>& allowed, const char* option) {
  if (!list) return std::nullopt;
  auto items = qv::text::split(*list, ",");
  for (const auto& item : items) {
    bool ok = false;
    for (const auto& a : allowed) ok = ok || item == a;
    if (!ok) throw UsageError{std::string(option) + ": unexpected answer \"" + item + "\""};
  }
  return items;
}

void need(const Args& a, size_t n, const char* what) {
  if (a.positional.size() != n) throw UsageError{what};
}

int run(const std::vector<std::string>& args) {
  // Runs before any command or option is examined, so help works after a command and even when the
  // other arguments are invalid.
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
  // Must precede the read of args[0] below.
  if (args.empty()) throw UsageError{"no command given"};
  qv::api::Api api;
  const std::string& cmd = args[0];
  if (cmd == "--version") {
    std::cout << api.bootstrap()["version"].get<std::string>() << "\n";
    return 0;
  }
  if (cmd == "detect") {
    Args a = parse(args, Options::none);
    need(a, 1, "detect takes one PATH");
    print(api.detect(a.positional[0]));
    return 0;
  }
  if (cmd == "prepare") {
    Args a = parse(args, Options::none);
    need(a, 2, "prepare takes SOURCE and TARGET");
    json r = api.prepare(a.positional[0], a.positional[1]);
    print(r);
    return status_of(r);
  }
  if (cmd == "convert") {
    Args a = parse(args, Options::convert);
    need(a, 2, "convert takes SOURCE and TARGET");
    auto tiers = answers(a.tiers, {"leading", "next_gen", "rising"}, "--tiers");
    auto ranked = answers(a.ranked, {"Y", "N", ""}, "--ranked");
    // A missing --output is passed as an empty string, while missing answer lists stay nullopt, so
    // "not given" differs from a list of answers.
    json r = api.convert(a.positional[0], a.positional[1], a.output.value_or(""), tiers, ranked);
    // The report is made only for a conversion that succeeded. If writing it fails, the output
    // already exists, so the failure becomes a warning; status_of() ignores warnings and the exit
    // status stays 0.
    if (a.report && r.contains("ok")) {
      try {
        r["report"] = qv::api::save_report(r, a.positional[0], a.positional[1]);
      } catch (const std::exception& e) {
        r["warnings"].push_back(std::string("The report file could not be written: ") + e.what());
      }
    }
    print(r);
    return status_of(r);
  }
  if (cmd == "batch") {
    Args a = parse(args, Options::batch);
    if (a.positional.size() < 2) throw UsageError{"batch takes TARGET and at least one SOURCE"};
    qv::api::BatchOptions o;
    o.target = a.positional[0];
    o.sources.assign(a.positional.begin() + 1, a.positional.end());
    o.output_dir = a.output_dir.value_or("");
    o.report_files = a.report;
    // hardware_concurrency() may return 0 when the count is unknown; the maximum keeps at least
    // one job. The limit of 64 applies only to a number given with --jobs.
    o.jobs = std::max(1u, std::thread::hardware_concurrency());
    if (a.jobs) {
      auto n = qv::text::digits_value(*a.jobs);
      if (!n || *n < 1 || *n > 64) throw UsageError{"--jobs takes a whole number from 1 to 64"};
      o.jobs = static_cast<unsigned>(*n);
    }
    // Checked before any conversion starts. The error_code overload returns false instead of
    // throwing, so a missing or unreachable folder is also reported as a usage error.
    if (!o.output_dir.empty()) {
      std::error_code ec;
      if (!std::filesystem::is_directory(o.output_dir, ec)) throw UsageError{"--output-dir is not a folder: " + o.output_dir};
    }
    if (a.answers) {
      try {
        o.answers = qv::api::read_answers_file(*a.answers);
      } catch (const qv::api::AnswersError& e) {
        throw UsageError{e.what()};
      }
    }
    std::mutex err_mu;
    // Progress goes to standard error so that standard output holds just the JSON document. The
    // lock keeps lines whole when conversions running at once report together. The lambda captures
    // err_mu by reference, so it must not be called after this block ends.
    o.progress = [&](const std::string& line) {
      std::lock_guard lock(err_mu);
      std::cerr << line << std::endl;
    };
    json r = qv::api::run_batch(api, o);
    print(r);
    // Taken from the count of failures, not from status_of(): one failed source among ten gives 1
    // even though nine outputs were written.
    return r["failed"].get<int>() > 0 ? 1 : 0;
  }
  if (cmd == "read") {
    Args a = parse(args, Options::none);
    need(a, 1, "read takes one PATH");
    json r = qv::api::read_form(a.positional[0]);
    print(r);
    return status_of(r);
  }
  throw UsageError{"unknown command: " + cmd};
}

}  // namespace

// The arguments as UTF-8. On Windows `argv` is in the ANSI code page, which cannot hold
// every file name, so they are read again from the wide command line.
static std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  // Stays empty if the command line cannot be split, which run() then reports as no command given.
  std::vector<std::string> out;
  int n = 0;
  if (LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n)) {
    // Index 0 is the program's own name, which the other branch skips with argv + 1.
    for (int i = 1; i < n; ++i) {
      std::wstring w = wargv[i];
      // The first call only measures. Because the length is passed explicitly, len counts no
      // terminator and the string gets exactly the converted bytes. An empty argument measures 0
      // and is kept as an empty string, so later positions do not shift.
      int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
      std::string a(static_cast<size_t>(len), '\0');
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), a.data(), len, nullptr, nullptr);
      out.push_back(std::move(a));
    }
    // CommandLineToArgvW returns one block for the array and its strings, so a single call frees
    // both, after the last copy is made.
    LocalFree(wargv);
  }
  return out;
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

int main(int argc, char** argv) {
#ifdef _WIN32
  // JSON for programs: UTF-8 with "\n" line ends, as on every other platform.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // The usage errors in run() are thrown before a command prints its record, so with status 2
  // standard output stays empty.
  try {
    return run(arguments(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "quorvane-cli: " << e.message << "\n\n" << kUsage;
    return 2;
  }
}
