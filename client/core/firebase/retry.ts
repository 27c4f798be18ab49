// Retry for backend calls that fail because the network hiccuped, never for refusals.
import { errorCode, errorMessage } from "./errors";

const NETWORK_CODES = new Set(["unavailable", "network-request-failed", "deadline-exceeded"]);
const ATTEMPTS = 3;

/**
 * A network failure: code "unavailable", "network-request-failed" or "deadline-exceeded"
 * (with or without the product prefix such as "functions/"), or a message containing
 * "network" or "offline".
 */
export function isNetworkFailure(error: unknown): boolean {
  if (NETWORK_CODES.has(errorCode(error))) return true;
  const message = errorMessage(error);
  return message.includes("network") || message.includes("offline");
}

export type Sleep = (ms: number) => Promise<void>;
const sleep: Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Runs `operation` up to 3 times, waiting 100 ms then 200 ms after network failures. */
export async function callWithRetry<T>(operation: () => Promise<T>, tag = "callable", wait: Sleep = sleep): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    try {
      return await operation();
    } catch (error) {
      if (attempt >= ATTEMPTS - 1 || !isNetworkFailure(error)) throw error;
      const delay = 100 * 2 ** attempt;
      console.warn(`[${tag}] Network error, retry ${attempt + 1}/2 in ${delay}ms`);
      await wait(delay);
    }
  }
}
