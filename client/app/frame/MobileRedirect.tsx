import { useState, type ReactNode } from "react";
import { isShellPresent } from "../../core/shell/bridge";
import { ANDROID_APK_URL, TESTFLIGHT_URL } from "../../core/config";
import { phoneKind, type PhoneKind } from "./device";

const SKIP_KEY = "kelvari.skipMobileRedirect";

function skipped(): boolean {
  try {
    return window.sessionStorage.getItem(SKIP_KEY) === "1";
  } catch {
    return false;
  }
}

/** On a phone (website only) offers the mobile app before the desktop-sized pages. */
export function MobileRedirect({ children }: { children: ReactNode }) {
  // The check is synchronous (user agent and session storage), so nothing of the frame is
  // rendered on a phone before it is done.
  const [decision, setDecision] = useState<"frame" | Exclude<PhoneKind, null>>(() => {
    if (isShellPresent()) return "frame";
    const kind = phoneKind(navigator.userAgent);
    return skipped() || kind === null ? "frame" : kind;
  });

  if (decision === "frame") return <>{children}</>;

  const stay = () => {
    try {
      window.sessionStorage.setItem(SKIP_KEY, "1");
    } catch {
      // Staying still works for this page.
    }
    setDecision("frame");
  };
  const button = "block w-full rounded-xl bg-gradient-to-r from-brand to-indigo px-4 py-3 text-center font-semibold text-white";

  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-4 bg-night p-6 text-center text-white">
      <img src="/favicon.png" alt="" width={72} height={72} className="rounded-2xl" />
      <h1 className="text-2xl font-bold">Kelvari</h1>
      <p className="text-lg font-semibold">Installez l'app Kelvari sur votre mobile</p>
      <p className="max-w-sm text-sm text-white/70">
        Cet espace est optimisé pour ordinateur. Pour une expérience confortable sur téléphone, utilisez l'app mobile Kelvari.
      </p>
      <div className="flex w-full max-w-xs flex-col gap-3">
        {decision === "ios" && (
          <a className={button} href={TESTFLIGHT_URL}>
            Installer via TestFlight
          </a>
        )}
        {decision === "android" && (
          <a className={button} href={ANDROID_APK_URL}>
            Télécharger l’APK Android
          </a>
        )}
        {decision === "other" && (
          <>
            <a className={button} href={TESTFLIGHT_URL}>
              iPhone — TestFlight
            </a>
            <a className={button} href={ANDROID_APK_URL}>
              Android — APK
            </a>
          </>
        )}
      </div>
      <button type="button" onClick={stay} className="text-sm text-white/70 underline">
        Continuer sur le site quand même
      </button>
    </div>
  );
}
