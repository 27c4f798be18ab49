import { Navigate, type RouteObject } from "react-router";
import { RootFrame } from "./frame/RootFrame";
import { StartPage } from "./frame/StartPage";
import { SignInLayout } from "./frame/SignInLayout";
import { NotFoundPage } from "./frame/NotFoundPage";
import { ROUTES, type RouteEntry, type RouteFrame } from "./routePaths";
import { viewLoader } from "./routeViews";

/** One entry of the route table as the router mounts it. */
function toRoute(entry: RouteEntry): RouteObject {
  if (entry.frame === "start") return { path: entry.path, element: <StartPage /> };
  if (entry.redirect) return { path: entry.path, element: <Navigate to={entry.redirect} replace /> };
  if (!entry.view) throw new Error(`The route table gives ${entry.path} neither a view nor a redirect`);
  const load = viewLoader(entry.view);
  return { path: entry.path, lazy: async () => ({ Component: (await load()).default }) };
}

const routesIn = (frame: RouteFrame) => ROUTES.filter((entry) => entry.frame === frame).map(toRoute);

export const routes: RouteObject[] = [
  {
    element: <RootFrame />,
    children: [
      ...routesIn("start"),
      { element: <SignInLayout />, children: routesIn("signIn") },
      {
        // The signed-in frame (and the Firestore library it needs) loads with the first signed-in page.
        lazy: async () => ({ Component: (await import("./frame/SignedInFrame")).SignedInFrame }),
        children: [
          ...routesIn("signedIn"),
          {
            lazy: async () => ({ Component: (await import("./frame/ManagerFrame")).ManagerFrame }),
            children: routesIn("manager"),
          },
        ],
      },
      ...routesIn("none"),
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
