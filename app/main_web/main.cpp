// Quorvane's desktop program: checks the web engine, then shows the page in one window.
#include "api/api.h"
#include "main_web/startup.h"
#include "main_web/window.h"
#include "util/fs.h"

#include <exception>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

int run_program() {
  using namespace qv::main_web;
  // Checked before any window work, so a missing engine ends in a clear message and exit code 1.
  if (webview2_missing()) {
    warn_no_webview2();
    return 1;
  }
  qv::api::Api api;
  // Must succeed before create_window is called.
  if (!init_toolkit()) {
    show_startup_error("Quorvane could not open a window: no display is available.");
    return 1;
  }
  // The page is read before the window exists, so a damaged installation shows a message naming
  // the file instead of an empty window.
  const std::string page = resource_path({"webui", "index.html"});
  std::string html;
  try {
    html = qv::fs::read_file(page);
  } catch (const std::exception& e) {
    show_startup_error("Quorvane could not read its page file\n" + page + "\n\n" + e.what() +
                       "\n\nReinstall Quorvane to restore it.");
    return 1;
  }
  WindowOptions options{WINDOW_TITLE, html, WINDOW_WIDTH, WINDOW_HEIGHT, WINDOW_MIN_WIDTH, WINDOW_MIN_HEIGHT};
  auto window = create_window(options, api);
  // Passes a bare pointer; the window stays owned here and lives until run() has returned.
  api.set_window(window.get());
  return window->run();
}

}  // namespace

#ifdef _WIN32
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run_program(); }
#else
int main() { return run_program(); }
#endif
