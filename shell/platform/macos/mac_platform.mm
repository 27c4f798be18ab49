#include "mac_platform.h"
#include "platform_settings.h"

#include "bridge_script.h"
#include "page_commands.h"
#include "start_timeline.h"

#include "kelvari/shell/asset_resolver.h"
#include "kelvari/shell/log_sink.h"

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <nlohmann/json.hpp>

#include <spawn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

extern char** environ;

using kelvari::macos::MacPlatform;

@interface KelvariSchemeHandler : NSObject <WKURLSchemeHandler>
@property(nonatomic, assign) MacPlatform::State* state;
@end

@interface KelvariBridge : NSObject <WKScriptMessageHandlerWithReply>
@property(nonatomic, assign) MacPlatform::State* state;
@end

@interface KelvariAppDelegate : NSObject <NSApplicationDelegate, NSWindowDelegate, WKNavigationDelegate, WKUIDelegate>
@property(nonatomic, assign) MacPlatform::State* state;
@end

namespace kelvari::macos {

struct MacPlatform::State {
  platform::AppServices services;
  shell::ExternalLinkPredicate is_external;
  shell::CommandHandler handler;
  bool hide_on_close = false;
  std::optional<shell::AppDescription> description;
  std::filesystem::path data_dir;
  bool benchmark_mode = false;
  bool services_started = false;
  std::string nonce;
  std::string opener;  // KELVARI_OPENER; empty: NSWorkspace
  shell::StderrLogSink log;
  MacPlatform* platform = nullptr;

