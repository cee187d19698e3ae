// Start-up pieces that need no window toolkit: the resource folder and the test for
// the Windows web engine, written against a small registry interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv::main_web {

inline constexpr const char* WINDOW_TITLE = "Quorvane";
inline constexpr int WINDOW_WIDTH = 900, WINDOW_HEIGHT = 840;
// Small enough for a 1280×720 screen with a panel and a title bar.
inline constexpr int WINDOW_MIN_WIDTH = 760, WINDOW_MIN_HEIGHT = 560;

// The client key under which the WebView2 runtime records its version ("pv").
inline constexpr const char* WEBVIEW2_KEY =
    "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

enum class Hive { CurrentUser, LocalMachine };

class Registry {
 public:
  virtual ~Registry() = default;
  // False when the registry cannot be used at all.
  virtual bool accessible() const = 0;
  // A string value, or nullopt when the key does not open or has no such value.
  virtual std::optional<std::string> read_string(Hive hive, const std::string& key, const std::string& name) const = 0;
};

// True when none of the four places records an installed runtime.
bool webview2_missing(const Registry& registry);
// On Windows, the test against the real registry; elsewhere false.
bool webview2_missing();

// The lines of the missing-runtime message, joined with "\n".
std::string no_webview2_text();
// Shows the missing-runtime message in a native box, or on standard output.
void warn_no_webview2();

// The folder the data files are read from, given the folder of the program: the
// installed data folder beside it when present, else the program's own folder.
std::string resource_root(const std::string& program_dir);
// The running program's folder.
std::string program_dir();
// Joins `parts` onto the resource folder.
std::string resource_path(const std::vector<std::string>& parts);

}  // namespace qv::main_web
