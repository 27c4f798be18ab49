#pragma once
// Moving the running page to an in-app address without loading a document, for app links
// that arrive while the window is open: the page's router follows the history, so the
// signed-in session, live data and whatever the page holds stay as they are.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kelvari::platform {

// target is an accepted in-app address (shell::app_link_target): "/path?query#fragment".
inline std::string in_page_navigation_script(std::string_view target) {
  const std::string literal =
      nlohmann::json(std::string(target)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "(() => { const target = " + literal +
         ";"
         " if (location.pathname + location.search + location.hash === target) return;"
         " history.pushState(null, '', target);"
         " dispatchEvent(new PopStateEvent('popstate', { state: null })); })();";
}

}  // namespace kelvari::platform
