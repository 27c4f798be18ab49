import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter, matchRoutes } from "react-router";
import { RouterProvider } from "react-router/dom";
import { initBackend } from "../core/firebase/connection";
import { applyTheme, readStoredTheme } from "../core/theme/ThemeProvider";
import { routes } from "./routes";
import { routeForDocumentPath } from "./routePaths";
import "./styles.css";

// A page opened by its document name ("/dashboard.html") behaves as its route ("/dashboard").
const { pathname, search, hash } = window.location;
const route = routeForDocumentPath(pathname);
if (route !== pathname) window.history.replaceState(window.history.state, "", route + search + hash);

// The stored theme before anything is drawn (the document starts dark).
applyTheme(readStoredTheme());

const root = createRoot(document.getElementById("root")!);

// Fetch the first page's code while the backend settings load, instead of after.
for (const match of matchRoutes(routes, route) ?? []) {
  const lazy = match.route.lazy;
  if (typeof lazy === "function") lazy().catch(() => undefined);
}

initBackend().then(
  () => {
    const router = createBrowserRouter(routes);
    root.render(
      <StrictMode>
        <RouterProvider router={router} />
      </StrictMode>,
    );
  },
  (error: unknown) => {
    console.error("[main] Backend connection failed:", error);
    root.render(
      <div className="flex min-h-screen flex-col items-center justify-center gap-2 p-6 text-center">
        <h1 className="text-xl font-bold">Connexion au serveur impossible</h1>
        <p className="text-sm text-muted">Vérifiez votre installation puis relancez Kelvari.</p>
      </div>,
    );
  },
);
