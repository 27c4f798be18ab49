import { useEffect, useMemo, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { ANDROID_APK_URL, DOWNLOAD_PAGE_URL, TESTFLIGHT_URL } from "../../core/config";
import { buttonClasses } from "../../ui/Button";
import { Spinner } from "../../ui/Spinner";
import { phoneKind } from "./device";
import { deepLink } from "./openLink";

type Screen = "opening" | "phone-fallback" | "desktop";
const FALLBACK_DELAY_MS = 1500;

/** "/open?path=…": the landing page of links in e-mails. */
export default function OpenPage() {
  const [params] = useSearchParams();
  const link = useMemo(() => deepLink(params.get("path"), window.location.hostname), [params]);
  const kind = phoneKind(navigator.userAgent);
  const onPhone = kind === "ios" || kind === "android";
  const [screen, setScreen] = useState<Screen>("opening");

  useEffect(() => {
    if (!onPhone) {
      setScreen("desktop");
      return;
    }
    window.location.href = link;
    const timer = window.setTimeout(() => setScreen("phone-fallback"), FALLBACK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [onPhone, link]);

  const card = (children: React.ReactNode) => (
    <div className="flex min-h-screen items-center justify-center bg-page p-6 text-ink">
      <div className="w-full max-w-sm rounded-2xl border border-line bg-surface p-8 text-center shadow-xl">{children}</div>
    </div>
  );

  if (screen === "opening") {
    return card(
      <>
        <Spinner size={32} className="mx-auto text-brand" />
        <p className="mt-4 font-semibold">Ouverture de Kelvari...</p>
        <p className="mt-1 text-sm text-muted">Redirection en cours.</p>
      </>,
    );
  }
  if (screen === "phone-fallback") {
    return card(
      <>
        <h1 className="text-2xl font-bold">Kelvari</h1>
        <p className="mt-3 text-sm text-muted">L'app ne semble pas installée sur votre appareil.</p>
        <div className="mt-6 flex flex-col gap-3">
          <a className={buttonClasses("primary", true)} href={kind === "ios" ? TESTFLIGHT_URL : ANDROID_APK_URL}>
            {kind === "ios" ? "Installer via TestFlight" : "Télécharger l'APK"}
          </a>
          <a className={buttonClasses("secondary", true)} href={link}>
            Ouvrir l'app
          </a>
        </div>
        <p className="mt-4 text-xs text-muted">Si l'app est déjà installée, cliquez sur « Ouvrir l'app ».</p>
      </>,
    );
  }
  return card(
    <>
      <h1 className="text-2xl font-bold">Ouvrir Kelvari</h1>
      <p className="mt-3 text-sm text-muted">Choisissez comment accéder à Kelvari sur votre ordinateur.</p>
      <div className="mt-6 flex flex-col gap-3">
        <Link className={buttonClasses("primary", true)} to="/dashboard">
          Continuer sur le web
        </Link>
        <a className={buttonClasses("secondary", true)} href={DOWNLOAD_PAGE_URL} target="_blank" rel="noopener noreferrer">
          Télécharger l'app desktop
        </a>
      </div>
    </>,
  );
}
