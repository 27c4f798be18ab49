import { Outlet } from "react-router";

export function SignedInFrame() {
  return <Outlet />;
}