  KelvariAppDelegate* delegate = nil;
  KelvariSchemeHandler* scheme = nil;
  KelvariBridge* bridge = nil;
  NSWindow* window = nil;
  WKWebView* view = nil;
};

namespace {

std::filesystem::path data_folder() {
  if (const char* dir = std::getenv("KELVARI_DATA_DIR"); dir != nullptr && *dir != '\0') return dir;
  NSArray<NSURL*>* support = [[NSFileManager defaultManager] URLsForDirectory:NSApplicationSupportDirectory
                                                                     inDomains:NSUserDomainMask];
  return std::filesystem::path(support.firstObject.fileSystemRepresentation) / "Kelvari";
}

NSString* ns(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()] ?: @""; }

// Started directly (no shell), the address as its only argument.
std::string spawn_opener(const std::string& command, const std::string& url) {
  char* argv[] = {const_cast<char*>(command.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ);
  return error == 0 ? std::string() : "the opener could not be started: " + std::string(std::strerror(error));
}

void open_address(MacPlatform::State& state, const std::string& url, const std::function<void(const std::string&)>& done) {
  if (!state.opener.empty()) {
    done(spawn_opener(state.opener, url));
    return;
  }
  NSURL* address = [NSURL URLWithString:ns(url)];
  const bool opened = address != nil && [[NSWorkspace sharedWorkspace] openURL:address];
  done(opened ? std::string() : "the system could not open the address");
}

bool is_app_origin(WKSecurityOrigin* origin) {
  return [origin.protocol isEqualToString:@"kelvari"] && [origin.host isEqualToString:@"app"];
}

void route(MacPlatform::State& state, const std::string& command, const std::string& args, const platform::PageReply& reply) {
  platform::PageCommandContext context;
  context.description = &*state.description;
  context.is_external = state.is_external;
  context.handler = state.handler;
  context.badge = state.platform;
  context.benchmark_mode = state.benchmark_mode;
  MacPlatform::State* s = &state;
  context.open = [s](const std::string& url, std::function<void(const std::string&)> done) { open_address(*s, url, done); };
  context.first_paint = [](const std::string& page_timings_json) {
    platform::print_first_paint(page_timings_json);
    [NSApp terminate:nil];
  };
  platform::route_page_command(context, command, args, reply);
}

// A new-window request, or a link clicked with Control or Shift, to an address the policy
// allows goes to the system; Command and Option keep their meaning.
bool hand_to_system(MacPlatform::State& state, WKNavigationAction* action, bool new_window) {
  NSString* url = action.request.URL.absoluteString;
  if (url == nil) return false;
  const NSEventModifierFlags flags = action.modifierFlags;
  if ((flags & (NSEventModifierFlagCommand | NSEventModifierFlagOption)) != 0) return false;
  const bool elsewhere = new_window || (action.navigationType == WKNavigationTypeLinkActivated &&
                                        (flags & (NSEventModifierFlagControl | NSEventModifierFlagShift)) != 0);
  const std::string address = url.UTF8String;
  if (!elsewhere || !state.is_external || !state.is_external(address)) return false;
  open_address(state, address, [address](const std::string& error) {
    if (!error.empty()) std::fprintf(stderr, "kelvari: cannot open %s: %s\n", address.c_str(), error.c_str());
  });
  return true;
}

NSMenu* standard_menu(NSString* product) {
  NSMenu* bar = [[NSMenu alloc] init];
  NSMenuItem* app_item = [[NSMenuItem alloc] init];
  NSMenu* app_menu = [[NSMenu alloc] init];
  [app_menu addItemWithTitle:[@"Hide " stringByAppendingString:product] action:@selector(hide:) keyEquivalent:@"h"];
  [app_menu addItem:[NSMenuItem separatorItem]];
  [app_menu addItemWithTitle:[@"Quit " stringByAppendingString:product] action:@selector(terminate:) keyEquivalent:@"q"];
  app_item.submenu = app_menu;
  [bar addItem:app_item];
  // Without an Edit menu the web view gets no copy, paste or undo keys.
  NSMenuItem* edit_item = [[NSMenuItem alloc] init];
  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"Edit"];
  [edit addItemWithTitle:@"Undo" action:@selector(undo:) keyEquivalent:@"z"];
  [edit addItemWithTitle:@"Redo" action:@selector(redo:) keyEquivalent:@"Z"];
  [edit addItem:[NSMenuItem separatorItem]];
  [edit addItemWithTitle:@"Cut" action:@selector(cut:) keyEquivalent:@"x"];
  [edit addItemWithTitle:@"Copy" action:@selector(copy:) keyEquivalent:@"c"];
  [edit addItemWithTitle:@"Paste" action:@selector(paste:) keyEquivalent:@"v"];
  [edit addItemWithTitle:@"Select All" action:@selector(selectAll:) keyEquivalent:@"a"];
  edit_item.submenu = edit;
  [bar addItem:edit_item];
  NSMenuItem* window_item = [[NSMenuItem alloc] init];
  NSMenu* window_menu = [[NSMenu alloc] initWithTitle:@"Window"];
  [window_menu addItemWithTitle:@"Minimize" action:@selector(performMiniaturize:) keyEquivalent:@"m"];
  [window_menu addItemWithTitle:@"Close" action:@selector(performClose:) keyEquivalent:@"w"];
  window_item.submenu = window_menu;
  [bar addItem:window_item];
  return bar;
}

void create_window(MacPlatform::State& state) {
  const auto& look = state.description->window;
  WKWebViewConfiguration* config = [[WKWebViewConfiguration alloc] init];
  config.websiteDataStore = [WKWebsiteDataStore defaultDataStore];  // persistent, never private
  [config setURLSchemeHandler:state.scheme forURLScheme:@"kelvari"];
  WKUserContentController* content = config.userContentController;
  [content addUserScript:[[WKUserScript alloc] initWithSource:ns(platform::bridge_script(state.nonce, state.benchmark_mode))
                                                injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                             forMainFrameOnly:YES]];
  [content addScriptMessageHandlerWithReply:state.bridge contentWorld:[WKContentWorld pageWorld] name:@(platform::kBridgeChannel)];

  const NSRect frame = NSMakeRect(0, 0, look.inner_size.width, look.inner_size.height);
  state.view = [[WKWebView alloc] initWithFrame:frame configuration:config];
  state.view.allowsMagnification = NO;
  state.view.allowsLinkPreview = look.link_preview;
  state.view.navigationDelegate = state.delegate;
  state.view.UIDelegate = state.delegate;

  const NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable |
                                  NSWindowStyleMaskResizable;
  state.window = [[NSWindow alloc] initWithContentRect:frame styleMask:style backing:NSBackingStoreBuffered defer:NO];
  state.window.releasedWhenClosed = NO;
  state.window.title = ns(std::string(look.title));
  state.window.contentMinSize = NSMakeSize(look.min_inner_size.width, look.min_inner_size.height);
  state.window.contentView = state.view;
  state.window.delegate = state.delegate;
  [state.window center];
  [state.view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@"kelvari://app/index.html"]]];
  [state.window makeKeyAndOrderFront:nil];
  [NSApp activateIgnoringOtherApps:YES];
}

}  // namespace

