import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { onAuthStateChanged, signOut as firebaseSignOut, type User } from "firebase/auth";
import { auth } from "../firebase/connection";
import type { UserProfile } from "./types";

export const NO_ORG_MESSAGE = "Vous n'êtes pas encore assigné à une organisation. Contactez votre administrateur.";
export const USER_NOT_FOUND_MESSAGE = "User not found in organization";

export interface SessionState {
  isLoading: boolean;
  isAuthenticated: boolean;
  uid: string | null;
  user: UserProfile | null;
  orgId: string | null;
  error: Error | null;
  noOrgClaim: boolean;
  signOut: () => Promise<void>;
}

type SessionFields = Omit<SessionState, "signOut">;

const LOADING: SessionFields = {
  isLoading: true,
  isAuthenticated: false,
  uid: null,
  user: null,
  orgId: null,
  error: null,
  noOrgClaim: false,
};

const SIGNED_OUT: SessionFields = { ...LOADING, isLoading: false };

const AuthContext = createContext<SessionState | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [fields, setFields] = useState<SessionFields>(LOADING);
  // Each auth change gets a number; a token read that finishes after a newer change is dropped.
  const generation = useRef(0);

  useEffect(() => {
    return onAuthStateChanged(auth, (account: User | null) => {
      const current = ++generation.current;
      if (!account) {
        setFields(SIGNED_OUT);
        return;
      }
      console.log("[AuthContext] Firebase user authenticated:", account.uid);
      account.getIdTokenResult(true).then(
        (token) => {
          if (current !== generation.current) return;
          console.log("[AuthContext] Custom claims:", token.claims);
          const orgId = typeof token.claims.orgId === "string" && token.claims.orgId !== "" ? token.claims.orgId : null;
          console.log("[AuthContext] orgId from claims:", orgId);
          if (!orgId) {
            console.warn("[AuthContext] No orgId claim found - user not assigned to organization");
            setFields({
              isLoading: false,
              isAuthenticated: true,
              uid: account.uid,
              user: null,
              orgId: null,
              noOrgClaim: true,
              error: new Error(NO_ORG_MESSAGE),
            });
            return;
          }
          setFields((previous) => ({
            isLoading: true,
            isAuthenticated: true,
            uid: account.uid,
            orgId,
            noOrgClaim: false,
            // Keep a profile already shown for the same account while the refresh ran.
            user: previous.uid === account.uid && previous.orgId === orgId ? previous.user : null,
            error: null,
          }));
        },
        (error: Error) => {
          if (current !== generation.current) return;
          console.error("[AuthContext] Error getting token:", error);
          setFields({ ...SIGNED_OUT, isAuthenticated: true, uid: account.uid, error });
        },
      );
    });
  }, []);

  const { uid, orgId } = fields;
  useEffect(() => {
    if (!uid || !orgId) return;
    console.log(`[AuthContext] Loading user from Firestore: ${uid} in org ${orgId}`);
    let live = true;
    let stop: (() => void) | undefined;
    const failed = (error: Error) => {
      console.error("[AuthContext] Firestore error:", error);
      setFields((previous) =>
        previous.uid === uid && previous.orgId === orgId ? { ...previous, error, isLoading: false } : previous,
      );
    };
    // The Firestore library loads with the first signed-in page, not with the sign-in page.
    import("./users").then(
      ({ subscribeToUser }) => {
        if (!live) return;
        stop = subscribeToUser(
          orgId,
          uid,
          (user) => {
            if (!live) return;
            if (user) console.log("[AuthContext] User found:", user.displayName, user.role);
            else console.warn("[AuthContext] User not found in Firestore");
            setFields((previous) =>
              previous.uid === uid && previous.orgId === orgId
                ? { ...previous, user, isLoading: false, error: user ? null : new Error(USER_NOT_FOUND_MESSAGE) }
                : previous,
            );
          },
          (error) => live && failed(error),
        );
      },
      (error: Error) => live && failed(error),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [uid, orgId]);

  const signOut = useCallback(async () => {
    try {
      await firebaseSignOut(auth);
    } catch (error) {
      setFields((previous) => ({ ...previous, error: error as Error }));
      throw error;
    }
  }, []);

  const value = useMemo<SessionState>(() => ({ ...fields, signOut }), [fields, signOut]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): SessionState {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within an AuthProvider");
  return value;
}

export interface RequiredSession extends SessionState {
  uid: string;
  user: UserProfile;
  orgId: string;
}

/** The session inside the signed-in area, where the frame guarantees a profile. */
export function useRequiredAuth(): RequiredSession {
  const session = useAuth();
  if (!session.uid || !session.user || !session.orgId) {
    throw new Error("User must be authenticated to access this component");
  }
  return session as RequiredSession;
}

/** For tests and previews: a fixed session without Firebase. */
export function StaticAuthProvider({ value, children }: { value: SessionState; children: ReactNode }) {
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
