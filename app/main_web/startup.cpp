/*
 * Finds out whether the WebView2 runtime is installed and where the program's data files lie. The
 * runtime test works on the Registry interface, so it can run against a substitute; on Windows a
 * small class supplies the real registry, and elsewhere the test is simply false. For data files,
 * the program's folder leads to a resource root, onto which the requested parts are joined.
 * Nothing here needs a window toolkit, so it can run before one is started.
 */
#include "main_web/startup.h"

#include "util/path.h"

#include <filesystem>
#include <iostream>

#ifdef _WIN32
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <climits>
#else
#include <climits>
#include <unistd.h>
#endif

namespace qv::main_web {

namespace stdfs = std::filesystem;

// An unusable registry proves nothing, so the runtime then counts as present and the program goes
// on.
bool webview2_missing(const Registry& registry) {
  if (!registry.accessible()) return false;
  static const std::string without_wow = [] {
    std::string k = WEBVIEW2_KEY;
    const std::string seg = "\\WOW6432Node";
    // Turns "SOFTWARE\WOW6432Node\Microsoft..." into "SOFTWARE\Microsoft...". The constant must
    // contain the segment, or erase throws.
    k.erase(k.find(seg), seg.size());
    return k;
  }();
  for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
    for (const std::string& key : {std::string(WEBVIEW2_KEY), without_wow}) {
      auto pv = registry.read_string(hive, key, "pv");
      if (pv && !pv->empty() && *pv != "0.0.0.0") return false;
    }
  }
  return true;
}

#ifdef _WIN32
namespace {

std::wstring widen(const std::string& s) {
  // The first call only measures; the second converts into a buffer of that size.
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

class WindowsRegistry : public Registry {
 public:
  bool accessible() const override {
    HKEY key = nullptr;
    LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE", 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    // A key that is not found still shows that the registry answers.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }
  std::optional<std::string> read_string(Hive hive, const std::string& key, const std::string& name) const override {
    HKEY root = hive == Hive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    wchar_t buf[256];
    DWORD size = sizeof(buf);
    // Accepts string values only. One too long for the buffer fails and reads as absent.
    if (RegGetValueW(root, widen(key).c_str(), widen(name).c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return narrow(buf);
  }
};

}  // namespace

bool webview2_missing() { return webview2_missing(WindowsRegistry()); }
#else
bool webview2_missing() { return false; }
#endif

std::string no_webview2_text() {
  return "Quorvane needs the Microsoft Edge WebView2 runtime, which is not installed on this computer.\n"
         "\n"
         "It is a free Microsoft component and installs without administrator rights:\n"
         "https://developer.microsoft.com/microsoft-edge/webview2/\n"
         "\n"
         "Install it, then start Quorvane again.";
}

void warn_no_webview2() {
#ifdef _WIN32
  // A result of 0 means the box could not be shown, so the text goes to standard output instead.
  if (MessageBoxW(nullptr, widen(no_webview2_text()).c_str(), L"Quorvane", MB_OK | MB_ICONERROR) != 0) return;
#endif
  std::cout << no_webview2_text() << std::endl;
}

// A folder counts only if it contains "webui": a program in /opt/q/bin gets /opt/q/share/quorvane
// when that has one. Errors in the check count as absent.
std::string resource_root(const std::string& program_dir) {
  std::error_code ec;
  stdfs::path dir = fs::to_path(program_dir);
  for (const stdfs::path& installed : {dir / ".." / "share" / "quorvane", dir / ".." / "Resources"}) {
    if (stdfs::is_directory(installed / "webui", ec)) return fs::to_utf8(installed.lexically_normal());
  }
  return fs::to_utf8(dir);
}

std::string program_dir() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return fs::to_utf8(stdfs::path(std::wstring(buf, n)).parent_path());
#elif defined(__APPLE__)
  char buf[PATH_MAX];
  uint32_t size = sizeof(buf);
  if (_NSGetExecutablePath(buf, &size) == 0) return stdfs::path(buf).parent_path().string();
  return stdfs::current_path().string();
#else
  std::error_code ec;
  // The link leads to the real binary, so starting through a symlink still finds the data.
  auto exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) return stdfs::current_path().string();
  return exe.parent_path().string();
#endif
}

std::string resource_path(const std::vector<std::string>& parts) {
  stdfs::path p = fs::to_path(resource_root(program_dir()));
  for (const auto& part : parts) p /= fs::to_path(part);
  return fs::to_utf8(p);
}

}  // namespace qv::main_web
