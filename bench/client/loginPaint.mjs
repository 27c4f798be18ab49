// Shared by the client benchmarks: when the sign-in form is painted, and median figures.

export const sorted = (xs) => [...xs].sort((a, b) => a - b);
export const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/**
 * Opens /login and resolves once its form is painted (Element Timing of the submit button,
 * "login-form"): the paint time from navigation start, and the navigation and resource
 * timing entries of what was fetched before it.
 */
export async function loadLoginForm(page, url) {
  await page.goto(`${url}/login`, { waitUntil: "commit" });
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        new PerformanceObserver((list) => {
          const entry = list.getEntries().find((e) => e.identifier === "login-form");
          if (!entry) return;
          const paint = entry.renderTime || entry.loadTime;
          const simple = (r) => ({ path: new URL(r.name).pathname, transferSize: r.transferSize });
          const resources = performance.getEntriesByType("resource").filter((r) => r.startTime <= paint).map(simple);
          const navigation = performance.getEntriesByType("navigation").map(simple)[0] ?? null;
          resolve({ paint, resources, navigation });
        }).observe({ type: "element", buffered: true });
      }),
  );
}
