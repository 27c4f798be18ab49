import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useViewMode } from "../../core/session/ViewModeProvider";

export interface ManagerScopeState {
  /** A service id, or null for the whole organisation ("Global"). */
  scope: string | null;
  setScope: (scope: string | null) => void;
}

const ManagerScopeContext = createContext<ManagerScopeState | null>(null);

/** The selected scope: starts at the default service and follows it when it changes. */
export function ManagerScopeProvider({ children }: { children: ReactNode }) {
  const { defaultServiceId } = useViewMode();
  const [scope, setScope] = useState<string | null>(defaultServiceId);
  useEffect(() => setScope(defaultServiceId), [defaultServiceId]);
  const value = useMemo(() => ({ scope, setScope }), [scope]);
  return <ManagerScopeContext.Provider value={value}>{children}</ManagerScopeContext.Provider>;
}

export function useManagerScope(): ManagerScopeState {
  const value = useContext(ManagerScopeContext);
  if (!value) throw new Error("useManagerScope must be used within ManagerScopeProvider");
  return value;
}
