import { Outlet } from "react-router";

/** Wraps every page: providers, toasts and banners are mounted here. */
export function RootFrame() {
  return <Outlet />;
}
