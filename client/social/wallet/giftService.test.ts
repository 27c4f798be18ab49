// The gift request as written, and the two live queries of completed gifts joined into one.
import { beforeEach, describe, expect, it, vi } from "vitest";

type Listener = (snapshot: { docs: { id: string; data: () => unknown }[] }) => void;
const listeners: Listener[] = [];
const stopped: number[] = [];
const added: unknown[] = [];

vi.mock("firebase/firestore", async (importOriginal) => ({
  ...(await importOriginal<typeof import("firebase/firestore")>()),
  addDoc: async (_ref: unknown, data: unknown) => {
    added.push(data);
    return { id: "new-gift" };
  },
  collection: () => ({}),
  query: () => ({}),
  where: () => ({}),
  orderBy: () => ({}),
  limit: () => ({}),
  onSnapshot: (_query: unknown, onNext: Listener) => {
    const index = listeners.push(onNext) - 1;
    return () => stopped.push(index);
  },
  serverTimestamp: () => "SERVER_TIME",
}));
vi.mock("../../core/firebase/paths", async () => ({
  COLLECTIONS: (await import("../../core/firebase/collections")).COLLECTIONS,
  typedCollection: () => ({}),
}));
vi.mock("../../core/firebase/firestore", () => ({ db: {} }));
vi.mock("../../core/firebase/connectivity", () => ({ OFFLINE_MESSAGE: "Pas de connexion internet", assertConnected: () => undefined }));

const { checkGift, sendGift, subscribeToAllCompletedGifts } = await import("./giftService");
const { OFFLINE_MESSAGE } = await import("../../core/firebase/connectivity");

const valid = { orgId: "demo", senderUid: "me", receiverUid: "lea", amount: 15, message: "Merci !", isPublic: true };
const offline = () => {
  throw new Error(OFFLINE_MESSAGE);
};

beforeEach(() => {
  listeners.length = 0;
  stopped.length = 0;
  added.length = 0;
});

describe("gift checks, in order", () => {
  it.each([
    ["offline first, whatever else is wrong", { receiverUid: "me", amount: 0 }, offline, OFFLINE_MESSAGE],
    ["self before a long message", { receiverUid: "me", message: "x".repeat(501) }, undefined, "Cannot send gift to yourself"],
    ["long message before the amount", { message: "x".repeat(501), amount: 0 }, undefined, "Message must be max 500 characters"],
    ["amount of 0", { amount: 0 }, undefined, "Amount must be positive"],
    ["negative amount", { amount: -3 }, undefined, "Amount must be positive"],
  ])("%s", (_, change, online, message) => {
    expect(() => checkGift({ ...valid, ...change }, online ?? (() => undefined))).toThrow(message);
  });

  it("validation failures carry the code and the gifts path", () => {
    expect(() => checkGift({ ...valid, amount: 0 }, () => undefined)).toThrow(expect.objectContaining({ code: "invalid-argument", path: "orgs/demo/gifts" }));
  });

  it("500 characters pass, emoji counted as one each", () => {
    expect(() => checkGift({ ...valid, message: "🎉".repeat(500) }, () => undefined)).not.toThrow();
  });
});

describe("sendGift", () => {
  it("writes a pending request with exactly the client's fields", async () => {
    expect(await sendGift(valid)).toBe("new-gift");
    expect(added).toEqual([
      {
        orgId: "demo",
        senderUid: "me",
        receiverUid: "lea",
        amount: 15,
        message: "Merci !",
        isPublic: true,
        status: "pending",
        thanked: false,
        thankMessage: null,
        thankedAt: null,
        isRead: false,
        readAt: null,
        createdAt: "SERVER_TIME",
      },
    ]);
  });

  it("writes nothing when a check fails", async () => {
    await expect(sendGift({ ...valid, receiverUid: "me" })).rejects.toThrow("Cannot send gift to yourself");
    expect(added).toEqual([]);
  });
});

describe("completed gifts of both sides", () => {
  const docs = (...ids: string[]) => ({ docs: ids.map((id) => ({ id, data: () => ({ id }) })) });

  it("delivers nothing until both sides answered, then their union without duplicates on every change", () => {
    const delivered: string[][] = [];
    const stop = subscribeToAllCompletedGifts("demo", "me", (gifts) => delivered.push(gifts.map((g) => g.id).sort()), () => undefined);
    const [sent, received] = listeners;
    sent!(docs("a", "b"));
    expect(delivered).toEqual([]);
    received!(docs("b", "c"));
    expect(delivered).toEqual([["a", "b", "c"]]);
    sent!(docs("a"));
    expect(delivered.at(-1)).toEqual(["a", "b", "c"]);
    received!(docs());
    expect(delivered.at(-1)).toEqual(["a"]);
    stop();
    expect(stopped.sort()).toEqual([0, 1]);
  });
});
