import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { useEscapeKey } from "./useEscapeKey";

function Layer({ active, onEscape }: { active: boolean; onEscape: () => void }) {
  useEscapeKey(active, onEscape);
  return null;
}

afterEach(cleanup);

describe("Escape closes the topmost open layer", () => {
  it("only the last opened one, wherever the focus is, then the one below", () => {
    const below = vi.fn();
    const top = vi.fn();
    const { rerender } = render(
      <>
        <Layer active onEscape={below} />
        <Layer active onEscape={top} />
      </>,
    );
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect([top.mock.calls.length, below.mock.calls.length]).toEqual([1, 0]);
    rerender(
      <>
        <Layer active onEscape={below} />
        <Layer active={false} onEscape={top} />
      </>,
    );
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect([top.mock.calls.length, below.mock.calls.length]).toEqual([1, 1]);
  });

  it("ignores other keys and closed layers", () => {
    const onEscape = vi.fn();
    const { rerender } = render(<Layer active onEscape={onEscape} />);
    fireEvent.keyDown(document.body, { key: "Enter" });
    rerender(<Layer active={false} onEscape={onEscape} />);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onEscape).not.toHaveBeenCalled();
  });
});
