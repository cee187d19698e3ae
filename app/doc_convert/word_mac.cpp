// macOS converters: Microsoft Word through AppleScript, then textutil.
#ifdef __APPLE__

#include "doc_convert/detail.h"

#include "util/text.h"

#include <filesystem>

namespace qv::doc_convert::detail {

namespace {

// The paths arrive as the script's arguments, never inside its text.
const char kWordScript[] = R"(on run argv
  set srcFile to POSIX file (item 1 of argv)
  set outPath to (POSIX file (item 2 of argv)) as text
  set wasRunning to application "Microsoft Word" is running
  tell application "Microsoft Word"
    set theDoc to open srcFile with read only
    if theDoc is missing value then set theDoc to active document
    save as theDoc file name outPath file format format XML document
    close theDoc saving no
    if not wasRunning then quit saving no
  end tell
end run)";

// The error_code overload does not throw for file system errors; a path that cannot be checked
// counts as missing.
bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(u8path(path), ec);
}

}  // namespace

bool word_mac(const std::string& source, const std::string& output) {
  set_program("Word");
  // The two arguments after the script become items 1 and 2 of argv, so source has to come before
  // output.
  ProcessResult r = run_process({"osascript", "-e", kWordScript, source, output}, milliseconds(180'000));
  // No note is left for a failed start or a time-out, as there is no script error to interpret.
  if (!r.started || r.timed_out) return false;
  // Exit status 0 is not enough: the converted file must also be there.
  if (r.exit_status == 0) return exists(output);
  note(applescript_failure_note(text::sanitize_utf8(r.error_output)));
  return false;
}

bool textutil_mac(const std::string& source, const std::string& output) {
  set_program("textutil");
  // Unlike word_mac, this adds no note of its own on failure and hands back the result of run.
  return run({"textutil", "-convert", "docx", source, "-output", output}, milliseconds(90'000));
}

}  // namespace qv::doc_convert::detail

#endif
