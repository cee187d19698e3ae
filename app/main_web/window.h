// The web-view window behind one interface; each platform supplies its own.
#pragma once

#include "api/api.h"

#include <memory>
#include <string>

namespace qv::main_web {

struct WindowOptions {
  std::string title;
  std::string html;  // the page as text; it has no base folder
  int width = 0, height = 0, min_width = 0, min_height = 0;
};

// A window that shows the page, serves its calls from `api` and offers the native
// dialogs. The toolkit must be initialised (init_toolkit) before one is created.
class Window : public api::Dialogs {
 public:
  // Runs the event loop until the window is closed; returns the exit status.
  virtual int run() = 0;
};

// Prepares the toolkit; false when no display can be used.
bool init_toolkit();
std::unique_ptr<Window> create_window(const WindowOptions& options, api::Api& api);
// A native error box for failures before the window exists (also printed on stderr).
void show_startup_error(const std::string& message);

}  // namespace qv::main_web
