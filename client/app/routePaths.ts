// Every address of the app, from the one route table (routeTable.json): the router mounts one view
// per entry, the build writes one HTML document per entry (plus the not-found documents), and the
// build-output test checks those documents. The table is JSON so that the Node test reads it too.
import table from "./routeTable.json" with { type: "json" };

/**
 * Which frame holds a route's view: "start" is the start screen (drawn at once, it sends the
 * visitor on), "signIn" the sign-in layout, "signedIn" the signed-in frame (guard, sidebar, top
 * bar), "manager" the manager frame inside it (every page under /manager), "none" a page of its own.
 */
export type RouteFrame = "start" | "signIn" | "signedIn" | "manager" | "none";

export interface RouteEntry {
  path: string;
  frame: RouteFrame;
  /** The view module, from the client folder without its extension ("wellbeing/checkin/CheckinPage"). */
  view?: string;
  /** An address that only forwards to another. */
  redirect?: string;
}

export const ROUTES = table.routes as readonly RouteEntry[];

/** Documents that render the built-in not-found page when asked for by name. */
export const NOT_FOUND_DOCUMENTS: readonly string[] = table.notFoundDocuments;

export const ALL_ROUTES: readonly string[] = ROUTES.map((route) => route.path);

/** "/" → "/index.html", "/manager/live" → "/manager/live.html". */
export function documentForRoute(route: string): string {
  return route === "/" ? "/index.html" : `${route}.html`;
}

/**
 * The address the router should see for a document address: a page opened by its file name
 * ("/dashboard.html", "/index.html") behaves as its route.
 */
export function routeForDocumentPath(pathname: string): string {
  if (!pathname.endsWith(".html")) return pathname;
  const stem = pathname.slice(0, -".html".length);
  if (stem === "/index" || stem === "") return "/";
  if (stem.endsWith("/index")) return stem.slice(0, -"/index".length) || "/";
  return stem;
}
