#pragma once
// The page side of the page-to-native bridge, shared by every port: one frozen global
// `__KELVARI_SHELL__` with `invoke(command, args) -> Promise`, defined at document start
// before any page script, only on pages of the app origin. Calls travel as JSON text
//   {"nonce": <this run's nonce>, "command": <name>, "args": <record>}
// over the script message handler named kChannel, which answers with the result or an
// error message (turned into an Error here).

#include <string>
#include <string_view>

namespace kelvari::platform {

inline constexpr const char* kBridgeGlobal = "__KELVARI_SHELL__";
inline constexpr const char* kBridgeChannel = "kelvari";

namespace detail {

inline constexpr std::string_view kBridgeScriptTemplate = R"JS((() => {
  if (location.protocol !== "kelvari:" || location.host !== "app") return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers["@CHANNEL@"];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const nonce = "@NONCE@";
  const asError = (reason) => (reason instanceof Error ? reason : new Error(String(reason)));
  const shell = Object.freeze({
    invoke(command, args) {
      let message;
      try {
        message = JSON.stringify({ nonce, command: String(command), args: args === undefined ? {} : args });
      } catch (e) {
        return Promise.reject(new Error("bridge arguments must be plain JSON data: " + e.message));
      }
      return post(message).then((value) => value, (reason) => { throw asError(reason); });
    },
  });
  Object.defineProperty(window, "@GLOBAL@", { value: shell, enumerable: false, configurable: false, writable: false });
  if (@BENCH@) {
    addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => {
      const origin = performance.timeOrigin;
      const navigation = performance.getEntriesByType("navigation")[0];
      const at = (name) => (navigation ? origin + navigation[name] : null);
      shell.invoke("bench_first_paint", {
        navigation_start: origin,
        response_end: at("responseEnd"),
        scripts_evaluated: at("domContentLoadedEventStart"),
        painted: origin + performance.now(),
      }).catch(() => {});
    })), { once: true });
  }
})();)JS";

inline void replace_all(std::string& text, std::string_view marker, std::string_view value) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

}  // namespace detail

// nonce must be hex (it is pasted into a string literal). In benchmark mode the script also
// reports the first painted frame after load with the command "bench_first_paint", with the
// page's own timings (epoch milliseconds; scripts_evaluated is DOMContentLoaded, which waits
// for the document's module scripts).
inline std::string bridge_script(std::string_view nonce, bool benchmark_mode) {
  std::string source(detail::kBridgeScriptTemplate);
  detail::replace_all(source, "@CHANNEL@", kBridgeChannel);
  detail::replace_all(source, "@NONCE@", nonce);
  detail::replace_all(source, "@GLOBAL@", kBridgeGlobal);
  detail::replace_all(source, "@BENCH@", benchmark_mode ? "true" : "false");
  return source;
}

}  // namespace kelvari::platform
