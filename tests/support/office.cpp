#include "support/office.h"

#include "support/support.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qv::test {

namespace stdfs = std::filesystem;

bool office_available() {
#ifdef _WIN32
  // Under Wine "/usr/bin/soffice" names the build machine's LibreOffice on drive Z:, which a
  // Windows program cannot start.
  return false;
#endif
  for (const char* dir : {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice"})
    if (stdfs::exists(dir)) return true;
  return false;
}

bool host_tools_available() {
#ifdef _WIN32
  return false;
#else
  return true;  // scripts/lib.sh installs them; a missing one should fail, not skip
#endif
}

bool office_opens(const std::string& path, std::string* error) {
#ifdef _WIN32
  (void)path;
  if (error) *error = "LibreOffice is not run on Windows";
  return false;
#else
  std::string out = temp_dir();
  // A private profile per call, so parallel tests do not fight over one.
  std::string cmd = "soffice -env:UserInstallation=file://" + out + "/profile --headless --convert-to pdf --outdir '" +
                    out + "' '" + path + "' 2>&1";
  std::string log;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 512> buf;
    while (fgets(buf.data(), buf.size(), p)) log += buf.data();
    pclose(p);
  }
  auto pdf = stdfs::path(out) / (stdfs::path(path).stem().string() + ".pdf");
  bool ok = stdfs::exists(pdf) && stdfs::file_size(pdf) > 0;
  if (!ok && error) *error = log;
  return ok;
#endif
}

std::vector<std::string> office_resave(const std::vector<std::string>& paths, const std::string& out_dir) {
  std::string profile = temp_dir();
  std::string cmd = "soffice -env:UserInstallation=file://" + profile +
                    "/profile --headless --convert-to 'docx:MS Word 2007 XML' --outdir '" + out_dir + "'";
  for (const auto& p : paths) cmd += " '" + p + "'";
  cmd += " >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  std::vector<std::string> out;
  for (const auto& p : paths) {
    auto o = stdfs::path(out_dir) / (stdfs::path(p).stem().string() + ".docx");
    out.push_back(rc == 0 && stdfs::exists(o) && stdfs::file_size(o) > 0 ? o.string() : std::string());
  }
  return out;
}

}  // namespace qv::test
