// Polling: what a probe's answers and errors make of a wait.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { waitFor } from "./wait.mjs";

describe("waitFor", () => {
  it("returns the first truthy answer, after probes that answered falsy or threw", async () => {
    const answers = [false, new Error("navigating"), 0, "found"];
    const value = await waitFor(async () => {
      const next = answers.shift();
      if (next instanceof Error) throw next;
      return next;
    }, "the answer", 5000, 1);
    assert.equal(value, "found");
    assert.deepEqual(answers, []);
  });

  it("names what it waited for and the last answer when time is up", async () => {
    await assert.rejects(waitFor(async () => { throw new Error("no page"); }, "the sign-in form", 30, 5),
      { message: 'timed out waiting for the sign-in form (last: "error: no page")' });
    await assert.rejects(waitFor(() => 0, "a badge", 30, 5), { message: "timed out waiting for a badge (last: 0)" });
  });
});
