// Every address of the app, by group. The build writes one HTML document per entry (plus the
// not-found documents), and the router mounts one lazily loaded view per entry.

export const START_ROUTE = "/";

export const SIGN_IN_ROUTES = ["/login", "/forgot-password"] as const;

export const SIGNED_IN_ROUTES = [
  "/dashboard",
  "/checkin",
  "/pulse",
  "/history",
  "/wallet",
  "/account",
  "/notifications",
  "/zuzadozu",
  "/event",
  "/create-event",
  "/create-challenge",
  "/create-teamgift",
  "/teamgift",
  "/game",
  "/game/play",
  "/pronos/competition",
  "/manager",
  "/manager/live",
  "/manager/insights",
  "/manager/tendances",
  "/manager/actions",
  "/manager/rapports",
  "/manager/ai",
  "/manager/team-details",
] as const;

export const STANDALONE_ROUTES = ["/open", "/report"] as const;

/** Documents that render the built-in not-found page when asked for by name. */
export const NOT_FOUND_DOCUMENTS = ["/404.html", "/_not-found.html"] as const;

export const ALL_ROUTES: readonly string[] = [
  START_ROUTE,
  ...SIGN_IN_ROUTES,
  ...SIGNED_IN_ROUTES,
  ...STANDALONE_ROUTES,
];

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
