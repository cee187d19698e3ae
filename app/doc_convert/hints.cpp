// Office failures as sentences for the user. The office program's own error text is never
// shown: it may be localised or garbled.
#include "doc_convert/detail.h"

#include "util/text.h"

#include <cstdio>

namespace qv::doc_convert::detail {

namespace {

// One sentence shared by com_hint and powershell_failure_note, so both routes through Word report
// a protected file in the same words.
const char kPasswordSentence[] =
    "This file is password-protected, so Word cannot open it for conversion. Remove the password in Word (File ▸ "
    "Info ▸ Protect Document), save, and try again.";

bool has(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

// "0x" and eight digits make ten characters plus the terminator, so 16 bytes are enough. The cast
// gives %X the unsigned int it expects.
std::string hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

// The tests run from specific to general and the first match wins, so a new case belongs above the
// final fallback.
std::string com_hint(const ComFailure& f) {
  const std::string blob = f.text + " " + hex8(f.hresult) + " " + hex8(f.scode);
  // Word's own error number sits in the low 16 bits of the scode: 0x800A1520 & 0xFFFF is 0x1520,
  // which is 5408.
  const uint32_t word_error = f.scode & 0xFFFF;
  if (word_error == 5408 || has(blob, "5408")) return kPasswordSentence;
  if (f.hresult == 0x80080005u || has(f.text, "SERVER_EXEC_FAILURE"))
    return "Microsoft Word is installed but refused to start (COM error 0x80080005). Close every Word window — or "
           "restart the PC — and try again.";
  if (f.hresult == 0x800706BAu || f.hresult == 0x80010001u || f.hresult == 0x8001010Au)
    return "Microsoft Word did not respond — it may be busy or waiting on a dialog. Close every Word window and try "
           "again.";
  if (word_error == 5792 || word_error == 5487)
    return "Microsoft Word could not open this file — it may be open in another program or damaged. Close it "
           "everywhere, then try again.";
  // The scode is the more exact of the two numbers, but it is 0 when the failure did not come from
  // an exception inside Word. The hresult is shown then.
  return "Microsoft Word could not open this file (error " + hex8(f.scode ? f.scode : f.hresult) +
         "). Open it in Word and use 'Save As' ▸ Word Document (.docx), then convert that copy.";
}

// Only an exit status and free text are available here, so the password case is recognised by
// Word's number or by a word in the lowered text, which may be in the user's language.
std::string powershell_failure_note(int exit_status, std::string_view error_output) {
  const std::string lowered = text::lower(error_output);
  if (has(error_output, "5408") || has(lowered, "password") || has(lowered, "hasł")) return kPasswordSentence;
  return "Microsoft Word could not open this file (PowerShell exit " + std::to_string(exit_status) + ").";
}

std::string applescript_failure_note(std::string_view e) {
  // The permission test comes first because the user can fix that case, so it gets its own
  // instructions.
  if (has(e, "-1743") || has(e, "not allowed to send Apple events") || has(e, "not authorized"))
    return "macOS blocked Quorvane from using Microsoft Word to convert this old .doc. Allow it in System Settings > "
           "Privacy & Security > Automation > Quorvane > Microsoft Word, then try again.";
  // Word is not installed or not available: the next converter speaks.
  if (has(e, "-1728") || has(e, "isn't running")) return "";
  return "Microsoft Word is installed on this Mac but could not open this file.";
}

// A row such as "WINWORD.EXE","1234","Console","1","98,000 K" is cut at each quote-comma-quote,
// which leaves 1234 as fields[1]. The comma inside the memory figure has no quotes around it and
// does not split the row.
std::set<long long> parse_tasklist(std::string_view output) {
  std::set<long long> pids;
  for (const auto& line : text::split(text::replace_all(output, "\r", ""), "\n")) {
    auto fields = text::split(line, "\",\"");
    // A message line without quoted columns gives a single field and is skipped.
    if (fields.size() < 2) continue;
    std::string id = text::strip_chars(fields[1], "\" ");
    // Any 18-digit number fits a long long, whose maximum has 19 digits, so stoll below cannot
    // throw.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos) continue;
    pids.insert(std::stoll(id));
  }
  return pids;
}

// The paths are read from QV_SRC and QV_OUT, so quotes or dollar signs in a file name never become
// script text. The password is pasted between single quotes and must not contain one. Stop turns
// errors into terminating ones, and the finally block still quits Word after them.
std::string powershell_command() {
  const std::string pwd = kDummyPassword;
  return "$ErrorActionPreference='Stop'; $w=New-Object -ComObject " + std::string(kWordProgId) +
         "; $w.Visible=$false; $w.DisplayAlerts=0; try { $d=$w.Documents.Open($env:QV_SRC,$false,$true,$false,'" +
         pwd + "'); $d.SaveAs2($env:QV_OUT," + std::to_string(kWordSaveFormat) + "); $d.Close($false) } finally { " +
         "$w.Quit() }";
}

std::string file_url(const std::string& path) {
  std::string p = path;
  for (auto& c : p)
    if (c == '\\') c = '/';
  std::string url = "file://";
  if (p.empty() || p[0] != '/') url += '/';  // "C:/..." becomes "file:///C:/..."
  static const char* hex = "0123456789ABCDEF";
  // Works on bytes, so a UTF-8 "é" becomes %C3%A9 and a space %20. The unsigned type keeps c >> 4
  // within 0 to 15 for bytes above 127.
  for (unsigned char c : p) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '_' || c == '.' || c == '~' || c == '/' || c == ':';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace qv::doc_convert::detail
