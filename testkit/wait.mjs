// Waiting in tests: a pause, and polling until something holds.

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Polls `probe` until it returns a truthy value (which is returned) or `timeoutMs` pass. A probe
 * that throws counts as "not yet" (a page that is navigating answers with an error for a moment);
 * the timeout message names `what` and the last answer or error.
 */
export async function waitFor(probe, what = "condition", timeoutMs = 30_000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = `error: ${error?.message ?? error}`;
    }
    if (Date.now() >= deadline) throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
    await sleep(intervalMs);
  }
}
