import type { Timestamp } from "firebase/firestore";

export interface UserProfile {
  id: string;
  orgId: string;
  displayName: string;
  pseudo?: string;
  firstName?: string;
  lastName?: string;
  email: string;
  photoURL?: string | null;
  photoPath?: string | null;
  role: string;
  isManager?: boolean;
  primaryServiceId?: string;
  serviceIds?: string[];
  teamId?: string;
  isActive: boolean;
  featuresSeen?: Record<string, boolean>;
  ruviRodos?: number;
  updatedAt?: Timestamp;
}

export interface Organisation {
  id: string;
  name: string;
  logoUrl?: string;
  settings?: { moodDays?: number[] };
  ruvirodoSettings?: {
    weeklyReward?: number;
    giftMin?: number;
    giftMax?: number;
    maxGiftsPerDay?: number;
  };
}

/** A team ("service") of the organisation. */
export interface Service {
  id: string;
  name: string;
  parentId: string | null;
  isActive?: boolean;
  path?: string;
}

export interface ServiceNode extends Service {
  children: ServiceNode[];
}

export interface ManagerScope {
  allServiceIds?: string[];
}
