// The gift document as the social pages read it (the wallet's history, the wall).
import type { Timestamp } from "firebase/firestore";

export type GiftStatus = "pending" | "completed" | "refused";

export interface Gift {
  id: string;
  orgId: string;
  senderUid: string;
  receiverUid: string;
  amount: number;
  message: string;
  isPublic: boolean;
  status: GiftStatus;
  thanked?: boolean;
  thankMessage?: string | null;
  thankedAt?: Timestamp | null;
  isRead?: boolean;
  readAt?: Timestamp | null;
  createdAt?: Timestamp | null;
  completedAt?: Timestamp | null;
  senderName?: string;
  senderPhotoURL?: string | null;
  receiverName?: string;
  receiverPhotoURL?: string | null;
  reactions?: Record<string, unknown>;
  reactionCounts?: Record<string, number>;
  commentCount?: number;
}

/** Coins the gift dialog offers, and the message length it allows (in characters). */
export const GIFT_AMOUNT_MIN = 1;
export const GIFT_AMOUNT_MAX = 100;
export const GIFT_MESSAGE_MAX = 500;
