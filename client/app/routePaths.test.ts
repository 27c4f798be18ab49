import { describe, expect, it } from "vitest";
import { ALL_ROUTES, ROUTES, documentForRoute, routeForDocumentPath } from "./routePaths";
import { viewLoader } from "./routeViews";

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

describe("route table", () => {
  it("names each address once", () => {
    expect(new Set(ALL_ROUTES).size).toBe(ALL_ROUTES.length);
  });

  it.each(ROUTES.map((entry) => [entry.path, entry] as const))("%s has a view or a redirect to a route, and a known frame", (_, entry) => {
    expect(["start", "signIn", "signedIn", "manager", "none"]).toContain(entry.frame);
    if (entry.frame === "start") {
      expect([entry.view, entry.redirect]).toEqual([undefined, undefined]);
    } else if (entry.redirect !== undefined) {
      expect(entry.view).toBeUndefined();
      expect(ALL_ROUTES).toContain(entry.redirect);
    } else {
      expect(() => viewLoader(entry.view ?? "")).not.toThrow();
    }
  });

  it("a name that is no view module is refused", () => {
    expect(() => viewLoader("wellbeing/checkin/NoSuchPage")).toThrow(/does not exist: wellbeing\/checkin\/NoSuchPage/);
  });
});
