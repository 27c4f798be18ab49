import { describe, expect, it } from "vitest";
import { formatBalance } from "./coins";

describe("coin amounts", () => {
  it("balance with French digit grouping", () => {
    expect(formatBalance(undefined)).toBe("0ɱ");
    expect(formatBalance(1250).replace(/\s/g, " ")).toBe("1 250ɱ");
  });
});
