// macOS window: Cocoa with WKWebView. The page posts {id, method, args} as JSON text to
// the "quorvane" message handler; one worker thread serves the calls in order and the
// result settles the page's promise on the main queue.
#ifdef __APPLE__

#include "main_web/bridge.h"
#include "main_web/window.h"
#include "main_web/worker.h"

#import <Cocoa/Cocoa.h>
#import <UniformTypeIdentifiers/UniformTypeIdentifiers.h>
#import <WebKit/WebKit.h>

#include <exception>
#include <functional>
#include <string>

namespace qv::main_web {
class MacWindow;
}

// Receives the page's messages, guards navigation and ends the loop when the window closes.
@interface QVBridge : NSObject <WKScriptMessageHandler, WKNavigationDelegate, NSWindowDelegate>
@property(nonatomic, assign) qv::main_web::MacWindow* owner;
@end

// Switches a panel's allowed types when the user picks another filter.
@interface QVFilterSwitch : NSObject
@property(nonatomic, weak) NSSavePanel* panel;
@property(nonatomic, strong) NSArray<NSArray<UTType*>*>* types;  // empty array = all files
- (void)changed:(NSPopUpButton*)sender;
@end

@implementation QVFilterSwitch
- (void)changed:(NSPopUpButton*)sender {
  NSArray<UTType*>* t = self.types[(NSUInteger)sender.indexOfSelectedItem];
  self.panel.allowedContentTypes = t.count ? t : @[];
}
@end

namespace qv::main_web {

namespace {

using json = api::json;

const std::string kBridgeScript = bridge_script("window.webkit.messageHandlers.quorvane.postMessage");

NSString* ns(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()] ?: @""; }

// The filter list as a pop-up under the panel; the first filter applies at first.
QVFilterSwitch* add_filters(NSSavePanel* panel, const std::vector<api::FileFilter>& filters) {
  QVFilterSwitch* sw = [QVFilterSwitch new];
  sw.panel = panel;
  NSMutableArray* all = [NSMutableArray array];
  NSPopUpButton* popup = [[NSPopUpButton alloc] initWithFrame:NSMakeRect(0, 0, 320, 26) pullsDown:NO];
  for (const auto& f : filters) {
    NSMutableArray<UTType*>* types = [NSMutableArray array];
    for (const auto& p : f.patterns) {
      if (p.rfind("*.", 0) != 0) continue;
      if (UTType* t = [UTType typeWithFilenameExtension:ns(p.substr(2))]) [types addObject:t];
    }
    [all addObject:types];
    [popup addItemWithTitle:ns(f.label)];
  }
  sw.types = all;
  popup.target = sw;
  popup.action = @selector(changed:);
  panel.accessoryView = popup;
  if (all.count) [sw changed:popup];
  return sw;
}

std::vector<std::string> chosen(NSModalResponse response, NSURL* url) {
  if (response != NSModalResponseOK || !url.fileURL) return {};
  return {std::string(url.path.fileSystemRepresentation)};
}

}  // namespace

class MacWindow : public Window {
 public:
  MacWindow(const WindowOptions& options, api::Api& api) : api_(api) {
    bridge_ = [QVBridge new];
    bridge_.owner = this;
    window_ = [[NSWindow alloc]
        initWithContentRect:NSMakeRect(0, 0, options.width, options.height)
                  styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                            NSWindowStyleMaskResizable
                    backing:NSBackingStoreBuffered
                      defer:NO];
    window_.title = ns(options.title);
    window_.contentMinSize = NSMakeSize(options.min_width, options.min_height);
    window_.releasedWhenClosed = NO;
    window_.delegate = bridge_;
    [window_ center];

    WKWebViewConfiguration* config = [WKWebViewConfiguration new];
    [config.userContentController addScriptMessageHandler:bridge_ name:@"quorvane"];
    [config.userContentController
        addUserScript:[[WKUserScript alloc] initWithSource:ns(kBridgeScript)
                                             injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                          forMainFrameOnly:YES]];
    view_ = [[WKWebView alloc] initWithFrame:NSZeroRect configuration:config];
    view_.navigationDelegate = bridge_;
    window_.contentView = view_;
    [view_ loadHTMLString:ns(options.html) baseURL:nil];
    [window_ makeKeyAndOrderFront:nil];
  }

