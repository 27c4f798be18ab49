import { useEffect, useState } from "react";
import { Download, X } from "lucide-react";
import { getAppVersion, isShellPresent, openExternal } from "../../core/shell/bridge";
import { DESKTOP_VERSION_MANIFEST_URL, DOWNLOAD_PAGE_URL } from "../../core/config";
import { bannerVariant, parseDesktopManifest, type BannerVariant, type DesktopManifest } from "./version";

const dismissKey = (version: string) => `desktop-banner-dismissed:${version}`;

async function decide(): Promise<{ manifest: DesktopManifest; variant: BannerVariant } | null> {
  const response = await fetch(DESKTOP_VERSION_MANIFEST_URL, { cache: "no-store" });
  if (!response.ok) return null;
  const manifest = parseDesktopManifest(await response.json());
  if (!manifest) return null;
  // Unreadable storage makes this throw, and then no banner shows.
  if (window.localStorage.getItem(dismissKey(manifest.version)) !== null) return null;
  const shellVersion = isShellPresent() ? await getAppVersion() : null;
  const variant = bannerVariant(manifest.version, shellVersion);
  return variant ? { manifest, variant } : null;
}

/** Invites to update the desktop app, or (on the website) to install it. Once per page load. */
export function DesktopUpdateBanner() {
  const [shown, setShown] = useState<{ manifest: DesktopManifest; variant: BannerVariant } | null>(null);

  useEffect(() => {
    let live = true;
    decide().then(
      (result) => live && setShown(result),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  if (!shown) return null;
  const { manifest, variant } = shown;

  const dismiss = () => {
    setShown(null);
    try {
      window.localStorage.setItem(dismissKey(manifest.version), manifest.version);
    } catch {
      // Then the banner comes back next time; nothing else to do.
    }
  };
  const download = () => {
    openExternal(manifest.downloadUrl ?? DOWNLOAD_PAGE_URL).catch(() => undefined);
    dismiss();
  };

  const update = variant.kind === "update";
  return (
    <div
      role="status"
      className="fixed left-1/2 top-4 z-[200] w-[calc(100%-2rem)] max-w-[28rem] -translate-x-1/2 rounded-2xl border border-line bg-surface p-4 text-ink shadow-2xl"
    >
      <button type="button" onClick={dismiss} aria-label="Fermer" className="absolute right-3 top-3 rounded-lg p-1 text-muted hover:bg-surface-2">
        <X size={16} aria-hidden />
      </button>
      <div className="flex gap-3 pr-6">
        <div className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-brand to-indigo text-white">
          <Download size={20} aria-hidden />
        </div>
        <div className="min-w-0">
          <div className="flex flex-wrap items-center gap-2">
            <p className="font-bold">{update ? "Nouvelle version disponible" : "Application desktop disponible"}</p>
            <span className="rounded-full bg-brand/15 px-2 py-0.5 text-xs font-semibold text-brand">v{manifest.version}</span>
          </div>
          <p className="mt-1 text-sm text-muted">
            {update
              ? `Tu utilises v${variant.current}. Mets à jour pour profiter des dernières fonctionnalités.`
              : `Profite de Kelvari en plein écran sur Mac et Windows (v${manifest.version}).`}
          </p>
          <div className="mt-3 flex gap-2">
            <button type="button" onClick={download} className="rounded-lg bg-brand px-3 py-1.5 text-sm font-semibold text-white hover:brightness-110">
              {update ? "Télécharger" : "Découvrir"}
            </button>
            <button type="button" onClick={dismiss} className="rounded-lg px-3 py-1.5 text-sm font-semibold text-muted hover:bg-surface-2">
              Plus tard
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
