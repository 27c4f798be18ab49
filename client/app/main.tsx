import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createBrowserRouter } from "react-router";
import { RouterProvider } from "react-router/dom";
import { routes } from "./routes";
import { routeForDocumentPath } from "./routePaths";
import "./styles.css";

// A page opened by its document name ("/dashboard.html") behaves as its route ("/dashboard").
const { pathname, search, hash } = window.location;
const route = routeForDocumentPath(pathname);
if (route !== pathname) window.history.replaceState(window.history.state, "", route + search + hash);

const router = createBrowserRouter(routes);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);
