import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAuth } from "./AuthProvider";
import { activeServices, buildServiceTree } from "./serviceTree";
import type { Organisation, Service, ServiceNode } from "./types";

export const ORG_NOT_FOUND_MESSAGE = "Organization not found";

export interface OrgState {
  isLoading: boolean;
  org: Organisation | null;
  services: Service[];
  serviceTree: ServiceNode[];
  error: Error | null;
  getServiceById: (id: string) => Service | undefined;
}

interface OrgFields {
  isLoading: boolean;
  org: Organisation | null;
  services: Service[];
  error: Error | null;
}

const EMPTY: OrgFields = { isLoading: false, org: null, services: [], error: null };

const OrgContext = createContext<OrgState | null>(null);

export function OrgProvider({ children }: { children: ReactNode }) {
  const { isAuthenticated, orgId } = useAuth();
  const [fields, setFields] = useState<OrgFields>(EMPTY);

  useEffect(() => {
    if (!isAuthenticated || !orgId) {
      setFields(EMPTY);
      return;
    }
    setFields({ ...EMPTY, isLoading: true });
    // Both subscriptions are released before those of another organisation start, so a late
    // snapshot of the old organisation cannot land in the new state.
    let live = true;
    const stops: Array<() => void> = [];
    const orgFailed = (error: Error) => {
      if (!live) return;
      console.error("[OrgContext] Organization subscription error:", error);
      setFields((f) => ({ ...f, error, isLoading: false }));
    };
    import("./orgSubscriptions").then(({ subscribeToOrg, subscribeToServices }) => {
      if (!live) return;
      stops.push(
        subscribeToOrg(
          orgId,
          (org) => {
            if (!live) return;
            setFields((f) => ({ ...f, org, isLoading: false, error: org ? null : new Error(ORG_NOT_FOUND_MESSAGE) }));
          },
          orgFailed,
        ),
        subscribeToServices(
          orgId,
          (services) => live && setFields((f) => ({ ...f, services: activeServices(services) })),
          (error) => console.error("[OrgContext] Services subscription error:", error),
        ),
      );
    }, orgFailed);
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, [isAuthenticated, orgId]);

  const value = useMemo<OrgState>(() => {
    const byId = new Map(fields.services.map((s) => [s.id, s]));
    return {
      ...fields,
      serviceTree: buildServiceTree(fields.services),
      getServiceById: (id: string) => byId.get(id),
    };
  }, [fields]);

  return <OrgContext.Provider value={value}>{children}</OrgContext.Provider>;
}

export function useOrg(): OrgState {
  const value = useContext(OrgContext);
  if (!value) throw new Error("useOrg must be used within an OrgProvider");
  return value;
}

export function StaticOrgProvider({ value, children }: { value: OrgState; children: ReactNode }) {
  return <OrgContext.Provider value={value}>{children}</OrgContext.Provider>;
}
