import { useEffect } from "react";
import { useNavigate } from "react-router";
import { useAuth } from "../../core/session/AuthProvider";
import { FullScreenSpinner } from "../../ui/Spinner";

/** "/": sends a signed-in account to the dashboard and anyone else to the sign-in page. */
export function StartPage() {
  const { isLoading, isAuthenticated } = useAuth();
  const navigate = useNavigate();
  useEffect(() => {
    if (!isLoading) navigate(isAuthenticated ? "/dashboard" : "/login", { replace: true });
  }, [isLoading, isAuthenticated, navigate]);
  return <FullScreenSpinner />;
}
