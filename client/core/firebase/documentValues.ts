// Document values on their way in and out: what a write must not carry, and the stored time
// forms read back as dates.

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object") return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/**
 * Removes absent values at every level before a write. Only plain records and arrays are
 * walked: dates, timestamps and the server-time marker are class instances and stay as they are.
 */
export function stripUndefined<T>(value: T): T {
  if (Array.isArray(value)) {
    return value.filter((item) => item !== undefined).map((item) => stripUndefined(item)) as T;
  }
  if (!isPlainRecord(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    if (item === undefined) continue;
    const cleaned = stripUndefined(item);
    if (isPlainRecord(item) && Object.keys(cleaned as object).length === 0 && Object.keys(item).length > 0) continue;
    out[key] = cleaned;
  }
  return out as T;
}

/** Any stored timestamp form as a date, or null when it cannot be read. */
export function toDateOrNull(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value === "number") return Number.isFinite(value) ? new Date(value) : null;
  if (typeof value === "string") {
    const parsed = new Date(value);
    return Number.isNaN(parsed.getTime()) ? null : parsed;
  }
  if (value && typeof value === "object") {
    const candidate = value as { toDate?: unknown; seconds?: unknown; nanoseconds?: unknown };
    if (typeof candidate.toDate === "function") {
      try {
        const date = (candidate.toDate as () => unknown).call(value);
        return date instanceof Date && !Number.isNaN(date.getTime()) ? date : null;
      } catch {
        return null;
      }
    }
    if (typeof candidate.seconds === "number") {
      const nanos = typeof candidate.nanoseconds === "number" ? candidate.nanoseconds : 0;
      return new Date(candidate.seconds * 1000 + nanos / 1_000_000);
    }
  }
  return null;
}
