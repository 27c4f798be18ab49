import { describe, expect, it } from "vitest";
import { SETTLE_MS, celebrationLabel, createCelebrationWatch } from "./celebration";

describe("celebration label", () => {
  it.each([
    [{ sources: ["checkin", "flashmood"] }, "Check-in hebdomadaire + FlashMood"],
    [{ sources: ["checkin", "checkin"] }, "Check-in hebdomadaire"],
    [{ sources: [] }, "Récompense"],
    [{}, "Récompense"],
    [{ sources: ["gift"] }, "Cadeau reçu"],
    [{ sources: ["mystery"] }, "Récompense"],
    [{ sources: ["gift", "mystery"] }, "Cadeau reçu + mystery"],
    [{ sources: ["teamgift", "leaderboard", "teamgift"] }, "Cagnotte reçue + Classement mensuel"],
    [{ sources: ["gift"], details: "Prime d'équipe" }, "Prime d'équipe"],
  ])("%j → %s", (celebration, label) => expect(celebrationLabel(celebration)).toBe(label));
});

describe("celebration watch", () => {
  const pending = { amount: 15, sources: ["gift"] };

  function watchAt() {
    let now = 1_000_000;
    const watch = createCelebrationWatch(() => now);
    return { watch, later: (ms: number) => (now += ms) };
  }

  it("shows a pending celebration of the first delivery at once", () => {
    const { watch } = watchAt();
    expect(watch.deliver(pending)).toBe(pending);
  });

  it("ignores later deliveries for 2 s after the first, then takes them", () => {
    const { watch, later } = watchAt();
    expect(watch.deliver(null)).toBeNull();
    later(SETTLE_MS - 1);
    expect(watch.deliver(pending)).toBeNull();
    later(1);
    expect(watch.deliver(pending)).toBe(pending);
  });

  it("never shows a second one while one is on screen", () => {
    const { watch, later } = watchAt();
    expect(watch.deliver(pending)).toBe(pending);
    later(SETTLE_MS);
    expect(watch.deliver({ amount: 5 })).toBeNull();
    watch.closed();
    expect(watch.deliver({ amount: 5 })).toEqual({ amount: 5 });
  });

  it.each([[{ amount: 0 }], [{ sources: ["gift"] }], [null], [undefined]])("nothing to celebrate in %j", (value) => {
    const { watch } = watchAt();
    expect(watch.deliver(value)).toBeNull();
  });
});
