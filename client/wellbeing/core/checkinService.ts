// The check-in service: one document per user and ISO week, "orgs/{orgId}/checkins/{uid}_{weekKey}".
import {
  Timestamp,
  getDoc,
  getDocs,
  limit,
  orderBy,
  query,
  runTransaction,
  serverTimestamp,
  where,
} from "firebase/firestore";
import { COLLECTIONS, db, typedCollection, typedDoc } from "../../core/firebase";
import { stripUndefined } from "../../core/firebase/documentValues";
import { CheckinError, areValidAnswers, checkinScore, toCheckinRecord, type CheckinAnswers, type CheckinRecord, type WorkStatus } from "./checkinModel";
import { getWeekInfo } from "../../core/calendar/week";

export interface CheckinInput {
  status: WorkStatus;
  answers?: CheckinAnswers;
  teamId?: string;
  serviceId?: string;
  departmentId?: string;
}

export interface CheckinResult {
  checkinId: string;
  weekKey: string;
  status: WorkStatus;
  score?: number;
  answers?: CheckinAnswers;
  submittedAt: Date;
  coinAwarded: true;
}

export interface CheckinStatus {
  canSubmit: boolean;
  weekKey: string;
  existingCheckin?: CheckinRecord;
}

export const checkinId = (uid: string, weekKey: string) => `${uid}_${weekKey}`;

export async function submitWeeklyCheckin(orgId: string, uid: string, input: CheckinInput): Promise<CheckinResult> {
  const working = input.status === "working";
  if (working && !areValidAnswers(input.answers)) throw new CheckinError("INVALID_ANSWERS");
  const week = getWeekInfo();
  const id = checkinId(uid, week.weekKey);
  const answers = working ? { ...(input.answers as CheckinAnswers) } : undefined;
  const score = answers ? checkinScore(answers) : undefined;
  // No converter on this reference: the stored document carries its own `id` field.
  const ref = typedDoc(COLLECTIONS.checkins(orgId), id).withConverter(null);
  try {
    await runTransaction(db, async (transaction) => {
      const existing = await transaction.get(ref);
      if (existing.exists()) throw new CheckinError("ALREADY_CHECKED_IN");
      transaction.set(
        ref,
        stripUndefined({
          id,
          orgId,
          userId: uid,
          weekKey: week.weekKey,
          year: week.year,
          week: week.week,
          weekStart: Timestamp.fromDate(week.weekStart),
          submittedAt: serverTimestamp(),
          status: input.status,
          teamId: input.teamId,
          serviceId: input.serviceId,
          departmentId: input.departmentId,
          version: 1,
          answers,
          score,
        }),
      );
    });
  } catch (error) {
    if (error instanceof CheckinError) throw error;
    console.error("[checkin] Transaction failed:", error);
    throw new CheckinError("TRANSACTION_FAILED");
  }
  return { checkinId: id, weekKey: week.weekKey, status: input.status, score, answers, submittedAt: new Date(), coinAwarded: true };
}

export async function getCheckinStatus(orgId: string, uid: string): Promise<CheckinStatus> {
  const { weekKey } = getWeekInfo();
  const snapshot = await getDoc(typedDoc<Record<string, unknown>>(COLLECTIONS.checkins(orgId), checkinId(uid, weekKey)));
  if (!snapshot.exists()) return { canSubmit: true, weekKey };
  return { canSubmit: false, weekKey, existingCheckin: toCheckinRecord(snapshot.id, snapshot.data()) };
}

export async function listCheckins(orgId: string, uid: string, max = 24): Promise<CheckinRecord[]> {
  const snapshot = await getDocs(
    query(typedCollection<Record<string, unknown>>(COLLECTIONS.checkins(orgId)), where("userId", "==", uid), orderBy("weekStart", "desc"), limit(max)),
  );
  return snapshot.docs.map((d) => toCheckinRecord(d.id, d.data()));
}
