// The analytics documents the backend publishes under orgs/{orgId}/managerStats. Every field may
// be missing: a withheld document holds only isAnonymized, anonymityThreshold and memberCount.
import type { CategoryKey } from "../../core/mood/dimensions";

export type InsightSeverity = "critical" | "warning" | "info" | "success";

export interface Insight {
  type: string;
  severity: InsightSeverity;
  title: string;
  description?: string;
  value?: number;
  delta?: number;
  period?: "week" | "4weeks" | "historical";
  weeksAffected?: number;
  suggestedActions?: string[];
}

export interface WeeklyStats {
  isAnonymized?: boolean;
  anonymityThreshold?: number;
  memberCount?: number;
  pulseScore?: number;
  pulseDelta?: number;
  pulseLabel?: string;
  mood?: {
    global?: number;
    globalTrend?: number;
    categories?: Partial<Record<CategoryKey, { average?: number; trend?: number }>>;
  };
  checkin?: {
    rate?: number;
    rateTrend?: number;
    absences?: { total?: number; onLeave?: number; sick?: number };
  };
  events?: { count?: number; totalParticipants?: number };
  games?: { count?: number; totalParticipants?: number };
  challenges?: { count?: number; uniquePlayers?: number };
  insights?: Insight[];
}

export interface PulseKpis {
  healthScore?: number;
  moodNormalized?: number;
  stability?: number;
  participation?: number;
  gpi?: number;
  engagement?: number;
  cohesion?: number | null;
  trend?: number;
}

export interface PulseDocument {
  pulseScore?: number;
  pulseDelta?: number;
  mood?: { global?: number; trend?: number };
  checkin?: { rate?: number; trend?: number };
  isAnonymized?: boolean;
  hasNoData?: boolean;
  kpis?: PulseKpis;
  kpisWindow?: { startWeek?: string; endWeek?: string };
}

export interface HistoryItem {
  weekId?: string;
  monthId?: string;
  value: number | null;
}

export interface ServiceParticipation {
  serviceId: string;
  serviceName: string;
  rate: number;
  respondents: number;
  eligibleUsers: number;
}

export interface AnalyticsDocument {
  serviceId?: string | null;
  pulseHistory?: HistoryItem[];
  moodHistory?: HistoryItem[];
  checkinHistory?: HistoryItem[];
  eventsHistory?: HistoryItem[];
  gamesHistory?: HistoryItem[];
  serviceParticipation?: ServiceParticipation[];
}
