import { Outlet } from "react-router";

export function SignInLayout() {
  return <Outlet />;
}
