// Linux window: GTK 3 with WebKitGTK. The page posts {id, method, args} as JSON text to
// the "quorvane" message handler; one worker thread serves the calls in order and the
// result settles the page's promise from the main loop.
#if !defined(_WIN32) && !defined(__APPLE__)

#include "main_web/bridge.h"
#include "main_web/window.h"
#include "main_web/worker.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <iostream>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace qv::main_web {

namespace {

using json = api::json;

const std::string kBridgeScript = bridge_script("window.webkit.messageHandlers.quorvane.postMessage");

// Runs `fn` on the main loop and waits for it; used by the worker to show dialogs.
template <class T>
T on_main(std::function<T()> fn) {
  struct Call {
    std::function<T()> fn;
    std::promise<T> result;
  } call{std::move(fn), {}};
  auto future = call.result.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        try {
          c->result.set_value(c->fn());
        } catch (...) {
          c->result.set_exception(std::current_exception());
        }
        return G_SOURCE_REMOVE;
      },
      &call);
  return future.get();
}

// GTK patterns are case-sensitive; "*.docx" also has to match "FORM.DOCX".
std::string any_case(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += g_ascii_tolower(c);
      out += g_ascii_toupper(c);
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void add_filters(GtkFileChooser* chooser, const std::vector<api::FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.label.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, any_case(p).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::vector<std::string> run_chooser(GtkFileChooserNative* dialog) {
  std::vector<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen.emplace_back(name);
      g_free(name);
    }
  }
  g_object_unref(dialog);
  return chosen;
}

class GtkWindow_ : public Window {
 public:
  GtkWindow_(const WindowOptions& options, api::Api& api) : api_(api) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_icon_name(GTK_WINDOW(window_), "quorvane");
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkWindow_*>(self)->closed_ = true;
                       gtk_main_quit();
                     }),
                     this);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::quorvane", G_CALLBACK(&GtkWindow_::on_message), this);
    webkit_user_content_manager_register_script_message_handler(content, "quorvane");
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    g_object_unref(content);
    // The page is the whole interface: nothing may navigate it away (a file dropped
    // outside a drop zone, a link). Only the initial load is let through.
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindow_::on_policy), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_html(view_, options.html.c_str(), "about:blank");
    gtk_widget_show_all(window_);
  }

  int run() override {
    gtk_main();
    // A conversion still running cannot be interrupted; the window is gone, so end here.
    if (worker_.busy()) {
      std::fflush(nullptr);
      _exit(exit_status_);
    }
    worker_.stop();
    return exit_status_;
  }

  std::vector<std::string> open_file(const std::vector<api::FileFilter>& filters) override {
    return on_main<std::vector<std::string>>([this, &filters] {
      GtkFileChooserNative* d = gtk_file_chooser_native_new("Choose a form", GTK_WINDOW(window_),
                                                            GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), FALSE);
      add_filters(GTK_FILE_CHOOSER(d), filters);
      return run_chooser(d);
    });
  }

  std::vector<std::string> save_file(const std::string& folder, const std::string& name,
                                     const std::vector<api::FileFilter>& filters) override {
    return on_main<std::vector<std::string>>([this, &folder, &name, &filters] {
      GtkFileChooserNative* d = gtk_file_chooser_native_new("Save the converted form as", GTK_WINDOW(window_),
                                                            GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      add_filters(chooser, filters);
      if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      gtk_file_chooser_set_current_name(chooser, name.c_str());
      return run_chooser(d);
    });
  }

 private:
  static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && std::string_view(uri) == "about:blank") return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkWindow_*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
    g_free(text);
    if (!msg.is_object()) return;
    if (msg.contains("ready")) {
      self->on_ready(msg["ready"]);
      return;
    }
    auto call = parse_page_call(msg);
    if (!call) return;
    self->worker_.post([self, call = std::move(*call)] { self->settle(answer_page_call(self->api_, call)); });
  }

  // Called on the worker; the script runs on the main loop.
  void settle(std::string script) {
    struct Settle {
      GtkWindow_* self;
      std::string script;
    };
    auto* s = new Settle{this, std::move(script)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Settle*>(data);
          if (!s->self->closed_) s->self->run_script(s->script);
          delete s;
          return G_SOURCE_REMOVE;
        },
        s);
  }

  void run_script(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // Test hook: with QUORVANE_TEST_SNAPSHOT set, the page's "ready" (sent after its
  // bootstrap call came back) saves a snapshot there and closes the window.
  void on_ready(const json& info) {
    const char* snapshot = std::getenv("QUORVANE_TEST_SNAPSHOT");
    if (!snapshot || !*snapshot) return;
    if (!info.is_object() || info.value("version", "") != api::APP_VERSION) {
      std::cerr << "quorvane: the page reported " << info.dump() << "\n";
      exit_status_ = 1;
    }
    snapshot_path_ = snapshot;
    // Give the page a moment to lay out and paint after its first call.
    g_timeout_add(
        500,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkWindow_*>(data);
          webkit_web_view_get_snapshot(self->view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                       nullptr, &GtkWindow_::on_snapshot, self);
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static void on_snapshot(GObject* source, GAsyncResult* res, gpointer data) {
    auto* self = static_cast<GtkWindow_*>(data);
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), res, &error);
    if (surface) {
      if (cairo_surface_write_to_png(surface, self->snapshot_path_.c_str()) != CAIRO_STATUS_SUCCESS)
        self->exit_status_ = 1;
      cairo_surface_destroy(surface);
    } else {
      std::cerr << "quorvane: snapshot failed: " << (error ? error->message : "?") << "\n";
      if (error) g_error_free(error);
      self->exit_status_ = 1;
    }
    gtk_window_close(GTK_WINDOW(self->window_));
  }

  api::Api& api_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Worker worker_;
  bool closed_ = false;
  int exit_status_ = 0;
  std::string snapshot_path_;
};

}  // namespace

bool init_toolkit() { return gtk_init_check(nullptr, nullptr); }

std::unique_ptr<Window> create_window(const WindowOptions& options, api::Api& api) {
  return std::make_unique<GtkWindow_>(options, api);
}

void show_startup_error(const std::string& message) {
  std::cerr << message << "\n";
  if (!gdk_display_get_default()) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Quorvane");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace qv::main_web

#endif
