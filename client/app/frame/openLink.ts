/** The app path carried by /open?path=…: no scheme, no leading slashes; "notifications" by default. */
export function deepLinkPath(path: string | null): string {
  const value = path || "notifications";
  return value.replace(/^[A-Za-z]+:\/\//, "").replace(/^\/+/, "");
}

export function deepLink(path: string | null, hostname: string): string {
  const scheme = hostname.includes("staging") ? "kelvari-staging" : "kelvari";
  return `${scheme}://${deepLinkPath(path)}`;
}
