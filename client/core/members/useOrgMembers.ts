import { useEffect, useMemo, useState } from "react";
import { errorCode } from "../firebase/errors";
import { useAuth } from "../session/AuthProvider";
import { mergeMembers, type ActiveUser, type Invitation, type Member } from "./members";
import { subscribeToActiveUsers, subscribeToOpenInvitations } from "./membersService";

export interface OrgMembersState {
  /** Everybody but the signed-in user. */
  members: Member[];
  allMembers: Member[];
  isLoading: boolean;
  error: Error | null;
}

interface Answers {
  users: ActiveUser[] | null;
  invitations: Invitation[] | null;
  error: Error | null;
}

const WAITING: Answers = { users: null, invitations: null, error: null };

/**
 * The organisation's members, live. With `includeInvited` the people invited but not yet
 * joined come too; someone without the right to read invitations still gets the members.
 * Nothing is published until every list asked for has answered once.
 */
export function useOrgMembers({ includeInvited = false }: { includeInvited?: boolean } = {}): OrgMembersState {
  const { orgId, uid } = useAuth();
  const [answers, setAnswers] = useState<Answers>(WAITING);

  useEffect(() => {
    setAnswers(WAITING);
    if (!orgId) return;
    let live = true;
    const update = (change: Partial<Answers>) => live && setAnswers((a) => ({ ...a, ...change }));
    const failed = (tag: string) => (error: Error) => {
      console.error(`[useOrgMembers] ${tag} subscription error:`, error);
      update({ error });
    };
    const stops = [subscribeToActiveUsers(orgId, (users) => update({ users }), failed("Users"))];
    if (includeInvited) {
      stops.push(
        subscribeToOpenInvitations(
          orgId,
          (invitations) => update({ invitations }),
          (error) => (errorCode(error) === "permission-denied" ? update({ invitations: [] }) : failed("Invitations")(error)),
        ),
      );
    }
    return () => {
      live = false;
      stops.forEach((stop) => stop());
    };
  }, [orgId, includeInvited]);

  const ready = answers.users !== null && (!includeInvited || answers.invitations !== null);
  const allMembers = useMemo(
    () => (ready && orgId ? mergeMembers(answers.users!, includeInvited ? answers.invitations! : [], orgId) : []),
    [ready, answers.users, answers.invitations, includeInvited, orgId],
  );
  const members = useMemo(() => allMembers.filter((m) => m.id !== uid), [allMembers, uid]);
  return { members, allMembers, isLoading: !ready && !answers.error, error: answers.error };
}
