// LibreOffice headless as an independent reader of the packages we write.
#pragma once

#include <string>
#include <vector>

namespace qv::test {

// True when soffice is installed.
bool office_available();
// False in the Windows build, whose tests cannot run the build machine's command-line
// tools (python3, zip, unzip) from under Wine.
bool host_tools_available();
// Converts `path` to PDF with LibreOffice headless; true when a non-empty PDF came out.
// `error` receives LibreOffice's output on failure.
bool office_opens(const std::string& path, std::string* error = nullptr);

// Re-saves Word files as .docx through LibreOffice headless, as a user's "Save as" there
// would, into `out_dir` under their own names; returns the new paths ("" for a file that failed).
std::vector<std::string> office_resave(const std::vector<std::string>& paths, const std::string& out_dir);

}  // namespace qv::test
