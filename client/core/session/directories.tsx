// Colleague directories built from one read of the organisation's active users.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useAuth } from "./AuthProvider";
import { listOrgUsers } from "./users";
import type { UserProfile } from "./types";

export interface OrgUserEntry {
  displayName: string;
  photoURL: string | null;
  firstName?: string;
  lastName?: string;
  serviceIds: string[];
  primaryServiceId?: string;
  role: string;
  isManager?: boolean;
}

// One load per organisation for the whole page, shared by every hook that asks.
const loads = new Map<string, Promise<UserProfile[]>>();
function loadUsers(orgId: string): Promise<UserProfile[]> {
  let pending = loads.get(orgId);
  if (!pending) {
    pending = listOrgUsers(orgId);
    pending.catch(() => loads.delete(orgId));
    loads.set(orgId, pending);
  }
  return pending;
}

function useOrgUserList(orgId: string | null, tag: string): UserProfile[] {
  const [state, setState] = useState<{ orgId: string; users: UserProfile[] } | null>(null);
  useEffect(() => {
    if (!orgId) return;
    let live = true;
    loadUsers(orgId).then(
      (users) => live && setState({ orgId, users }),
      (error) => {
        console.error(`[${tag}] Failed to load users:`, error);
        if (live) setState({ orgId, users: [] });
      },
    );
    return () => {
      live = false;
    };
  }, [orgId, tag]);
  return state && state.orgId === orgId ? state.users : [];
}

export function userNamesMap(users: UserProfile[], me: { uid: string | null; user: UserProfile | null }): Record<string, string> {
  const names: Record<string, string> = {};
  for (const u of users) names[u.id] = u.displayName || u.pseudo || "";
  if (me.uid) names[me.uid] = me.user?.displayName || "";
  return names;
}

export function orgUsersMap(users: UserProfile[]): Record<string, OrgUserEntry> {
  const map: Record<string, OrgUserEntry> = {};
  for (const u of users) {
    map[u.id] = {
      displayName: u.displayName || u.pseudo || "",
      photoURL: u.photoURL ?? null,
      firstName: u.firstName,
      lastName: u.lastName,
      serviceIds: u.serviceIds ?? [],
      primaryServiceId: u.primaryServiceId,
      role: u.role,
      isManager: u.isManager,
    };
  }
  return map;
}

const UserNamesContext = createContext<Record<string, string> | null>(null);

export function UserNamesProvider({ children }: { children: ReactNode }) {
  const { orgId, uid, user } = useAuth();
  const users = useOrgUserList(orgId, "UserNames");
  const names = useMemo(() => userNamesMap(users, { uid, user }), [users, uid, user]);
  return <UserNamesContext.Provider value={names}>{children}</UserNamesContext.Provider>;
}

/** User id → name; empty outside a UserNamesProvider or before the load. */
export function useUserNames(): Record<string, string> {
  return useContext(UserNamesContext) ?? {};
}

export function useOrgUsers(): Record<string, OrgUserEntry> {
  const { orgId } = useAuth();
  const users = useOrgUserList(orgId, "useOrgUsers");
  return useMemo(() => orgUsersMap(users), [users]);
}
