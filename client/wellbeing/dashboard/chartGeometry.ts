// Geometry of the weekly chart (drawing area 800 × 220 units).

export const CHART_WIDTH = 800;
export const CHART_HEIGHT = 220;
const LEFT = 30;
const SPAN = 754;
const BOTTOM = 192;
const VALUE_SPAN = 164;
export const AXIS_LABEL_X = 22;
export const DATE_LABEL_Y = 218;

export const pointX = (i: number, n: number) => (n <= 1 ? LEFT : LEFT + (i / (n - 1)) * SPAN);
export const valueY = (v: number) => BOTTOM - ((v - 1) / 4) * VALUE_SPAN;
export const BASELINE_Y = BOTTOM;

export interface Point {
  x: number;
  y: number;
}

/** A smooth line: each segment's control points sit halfway across, at the heights of its ends. */
export function smoothPath(points: Point[]): string {
  if (points.length === 0) return "";
  let d = `M ${points[0].x} ${points[0].y}`;
  for (let i = 1; i < points.length; i++) {
    const a = points[i - 1];
    const b = points[i];
    const mx = (a.x + b.x) / 2;
    d += ` C ${mx} ${a.y}, ${mx} ${b.y}, ${b.x} ${b.y}`;
  }
  return d;
}

export function areaPath(points: Point[]): string {
  if (points.length === 0) return "";
  return `${smoothPath(points)} L ${points.at(-1)!.x} ${BASELINE_Y} L ${points[0].x} ${BASELINE_Y} Z`;
}

/** Labels 14 units above a point, or 20 below when it is within 48 units of the top. */
export const valueLabelY = (y: number) => (y < 48 ? y + 20 : y - 14);

/**
 * Indices of the points that carry a date label: every step-th from the first, plus the last,
 * at most six in all. The step is max(1, floor((n − 1) / (min(6, n) − 1))), widened when that
 * would give more than six labels (from 7 points on it would label nearly every point).
 */
export function dateLabelIndices(n: number): number[] {
  if (n <= 0) return [];
  if (n === 1) return [0];
  const base = Math.max(1, Math.floor((n - 1) / (Math.min(6, n) - 1)));
  const step = Math.max(base, Math.ceil((n - 1) / 5));
  const indices: number[] = [];
  for (let i = 0; i < n; i += step) indices.push(i);
  if (indices.at(-1) !== n - 1) indices.push(n - 1);
  return indices;
}

const SHORT_MONTHS = ["jan", "fev", "mar", "avr", "mai", "juin", "juil", "aout", "sep", "oct", "nov", "dec"];

/** "2025-01-13" → "13 jan" (the date is a calendar date, read in UTC). */
export function dateLabel(isoDate: string): string {
  const d = new Date(`${isoDate}T00:00:00Z`);
  return `${d.getUTCDate()} ${SHORT_MONTHS[d.getUTCMonth()]}`;
}