MacPlatform::MacPlatform(platform::AppServices services) : state_(std::make_unique<State>()) {
  state_->services = std::move(services);
  state_->platform = this;
}

MacPlatform::~MacPlatform() = default;

void MacPlatform::register_link_opener(shell::ExternalLinkPredicate is_external) { state_->is_external = std::move(is_external); }

void MacPlatform::install_command_handler(shell::CommandHandler handler) { state_->handler = std::move(handler); }

void MacPlatform::install_close_handler() { state_->hide_on_close = true; }

std::optional<std::string> MacPlatform::build(const shell::AppDescription& description) {
  State& s = *state_;
  s.description.emplace(description);
  s.data_dir = data_folder();
  std::error_code error;
  std::filesystem::create_directories(s.data_dir, error);
  if (error) return "cannot create the data folder " + s.data_dir.string() + ": " + error.message();
  s.benchmark_mode = platform::env_flag("KELVARI_BENCH_FIRST_PAINT");
  s.nonce = platform::random_bridge_nonce();
  if (const char* opener = std::getenv("KELVARI_OPENER"); opener != nullptr) s.opener = opener;

  [NSApplication sharedApplication];
  [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
  s.delegate = [[KelvariAppDelegate alloc] init];
  s.delegate.state = &s;
  s.scheme = [[KelvariSchemeHandler alloc] init];
  s.scheme.state = &s;
  s.bridge = [[KelvariBridge alloc] init];
  s.bridge.state = &s;
  NSApp.delegate = s.delegate;
  NSApp.mainMenu = standard_menu(ns(std::string(description.identity.product_name)));
  return std::nullopt;
}

int MacPlatform::run_event_loop() {
  [NSApp run];
  return 0;
}

void MacPlatform::set_badge(std::uint32_t count) {
  if (![NSThread isMainThread]) return;
  NSDockTile* tile = [NSApp dockTile];
  tile.badgeLabel = count == 0 ? nil : [NSString stringWithFormat:@"%u", count];
}

}  // namespace kelvari::macos

@implementation KelvariAppDelegate

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  MacPlatform::State& s = *self.state;
  if (s.services.start) {
    if (auto error = s.services.start(s.data_dir)) {
      std::fprintf(stderr, "kelvari: %s\n", error->c_str());
    } else {
      s.services_started = true;
    }
  }
  kelvari::macos::create_window(s);
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  MacPlatform::State& s = *self.state;
  if (s.services_started && s.services.stop) s.services.stop();
  s.services_started = false;
}

- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  return NO;
}

// A Dock click with no visible window brings `main` back as it was (no reload).
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)visible {
  MacPlatform::State& s = *self.state;
  if (!visible && s.window != nil) {
    [s.window makeKeyAndOrderFront:nil];
    [s.window makeFirstResponder:s.view];
  }
  return YES;
}

