// View states of the check-in: submitting, this week's status, the history.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { COLLECTIONS } from "../../core/firebase";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import { useOrg } from "../../core/session/OrgProvider";
import { CheckinError, type CheckinAnswers, type CheckinErrorCode, type CheckinRecord, type WorkStatus } from "./checkinModel";
import { classifyHistoryError, classifyStatusError, type ReadError } from "./checkinErrors";
import { checkinId, getCheckinStatus, listCheckins, submitWeeklyCheckin, type CheckinResult, type CheckinStatus } from "./checkinService";
import { getMoodDays, isMoodDayToday } from "../../core/session/orgSettings";
import { formatWeekKey, getWeekInfo } from "../../core/calendar/week";

export function useCheckin() {
  const { uid, user, orgId } = useRequiredAuth();
  const { org } = useOrg();
  const [isSubmitting, setSubmitting] = useState(false);
  const [error, setError] = useState<Error | null>(null);
  const moodDays = useMemo(() => getMoodDays(org), [org]);

  const submitCheckin = useCallback(
    async (answers: CheckinAnswers | undefined, status: WorkStatus = "working"): Promise<CheckinResult> => {
      if (!org || !user) throw new Error("Organisation non chargee");
      setError(null);
      setSubmitting(true);
      try {
        return await submitWeeklyCheckin(orgId, uid, { status, answers, serviceId: user.primaryServiceId, teamId: user.teamId });
      } catch (failure) {
        setError(failure as Error);
        throw failure;
      } finally {
        setSubmitting(false);
      }
    },
    [org, user, orgId, uid],
  );

  return {
    isSubmitting,
    isOrgReady: !!org,
    error,
    errorCode: (error instanceof CheckinError ? error.code : null) as CheckinErrorCode | null,
    submitCheckin,
    isCheckinDay: isMoodDayToday(moodDays),
    moodDays,
    currentWeekLabel: formatWeekKey(getWeekInfo().weekKey),
    clearError: useCallback(() => setError(null), []),
  };
}

export function useCheckinStatus() {
  const { uid, orgId } = useRequiredAuth();
  const { org } = useOrg();
  // The week is fixed for the life of the view; the service computes its own at each call.
  const weekKey = useRef(getWeekInfo().weekKey).current;
  const [status, setStatus] = useState<CheckinStatus | null>(null);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<ReadError | null>(null);
  const [round, setRound] = useState(0);
  const moodDays = useMemo(() => getMoodDays(org), [org]);

  useEffect(() => {
    let live = true;
    setLoading(true);
    getCheckinStatus(orgId, uid).then(
      (value) => {
        if (!live) return;
        setStatus(value);
        setError(null);
        setLoading(false);
      },
      (failure) => {
        if (!live) return;
        console.error("[useCheckinStatus] Status read failed:", failure);
        setError(classifyStatusError(failure, `${COLLECTIONS.checkins(orgId)}/${checkinId(uid, weekKey)}`));
        // No submission is offered after a failed read.
        setStatus({ canSubmit: false, weekKey: getWeekInfo().weekKey });
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [orgId, uid, weekKey, round]);

  const isCheckinDay = isMoodDayToday(moodDays);
  return {
    isLoading,
    isOrgReady: !!org,
    isReady: !!org && !isLoading && !!status,
    hasCheckedInThisWeek: !!status && !status.canSubmit,
    existingCheckin: status?.existingCheckin ?? null,
    isCheckinDay,
    canCheckin: isCheckinDay && !!status?.canSubmit,
    weekKey,
    weekLabel: formatWeekKey(weekKey),
    moodDays,
    hasPermissionError: error?.code === "PERMISSION_DENIED",
    error,
    refresh: useCallback(() => setRound((r) => r + 1), []),
  };
}

export function useCheckinHistory(max = 24) {
  const { uid, orgId } = useRequiredAuth();
  const [checkins, setCheckins] = useState<CheckinRecord[]>([]);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<ReadError | null>(null);
  const [round, setRound] = useState(0);

  useEffect(() => {
    let live = true;
    setLoading(true);
    listCheckins(orgId, uid, max).then(
      (list) => {
        if (!live) return;
        setCheckins(list);
        setError(null);
        setLoading(false);
      },
      (failure) => {
        if (!live) return;
        console.error("[useCheckinHistory] History read failed:", failure);
        setError(classifyHistoryError(failure, COLLECTIONS.checkins(orgId), uid, max));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [orgId, uid, max, round]);

  return {
    isLoading,
    checkins,
    error,
    hasPermissionError: error?.code === "PERMISSION_DENIED",
    refresh: useCallback(() => setRound((r) => r + 1), []),
  };
}
