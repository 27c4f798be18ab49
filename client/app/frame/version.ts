/**
 * Compares two versions piece by piece (major, minor, patch). Pieces that do not read as a
 * decimal integer count 0, missing pieces count 0. Returns >0 when a is greater.
 */
export function compareVersions(a: string, b: string): number {
  const pieces = (v: string) => {
    const parts = v.split(".");
    return [0, 1, 2].map((i) => {
      const n = Number.parseInt(parts[i] ?? "", 10);
      return Number.isNaN(n) ? 0 : n;
    });
  };
  const pa = pieces(a);
  const pb = pieces(b);
  for (let i = 0; i < 3; i++) if (pa[i] !== pb[i]) return pa[i] - pb[i];
  return 0;
}

export interface DesktopManifest {
  version: string;
  downloadUrl?: string;
}

export function parseDesktopManifest(doc: unknown): DesktopManifest | null {
  if (typeof doc !== "object" || doc === null) return null;
  const { version, downloadUrl } = doc as Record<string, unknown>;
  if (typeof version !== "string" || version.trim() === "") return null;
  return { version, downloadUrl: typeof downloadUrl === "string" && downloadUrl !== "" ? downloadUrl : undefined };
}

export type BannerVariant = { kind: "update"; current: string } | { kind: "promotion" };

/** Which banner to show for a manifest: inside the shell only a newer version shows. */
export function bannerVariant(manifestVersion: string, shellVersion: string | null): BannerVariant | null {
  if (shellVersion === null) return { kind: "promotion" };
  return compareVersions(manifestVersion, shellVersion) > 0 ? { kind: "update", current: shellVersion } : null;
}
