// Windows window: Win32 with the WebView2 runtime. The page posts {id, method, args} as
// JSON text through chrome.webview; one worker thread serves the calls in order and the
// result settles the page's promise on the window's thread.
#ifdef _WIN32

#include "main_web/bridge.h"
#include "main_web/window.h"
#include "main_web/worker.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl.h>
#include <WebView2.h>

#include <exception>
#include <functional>
#include <string>

namespace qv::main_web {

namespace {

using json = api::json;
using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

// WM_QV_RUN is sent and waited for, so its pointer may refer to the sender's stack. WM_QV_SCRIPT
// is posted and read later, so its string has to be on the heap, and `proc` deletes it after use.
constexpr UINT WM_QV_RUN = WM_APP + 1;     // lParam: std::function<void()>*, run on this thread
constexpr UINT WM_QV_SCRIPT = WM_APP + 2;  // lParam: std::wstring*, a script to run in the page

// The length comes from the string, not from a terminator, so n counts no closing null: the two
// UTF-8 bytes of "é" give n = 1. Empty text gives n = 0 and an empty result.
std::wstring widen(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

const std::wstring kBridgeScript = widen(bridge_script("window.chrome.webview.postMessage"));

// With -1 as the length both calls include the closing null: L"ab" gives n = 3, the string gets 2
// characters and the null lands on its own terminator. n is 1 for empty text and 0 on failure;
// both return an empty string.
std::string narrow(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(n - 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// Throws with `what` in the message when `hr` is a failure code; success codes other than S_OK
// pass. Inside a dialog job the exception is carried back to the calling thread by `on_window`.
void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed (0x" + std::to_string(hr) + ")");
}

// Cancelling is a normal outcome and gives an empty list; other failures throw. A choice gives a
// list of one path.
std::vector<std::string> dialog_result(IFileDialog* dialog, HWND owner) {
  HRESULT hr = dialog->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
  check(hr, "showing the dialog");
  ComPtr<IShellItem> item;
  check(dialog->GetResult(&item), "reading the choice");
  PWSTR path = nullptr;
  check(item->GetDisplayName(SIGDN_FILESYSPATH, &path), "reading the path");
  std::string out = narrow(path);
  // The shell allocated the path with the COM allocator, so it is released with the matching call
  // once `narrow` has copied it.
  CoTaskMemFree(path);
  return {out};
}

void set_filters(IFileDialog* dialog, const std::vector<api::FileFilter>& filters) {
  std::vector<std::wstring> names, globs;
  for (const auto& f : filters) {
    names.push_back(widen(f.label));
    std::string glob;
    // Patterns of one filter are joined with semicolons: {"*.docx", "*.doc"} becomes
    // "*.docx;*.doc". A bare "*" is written as "*.*".
    for (const auto& p : f.patterns) glob += (glob.empty() ? "" : ";") + (p == "*" ? std::string("*.*") : p);
    globs.push_back(widen(glob));
  }
  // The table holds bare pointers into `names` and `globs`, so it is filled only after both have
  // stopped growing: a reallocation could move short strings and leave the pointers dangling. Both
  // vectors have to outlive SetFileTypes.
  std::vector<COMDLG_FILTERSPEC> table;
  for (size_t i = 0; i < filters.size(); ++i) table.push_back({names[i].c_str(), globs[i].c_str()});
  check(dialog->SetFileTypes(static_cast<UINT>(table.size()), table.data()), "setting the filters");
}

class Win32Window : public Window {
 public:
  Win32Window(const WindowOptions& options, api::Api& api) : api_(api), options_(options) {
    WNDCLASSEXW wc{sizeof(wc)};
    wc.lpfnWndProc = &Win32Window::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = L"QuorvaneWindow";
    RegisterClassExW(&wc);
    // `this` travels as the creation parameter and `proc` stores it on WM_NCCREATE. Messages
    // arrive while this call is still running, before `hwnd_` is assigned, so handlers reached
    // that early must not rely on it.
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, widen(options.title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                            CW_USEDEFAULT, options.width, options.height, nullptr, nullptr, wc.hInstance, this);
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
    // Only starts the web view: its completion callbacks arrive through this thread's message
    // loop, so the page appears once `run` is pumping messages.
    start_webview();
  }

  int run() override {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT, which WM_DESTROY posts, and -1 on an error; both end the
    // loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // A conversion still running cannot be interrupted; the window is gone, so end here.
    if (worker_.busy()) ExitProcess(0);
    worker_.stop();
    return 0;
  }

  std::vector<std::string> open_file(const std::vector<api::FileFilter>& filters) override {
    // Capturing by reference is sound because `on_window` does not return before the job has
    // finished with the arguments.
    return on_window<std::vector<std::string>>([&] {
      ComPtr<IFileOpenDialog> dialog;
      check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
            "creating the file picker");
      set_filters(dialog.Get(), filters);
      return dialog_result(dialog.Get(), hwnd_);
    });
  }

  std::vector<std::string> save_file(const std::string& folder, const std::string& name,
                                     const std::vector<api::FileFilter>& filters) override {
    return on_window<std::vector<std::string>>([&] {
      ComPtr<IFileSaveDialog> dialog;
      check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)),
            "creating the save dialog");
      set_filters(dialog.Get(), filters);
      if (!folder.empty()) {
        ComPtr<IShellItem> item;
        // The folder is a convenience: if the shell cannot resolve it, the dialog opens at its own
        // default place instead of failing the save.
        if (SUCCEEDED(SHCreateItemFromParsingName(widen(folder).c_str(), nullptr, IID_PPV_ARGS(&item))))
          dialog->SetFolder(item.Get());
      }
      dialog->SetFileName(widen(name).c_str());
      return dialog_result(dialog.Get(), hwnd_);
    });
  }

