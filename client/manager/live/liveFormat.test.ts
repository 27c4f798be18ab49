import { describe, expect, it } from "vitest";
import { absencesText, pulseNote, signedOneDecimal } from "./liveFormat";

describe("Live view figures", () => {
  it.each([
    [49.6, false, "⚠ En dessous du seuil médian (50)"],
    [50, true, "✓ Au-dessus du seuil médian (50)"],
  ])("pulse %s: the note compares the unrounded score", (score, ok, text) => {
    expect(pulseNote(score)).toEqual({ ok, text });
    expect(Math.round(score)).toBe(50);
  });

  it.each([
    [3, "+3.0"],
    [-1.25, "-1.3"],
    [0.04, "+0.0"],
  ])("change %s → %s", (value, text) => {
    expect(signedOneDecimal(value)).toBe(text);
  });

  it.each([
    ["two absences below the threshold: only the count", { total: 2, onLeave: 1, sick: 1 }, { total: "2 absents" }],
    ["six absences: the split", { total: 6, onLeave: 4, sick: 2 }, { onLeave: "4 en congé", sick: "2 en arrêt" }],
    ["a total with nobody on leave or sick: no strip", { total: 3, onLeave: 0, sick: 0 }, null],
    ["a withheld split counts the total", { total: 2 }, { total: "2 absents" }],
    ["one absence", { total: 1 }, { total: "1 absent" }],
    ["no absence", { total: 0 }, null],
  ])("%s", (_, absences, expected) => {
    expect(absencesText({ checkin: { absences } })).toEqual(expected);
  });
});
