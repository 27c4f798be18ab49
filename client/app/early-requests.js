// Runs as soon as the document's head is read, before the scripts have arrived (inlined by
// the build after the entry script; FIRST_PAINT_FONTS is filled in then).
(function () {
  // The backend settings travel while the scripts do; connection.ts takes this answer.
  window.__kelvariDiscovery = fetch("/backend.json", { cache: "no-store" }).catch(function () {
    return null;
  });
  // In the desktop window the fonts come from memory, so the first paint can have them. Over
  // a network they would take bandwidth from the scripts; they come when the text needs them.
  if (!window.__KELVARI_SHELL__) return;
  FIRST_PAINT_FONTS.forEach(function (href) {
    var link = document.createElement("link");
    link.rel = "preload";
    link.as = "font";
    link.type = "font/woff2";
    link.crossOrigin = "anonymous";
    link.href = href;
    document.head.appendChild(link);
  });
})();
