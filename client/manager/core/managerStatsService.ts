// Reads of the published analytics documents. A null service id is the organisation-wide scope
// ("global"), which only the administrator may read.
import { getDoc, onSnapshot } from "firebase/firestore";
import { COLLECTIONS, typedDoc, type WithId } from "../../core/firebase/paths";
import type { AnalyticsDocument, PulseDocument, WeeklyStats } from "./managerStatsTypes";

export const scopeKey = (serviceId: string | null) => serviceId ?? "global";

const weeklyId = (serviceId: string | null, weekId: string) => `weekly_${scopeKey(serviceId)}_${weekId}`;
const pulseId = (serviceId: string | null) => `pulse_${scopeKey(serviceId)}`;
const analyticsId = (serviceId: string | null) => `analytics_${scopeKey(serviceId)}`;

function subscribe<T extends object>(
  orgId: string,
  id: string,
  tag: string,
  onData: (record: WithId<T> | null) => void,
  onError?: (error: Error) => void,
): () => void {
  return onSnapshot(
    typedDoc<T>(COLLECTIONS.managerStats(orgId), id),
    (snapshot) => onData(snapshot.exists() ? snapshot.data() : null),
    (error) => {
      console.error(`[managerStats] ${tag} subscription error:`, error);
      onError?.(error);
    },
  );
}

async function fetchOne<T extends object>(orgId: string, id: string): Promise<WithId<T> | null> {
  const snapshot = await getDoc(typedDoc<T>(COLLECTIONS.managerStats(orgId), id));
  return snapshot.exists() ? snapshot.data() : null;
}

export function subscribeToManagerWeeklyStats(
  orgId: string,
  serviceId: string | null,
  weekId: string,
  onData: (stats: WithId<WeeklyStats> | null) => void,
  onError?: (error: Error) => void,
) {
  return subscribe<WeeklyStats>(orgId, weeklyId(serviceId, weekId), "Weekly stats", onData, onError);
}

export function subscribeToManagerPulse(
  orgId: string,
  serviceId: string | null,
  onData: (pulse: WithId<PulseDocument> | null) => void,
  onError?: (error: Error) => void,
) {
  return subscribe<PulseDocument>(orgId, pulseId(serviceId), "Pulse", onData, onError);
}

export function subscribeToWeeklyAnalytics(
  orgId: string,
  serviceId: string | null,
  onData: (analytics: WithId<AnalyticsDocument> | null) => void,
  onError?: (error: Error) => void,
) {
  return subscribe<AnalyticsDocument>(orgId, analyticsId(serviceId), "Weekly analytics", onData, onError);
}

export const fetchWeeklyStatsDocument = (orgId: string, serviceId: string | null, weekId: string) =>
  fetchOne<WeeklyStats>(orgId, weeklyId(serviceId, weekId));
export const fetchPulseDocument = (orgId: string, serviceId: string | null) => fetchOne<PulseDocument>(orgId, pulseId(serviceId));
export const fetchAnalyticsDocument = (orgId: string, serviceId: string | null) =>
  fetchOne<AnalyticsDocument>(orgId, analyticsId(serviceId));