 private:
  // Runs `fn` on the window's thread and waits for it; used by the worker for dialogs.
  template <class T>
  T on_window(std::function<T()> fn) {
    T result{};
    std::exception_ptr error;
    // An exception must not unwind through the window procedure, so it is stored here and rethrown
    // on the calling thread after the send.
    std::function<void()> job = [&] {
      try {
        result = fn();
      } catch (...) {
        error = std::current_exception();
      }
    };
    // SendMessageW blocks until `proc` has run the job, which keeps the locals it refers to alive.
    // If the window no longer exists, the job does not run and the caller gets the
    // value-initialised result: for the dialogs an empty list, the same as a cancel.
    SendMessageW(hwnd_, WM_QV_RUN, 0, reinterpret_cast<LPARAM>(&job));
    if (error) std::rethrow_exception(error);
    return result;
  }

  void start_webview() {
    // The runtime keeps its profile in the user's local application data.
    std::wstring data;
    PWSTR local = nullptr;
    // If the folder lookup fails, `data` stays empty and nullptr is passed below, which leaves the
    // choice of profile folder to the runtime.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) data = std::wstring(local) + L"\\Quorvane";
    CoTaskMemFree(local);
    HRESULT hr = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, data.empty() ? nullptr : data.c_str(), nullptr,
        Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* env) -> HRESULT {
              if (FAILED(result) || !env) return fail("Quorvane could not start the WebView2 runtime.");
              return env->CreateCoreWebView2Controller(
                  hwnd_, Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                             [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
                               if (FAILED(result) || !controller)
                                 return fail("Quorvane could not create its web view.");
                               // The controller is stored before `resize`, which does nothing
                               // without one. WM_SIZE messages that came earlier were therefore
                               // skipped, and this call gives the view its first bounds.
                               controller_ = controller;
                               controller_->get_CoreWebView2(&view_);
                               resize();
                               attach();
                               return S_OK;
                             })
                             .Get());
            })
            .Get());
    if (FAILED(hr)) fail("Quorvane could not start the WebView2 runtime.");
  }

  // The error box blocks until dismissed; then DestroyWindow triggers WM_DESTROY and so the quit
  // message. When called from the constructor, the quit message waits in the queue and `run`
  // leaves its loop once it is entered. S_OK tells the runtime's callbacks that the failure has
  // been dealt with.
  HRESULT fail(const char* message) {
    show_startup_error(message);
    DestroyWindow(hwnd_);
    return S_OK;
  }

  void attach() {
    // The script and both handlers are registered before NavigateToString, since the page needs
    // the bridge from its first script on.
    view_->AddScriptToExecuteOnDocumentCreated(kBridgeScript.c_str(), nullptr);
    EventRegistrationToken token;
    view_->add_WebMessageReceived(
        Callback<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
              PWSTR text = nullptr;
              if (SUCCEEDED(args->TryGetWebMessageAsString(&text))) {
                on_message(narrow(text));
                CoTaskMemFree(text);
              }
              return S_OK;
            })
            .Get(),
        &token);
    // The page is the whole interface: nothing may navigate it away.
    view_->add_NavigationStarting(
        Callback<ICoreWebView2NavigationStartingEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
              // The first navigation is the one NavigateToString starts below; it passes and sets
              // `loaded_`. Later ones are cancelled.
              if (loaded_) args->put_Cancel(TRUE);
              loaded_ = true;
              return S_OK;
            })
            .Get(),
        &token);
    view_->NavigateToString(widen(options_.html).c_str());
  }

  void on_message(const std::string& text) {
    // Parsing with exceptions off turns malformed text into a discarded value instead of throwing
    // inside a WebView2 callback. A message that yields no call is dropped without an answer.
    auto call = parse_page_call(json::parse(text, nullptr, false));
    if (!call) return;
    worker_.post([this, call = std::move(*call)] {
      auto* script = new std::wstring(widen(answer_page_call(api_, call)));
      // A successful post hands the string to `proc`. A failed one, as when the window is already
      // destroyed, leaves it with the worker, which frees it here.
      if (!PostMessageW(hwnd_, WM_QV_SCRIPT, 0, reinterpret_cast<LPARAM>(script))) delete script;
    });
  }

  void resize() {
    if (!controller_) return;
    RECT r;
    GetClientRect(hwnd_, &r);
    controller_->put_Bounds(r);
  }

  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // Messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, find no object yet and
    // get the default handling.
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_SIZE:
        self->resize();
        return 0;
      case WM_GETMINMAXINFO: {
        UINT dpi = GetDpiForWindow(hwnd);
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        // The minimum sizes are given for 96 DPI and scaled to the window's current DPI: a minimum
        // of 800 at 144 DPI becomes 1200 pixels.
        info->ptMinTrackSize.x = MulDiv(self->options_.min_width, dpi, 96);
        info->ptMinTrackSize.y = MulDiv(self->options_.min_height, dpi, 96);
        return 0;
      }
      case WM_QV_RUN:
        (*reinterpret_cast<std::function<void()>*>(lp))();
        return 0;
      case WM_QV_SCRIPT: {
        auto* script = reinterpret_cast<std::wstring*>(lp);
        if (self->view_) self->view_->ExecuteScript(script->c_str(), nullptr);
        delete script;
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  api::Api& api_;
  WindowOptions options_;
  HWND hwnd_ = nullptr;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  bool loaded_ = false;
  // Declared last so that it is destroyed first: its destructor joins the thread while the members
  // used by the jobs still exist.
  Worker worker_;
};

}  // namespace

bool init_toolkit() {
  // DPI awareness has to be set before the first window is created. The single-threaded apartment
  // is what the shell dialogs and WebView2 need on the window's thread; S_FALSE, for COM already
  // initialised that way, also counts as success.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

std::unique_ptr<Window> create_window(const WindowOptions& options, api::Api& api) {
  return std::make_unique<Win32Window>(options, api);
}

void show_startup_error(const std::string& message) {
  // The box has no owner, so it works before the window exists.
  MessageBoxW(nullptr, widen(message).c_str(), L"Quorvane", MB_OK | MB_ICONERROR);
}

}  // namespace qv::main_web

#endif
