// Runs before the page's own code and before first paint (inlined as the first script of
// every document). The desktop window must never zoom, and scrollbars are hidden there.
(function () {
  var zoomKeys = { "+": 1, "-": 1, "=": 1, "0": 1 };
  window.addEventListener("keydown", function (e) {
    if ((e.ctrlKey || e.metaKey) && zoomKeys[e.key]) e.preventDefault();
  }, true);
  // Non-passive so that preventDefault really cancels Ctrl-scroll and trackpad pinch.
  window.addEventListener("wheel", function (e) {
    if (e.ctrlKey || e.metaKey) e.preventDefault();
  }, { passive: false, capture: true });
  if (window.__KELVARI_SHELL__) document.documentElement.classList.add("shell-app");
})();
