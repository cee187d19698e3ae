// LibreOffice headless as an independent reader of the packages we write.
#pragma once

#include <string>

namespace qv::test {

// True when soffice is installed.
bool office_available();
// False in the Windows build, whose tests cannot run the build machine's command-line
// tools (python3, zip, unzip) from under Wine.
bool host_tools_available();
// Converts `path` to PDF with LibreOffice headless; true when a non-empty PDF came out.
// `error` receives LibreOffice's output on failure.
bool office_opens(const std::string& path, std::string* error = nullptr);

}  // namespace qv::test
