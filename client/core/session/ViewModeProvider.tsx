import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { onSnapshot } from "firebase/firestore";
import { COLLECTIONS, typedDoc } from "../firebase/paths";
import { useAuth } from "./AuthProvider";
import { useOrg } from "./OrgProvider";
import type { ManagerScope } from "./types";
import {
  allowedServiceIds as computeAllowed,
  canAccessManagerMode as computeCanAccess,
  defaultServiceId as computeDefault,
  hasManagerFlag,
  isValidScope,
  viewModeForPath,
  type ViewMode,
} from "./viewModeScope";

export interface ViewModeState {
  viewMode: ViewMode;
  canAccessManagerMode: boolean;
  allowedServiceIds: string[];
  showGlobalOption: boolean;
  defaultServiceId: string | null;
  isManagerScopeLoading: boolean;
  toggleViewMode: () => void;
}

const ViewModeContext = createContext<ViewModeState | null>(null);

export function ViewModeProvider({ children }: { children: ReactNode }) {
  const { user, orgId, uid } = useAuth();
  const { services } = useOrg();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const [viewMode, setViewMode] = useState<ViewMode>(() => viewModeForPath(pathname));
  const [scope, setScope] = useState<{ key: string; value: ManagerScope | null } | null>(null);

  useEffect(() => setViewMode(viewModeForPath(pathname)), [pathname]);

  const watchScope = user?.role === "manager" && orgId && uid ? `${orgId}/${uid}` : null;
  useEffect(() => {
    if (!watchScope || !orgId || !uid) return;
    let live = true;
    const stop = onSnapshot(
      typedDoc<ManagerScope>(COLLECTIONS.managerScopes(orgId), uid),
      (snapshot) => live && setScope({ key: watchScope, value: snapshot.exists() ? snapshot.data() : null }),
      (error) => {
        console.error("[managerScopes] Subscription error:", error);
        if (live) setScope({ key: watchScope, value: null });
      },
    );
    return () => {
      live = false;
      stop();
    };
  }, [watchScope, orgId, uid]);

  const currentScope = scope && scope.key === watchScope ? scope.value : null;
  const scopeLoaded = !watchScope || (scope !== null && scope.key === watchScope);

  const toggleViewMode = useCallback(() => {
    const next: ViewMode = viewMode === "manager" ? "user" : "manager";
    setViewMode(next);
    navigate(next === "manager" ? "/manager/live" : "/dashboard");
  }, [viewMode, navigate]);

  const value = useMemo<ViewModeState>(() => {
    const allowed = computeAllowed(user, services, isValidScope(currentScope) ? currentScope : null);
    return {
      viewMode,
      canAccessManagerMode: computeCanAccess(user),
      allowedServiceIds: allowed,
      showGlobalOption: user?.role === "admin",
      defaultServiceId: computeDefault(user, allowed),
      isManagerScopeLoading: hasManagerFlag(user) && !scopeLoaded,
      toggleViewMode,
    };
  }, [user, services, currentScope, scopeLoaded, viewMode, toggleViewMode]);

  return <ViewModeContext.Provider value={value}>{children}</ViewModeContext.Provider>;
}

export function useViewMode(): ViewModeState {
  const value = useContext(ViewModeContext);
  if (!value) throw new Error("useViewMode must be used within a ViewModeProvider");
  return value;
}

export function StaticViewModeProvider({ value, children }: { value: ViewModeState; children: ReactNode }) {
  return <ViewModeContext.Provider value={value}>{children}</ViewModeContext.Provider>;
}
