// Linux window: GTK 3 with WebKitGTK. The page posts {id, method, args} as JSON text to
// the "quorvane" message handler; one worker thread serves the calls in order and the
// result settles the page's promise from the main loop.
#if !defined(_WIN32) && !defined(__APPLE__)

#include "main_web/bridge.h"
#include "main_web/window.h"
#include "main_web/worker.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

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
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) chosen.emplace_back(static_cast<char*>(n->data));
    g_slist_free_full(names, g_free);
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
    fit_to_screen(options);
    GdkGeometry hints{};
    hints.min_width = options.min_width;
    hints.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_icon_name(GTK_WINDOW(window_), "quorvane");
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkWindow_::on_delete), this);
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
    // Files dropped from a file manager reach WebKit without their paths: take the drop
    // here, as a list of URIs, and hand the paths to the page.
    g_signal_connect(view_, "drag-drop", G_CALLBACK(&GtkWindow_::on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(&GtkWindow_::on_drag_data), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    webkit_web_view_load_html(view_, options.html.c_str(), "about:blank");
    gtk_widget_show_all(window_);
  }

  int run() override {
    gtk_main();
    // The window is gone: stop a conversion still running (its office programs end with
    // it) and give it a moment to unwind, so the process ends normally and removes its
    // temporary copies.
    if (worker_.busy()) {
      api_.cancel();
      for (int i = 0; i < 100 && worker_.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (worker_.busy()) {
      std::fflush(nullptr);
      _exit(exit_status_);
    }
    worker_.stop();
    return exit_status_;
  }

  void set_start_folder(const std::string& folder) override { start_folder_ = folder; }

  std::vector<std::string> open_file(const std::vector<api::FileFilter>& filters) override {
    return choose(filters, false);
  }
  std::vector<std::string> open_files(const std::vector<api::FileFilter>& filters) override {
    return choose(filters, true);
  }
  std::vector<std::string> choose(const std::vector<api::FileFilter>& filters, bool several) {
    return on_main<std::vector<std::string>>([this, &filters, several] {
      GtkFileChooserNative* d = gtk_file_chooser_native_new(several ? "Choose one form, or several" : "Choose a form",
                                                            GTK_WINDOW(window_), GTK_FILE_CHOOSER_ACTION_OPEN,
                                                            "_Open", "_Cancel");
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), several ? TRUE : FALSE);
      add_filters(GTK_FILE_CHOOSER(d), filters);
      if (!start_folder_.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), start_folder_.c_str());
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
    // Cancel must not wait behind the conversion it stops.
    if (call->method == "cancel") {
      self->settle(answer_page_call(self->api_, *call));
      return;
    }
    self->worker_.post([self, call = std::move(*call)] {
      std::string script = answer_page_call(self->api_, call);
      self->log_call(call, script);
      self->settle(std::move(script));
    });
  }

  // Test hook: with QUORVANE_TEST_LOG set, every call of the page and its answer is
  // appended there, one JSON line each.
  void log_call(const PageCall& call, const std::string& answer) {
    const char* path = std::getenv("QUORVANE_TEST_LOG");
    if (!path || !*path) return;
    std::ofstream(path, std::ios::app) << json{{"method", call.method}, {"args", call.args}, {"answer", answer}}.dump()
                                       << "\n";
  }

  // Keeps the window on a small screen (1280×720 with a panel) whole.
  void fit_to_screen(const WindowOptions& options) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // Room for the title bar and the frame that a window manager adds.
    int width = std::min(options.width, area.width - 16), height = std::min(options.height, area.height - 48);
    if (width > 0 && height > 0) gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkWindow_*>(data);
    if (!self->worker_.busy()) return FALSE;
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(self->window_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                            GTK_BUTTONS_NONE, "A conversion is still running.");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box),
                                             "Closing Quorvane stops it; nothing is written. Close anyway?");
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_Keep working", GTK_RESPONSE_CANCEL, "_Stop and close",
                           GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(box), "Quorvane");
    int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (answer != GTK_RESPONSE_ACCEPT) return TRUE;  // keep the window
    self->api_.cancel();
    return FALSE;
  }

  // A drop: ask for the URI list ourselves; WebKit does not see this drop.
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<GtkWindow_*>(data);
    GdkAtom uris = gdk_atom_intern_static_string("text/uri-list");
    bool offered = false;
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
      if (GDK_POINTER_TO_ATOM(t->data) == uris) offered = true;
    if (!offered) return FALSE;  // text, a link: WebKit's own business
    self->drop_ = {true, x, y};
    gtk_drag_get_data(widget, context, uris, time);
    return TRUE;
  }

  static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer self_data) {
    auto* self = static_cast<GtkWindow_*>(self_data);
    if (!self->drop_.pending) return;  // WebKit's own request while dragging over
    self->drop_.pending = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    json paths = json::array();
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
      for (gchar** u = uris; *u; ++u) {
        GFile* file = g_file_new_for_uri(*u);
        if (char* path = g_file_get_path(file)) {  // also a mounted remote file's local path
          paths.push_back(path);
          g_free(path);
        }
        g_object_unref(file);
      }
      g_strfreev(uris);
    }
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    json detail{{"paths", paths}, {"x", self->drop_.x}, {"y", self->drop_.y}};
    self->run_script("window.dispatchEvent(new CustomEvent('quorvane-drop', {detail: " +
                     detail.dump(-1, ' ', true, json::error_handler_t::replace) + "}));");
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
  std::string start_folder_;
  struct {
    bool pending = false;
    int x = 0, y = 0;
  } drop_;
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