- (BOOL)windowShouldClose:(NSWindow*)window {
  if (!self.state->hide_on_close) return YES;
  [window orderOut:nil];
  return NO;
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  const bool new_window = action.targetFrame == nil;
  if (kelvari::macos::hand_to_system(*self.state, action, new_window) || new_window) {
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}

- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  kelvari::macos::hand_to_system(*self.state, action, true);
  return nil;  // never a second window
}

@end

@implementation KelvariSchemeHandler

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  MacPlatform::State& s = *self.state;
  NSURL* url = task.request.URL;
  auto fail = [&](const std::string& why) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorFileDoesNotExist
                                           userInfo:@{NSLocalizedDescriptionKey : kelvari::macos::ns(why)}]];
  };
  if (![url.host isEqualToString:@"app"]) {
    fail("only kelvari://app/ addresses are served");
    return;
  }
  const std::string path(kelvari::shell::request_path_of_url(url.absoluteString.UTF8String ?: ""));
  std::vector<std::uint8_t> body;
  std::string type;
  std::optional<kelvari::platform::OriginAnswer> own;
  if (s.services.answer_path) own = s.services.answer_path(kelvari::shell::percent_decode_lossy(path));
  if (own) {
    body = std::move(own->body);
    type = std::move(own->content_type);
  } else {
    auto resolved = kelvari::shell::resolve_asset(s.description->assets, path, s.log);
    if (!resolved.ok()) {
      fail(resolved.error());
      return;
    }
    body = std::move(resolved->bytes);
    type = std::string(resolved->content_type);
  }
  NSHTTPURLResponse* response =
      [[NSHTTPURLResponse alloc] initWithURL:url
                                  statusCode:200
                                 HTTPVersion:@"HTTP/1.1"
                                headerFields:@{@"Content-Type" : kelvari::macos::ns(type), @"Cache-Control" : @"no-cache"}];
  [task didReceiveResponse:response];
  [task didReceiveData:[NSData dataWithBytes:body.data() length:body.size()]];
  [task didFinish];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
  // Answers are produced synchronously in start; nothing to cancel.
}

@end

@implementation KelvariBridge

- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id _Nullable, NSString* _Nullable))replyHandler {
  MacPlatform::State& s = *self.state;
  // The block must run exactly once, also when a command answers later (open_url).
  auto once = std::make_shared<bool>(false);
  void (^handler)(id, NSString*) = [replyHandler copy];
  kelvari::platform::PageReply reply{
      [once, handler](const std::string& json) {
        if (*once) return;
        *once = true;
        NSData* data = [NSData dataWithBytes:json.data() length:json.size()];
        id value = [NSJSONSerialization JSONObjectWithData:data options:NSJSONReadingFragmentsAllowed error:nil];
        handler(value ?: [NSNull null], nil);
      },
      [once, handler](const std::string& error) {
        if (*once) return;
        *once = true;
        handler(nil, kelvari::macos::ns(error));
      }};
  if (!message.frameInfo.isMainFrame || !kelvari::macos::is_app_origin(message.frameInfo.securityOrigin)) {
    reply.reject("native commands are only open to the app's own top-level page");
    return;
  }
  if (![message.body isKindOfClass:[NSString class]]) {
    reply.reject("malformed bridge message: expected the JSON text sent by __KELVARI_SHELL__.invoke");
    return;
  }
  const auto parsed = nlohmann::json::parse(static_cast<NSString*>(message.body).UTF8String ?: "", nullptr, false);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    reply.reject("malformed bridge message: expected {command, args}");
    return;
  }
  if (!parsed.contains("nonce") || parsed["nonce"] != s.nonce) {
    reply.reject("native commands are only open to the app's own top-level page");
    return;
  }
  const auto args = parsed.value("args", nlohmann::json::object());
  if (!args.is_object()) {
    reply.reject("malformed bridge message: the arguments of a command must be a record");
    return;
  }
  kelvari::macos::route(s, parsed["command"].get<std::string>(), args.dump(), reply);
}

@end
