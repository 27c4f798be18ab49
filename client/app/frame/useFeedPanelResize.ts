import { useCallback, useEffect, useRef, useState } from "react";
import { FEED_PANEL_START_WIDTH, IDLE, dragMove, startDrag, type DragState } from "./feedPanel";

/** The feed panel's width and the handle's press handler; the width is not stored. */
export function useFeedPanelResize() {
  const [width, setWidth] = useState(FEED_PANEL_START_WIDTH);
  const drag = useRef<DragState>(IDLE);
  const [dragging, setDragging] = useState(false);

  const onHandlePointerDown = useCallback(
    (event: React.PointerEvent) => {
      if (event.button !== 0) return;
      event.preventDefault();
      drag.current = startDrag(width);
      setDragging(true);
    },
    [width],
  );

  useEffect(() => {
    if (!dragging) return;
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    const move = (e: PointerEvent) => {
      const { state, width: next } = dragMove(drag.current, e.clientX, window.innerWidth);
      drag.current = state;
      if (next !== null) setWidth(next);
    };
    const end = () => {
      drag.current = IDLE;
      setDragging(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    return () => {
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
    };
  }, [dragging]);

  return { width, dragging, onHandlePointerDown };
}