  int run() override {
    [NSApp activateIgnoringOtherApps:YES];
    [NSApp run];
    // A conversion still running cannot be interrupted; the window is gone, so end here.
    if (worker_.busy()) _exit(0);
    worker_.stop();
    return 0;
  }

  std::vector<std::string> open_file(const std::vector<api::FileFilter>& filters) override {
    return on_main([&] {
      NSOpenPanel* panel = [NSOpenPanel openPanel];
      panel.canChooseDirectories = NO;
      panel.allowsMultipleSelection = NO;
      QVFilterSwitch* keep = add_filters(panel, filters);
      NSModalResponse r = [panel runModal];
      (void)keep;
      return chosen(r, panel.URL);
    });
  }

  std::vector<std::string> save_file(const std::string& folder, const std::string& name,
                                     const std::vector<api::FileFilter>& filters) override {
    return on_main([&] {
      NSSavePanel* panel = [NSSavePanel savePanel];
      QVFilterSwitch* keep = add_filters(panel, filters);
      if (!folder.empty()) panel.directoryURL = [NSURL fileURLWithPath:ns(folder) isDirectory:YES];
      panel.nameFieldStringValue = ns(name);
      NSModalResponse r = [panel runModal];
      (void)keep;
      return chosen(r, panel.URL);
    });
  }

  void on_message(const std::string& text) {
    auto call = parse_page_call(json::parse(text, nullptr, false));
    if (!call) return;
    worker_.post([this, call = std::move(*call)] {
      NSString* script = ns(answer_page_call(api_, call));
      WKWebView* view = view_;
      dispatch_async(dispatch_get_main_queue(), ^{
        [view evaluateJavaScript:script completionHandler:nil];
      });
    });
  }

 private:
  // Runs `fn` on the main queue and waits for it; used by the worker for dialogs.
  std::vector<std::string> on_main(const std::function<std::vector<std::string>()>& fn) {
    __block std::vector<std::string> result;
    __block std::exception_ptr error;
    const std::function<std::vector<std::string>()>* f = &fn;
    dispatch_sync(dispatch_get_main_queue(), ^{
      try {
        result = (*f)();
      } catch (...) {
        error = std::current_exception();
      }
    });
    if (error) std::rethrow_exception(error);
    return result;
  }

  api::Api& api_;
  QVBridge* bridge_;
  NSWindow* window_;
  WKWebView* view_;
  Worker worker_;
};

bool init_toolkit() {
  [NSApplication sharedApplication];
  [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
  return true;
}

std::unique_ptr<Window> create_window(const WindowOptions& options, api::Api& api) {
  return std::make_unique<MacWindow>(options, api);
}

void show_startup_error(const std::string& message) {
  NSAlert* alert = [NSAlert new];
  alert.alertStyle = NSAlertStyleCritical;
  alert.messageText = @"Quorvane";
  alert.informativeText = ns(message);
  [alert runModal];
}

}  // namespace qv::main_web

@implementation QVBridge
- (void)userContentController:(WKUserContentController*)controller didReceiveScriptMessage:(WKScriptMessage*)message {
  if (![message.body isKindOfClass:[NSString class]] || !self.owner) return;
  self.owner->on_message(std::string([(NSString*)message.body UTF8String]));
}

// The page is the whole interface: nothing may navigate it away.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  NSString* url = action.request.URL.absoluteString;
  decisionHandler(url.length == 0 || [url isEqualToString:@"about:blank"] ? WKNavigationActionPolicyAllow
                                                                          : WKNavigationActionPolicyCancel);
}

- (void)windowWillClose:(NSNotification*)notification {
  [NSApp stop:nil];
  // stop: takes effect after the next event; post one.
  [NSApp postEvent:[NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                      location:NSZeroPoint
                                 modifierFlags:0
                                     timestamp:0
                                  windowNumber:0
                                       context:nil
                                       subtype:0
                                         data1:0
                                         data2:0]
           atStart:YES];
}
@end

#endif
