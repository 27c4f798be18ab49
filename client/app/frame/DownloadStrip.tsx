import { useState } from "react";
import { Download, X } from "lucide-react";
import { isShellPresent } from "../../core/shell/bridge";
import { DOWNLOAD_PAGE_URL } from "../../core/config";
import { isMobileBrowser } from "./device";

const KEY = "kelvari.dismissDesktopAppBanner";

function dismissedBefore(): boolean {
  try {
    return window.localStorage.getItem(KEY) === "1";
  } catch {
    return false;
  }
}

/** Website only: invites desktop browsers to the desktop app, until dismissed for good. */
export function DownloadStrip() {
  const [visible, setVisible] = useState(() => !isShellPresent() && !isMobileBrowser(navigator.userAgent) && !dismissedBefore());
  if (!visible) return null;
  const dismiss = () => {
    setVisible(false);
    try {
      window.localStorage.setItem(KEY, "1");
    } catch {
      // Not remembered; hidden for this page.
    }
  };
  return (
    <div className="flex items-center gap-3 border-b border-line bg-brand/10 px-6 py-2 text-sm text-ink">
      <Download size={16} className="shrink-0 text-brand" aria-hidden />
      <p className="flex-1">Profitez d'une expérience plus fluide avec l'app Kelvari pour Mac et Windows.</p>
      <a
        href={DOWNLOAD_PAGE_URL}
        target="_blank"
        rel="noopener noreferrer"
        className="font-semibold text-brand hover:underline"
      >
        Télécharger l'app
      </a>
      <button type="button" onClick={dismiss} aria-label="Rester sur le web et ne plus afficher" title="Rester sur le web et ne plus afficher" className="rounded p-1 text-muted hover:bg-surface-2">
        <X size={14} aria-hidden />
      </button>
    </div>
  );
}
