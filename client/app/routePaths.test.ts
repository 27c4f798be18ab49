import { describe, expect, it } from "vitest";
import { ALL_ROUTES, documentForRoute, routeForDocumentPath } from "./routePaths";

describe("route documents", () => {
  it.each([
    ["/", "/index.html"],
    ["/login", "/login.html"],
    ["/manager/live", "/manager/live.html"],
    ["/game/play", "/game/play.html"],
  ])("%s is packed as %s", (route, doc) => {
    expect(documentForRoute(route)).toBe(doc);
  });

  it.each([
    ["/index.html", "/"],
    ["/dashboard.html", "/dashboard"],
    ["/manager/live.html", "/manager/live"],
    ["/manager/index.html", "/manager"],
    ["/404.html", "/404"],
    ["/dashboard", "/dashboard"],
    ["/", "/"],
  ])("document address %s is routed as %s", (path, route) => {
    expect(routeForDocumentPath(path)).toBe(route);
  });

  it("every route maps back from its own document", () => {
    for (const route of ALL_ROUTES) expect(routeForDocumentPath(documentForRoute(route))).toBe(route);
  });
});
