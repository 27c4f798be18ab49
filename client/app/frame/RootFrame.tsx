import { Outlet } from "react-router";
import { Toaster } from "sonner";
import { ThemeProvider, useTheme } from "../../core/theme/ThemeProvider";
import { AuthProvider } from "../../core/session/AuthProvider";
import { OrgProvider } from "../../core/session/OrgProvider";
import { MobileRedirect } from "./MobileRedirect";
import { DesktopUpdateBanner } from "./DesktopUpdateBanner";

function AppToaster() {
  const { theme } = useTheme();
  return (
    <Toaster
      position="top-right"
      theme={theme}
      richColors
      closeButton
      toastOptions={{ style: { borderRadius: 12, padding: 16, fontSize: 14 } }}
    />
  );
}

/** Wraps every page: mobile redirect → [theme → session → organisation → page + toasts, update banner]. */
export function RootFrame() {
  return (
    <MobileRedirect>
      <ThemeProvider>
        <AuthProvider>
          <OrgProvider>
            <Outlet />
            <AppToaster />
          </OrgProvider>
        </AuthProvider>
      </ThemeProvider>
      <DesktopUpdateBanner />
    </MobileRedirect>
  );
}
