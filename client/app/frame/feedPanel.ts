// Width rules of the resizable feed panel of the employee layout.

export const SIDEBAR_WIDTH = 72;
export const HANDLE_WIDTH = 4;
/** The leaderboard panel on the right edge; the page leaves it this much room while it is open. */
export const RIGHT_PANEL_WIDTH = 280;
export const FEED_PANEL_START_WIDTH = 340;
export const FEED_PANEL_MIN_WIDTH = 320;
export const FEED_PANEL_MAX_WIDTH = 420;
/** The page area keeps at least this much room beside the panel. */
export const MIN_PAGE_AREA = 500;
/**
 * Below this window width the panel no longer sits beside the page (the page would keep less
 * than about 600 px): it folds into a button that opens it over the page.
 */
export const FEED_PANEL_FOLD_BELOW = 1024;

export function feedPanelFolded(windowWidth: number): boolean {
  return windowWidth < FEED_PANEL_FOLD_BELOW;
}

export function clampFeedWidth(width: number, windowWidth: number): number {
  const max = Math.min(FEED_PANEL_MAX_WIDTH, windowWidth - SIDEBAR_WIDTH - HANDLE_WIDTH - MIN_PAGE_AREA);
  return Math.max(FEED_PANEL_MIN_WIDTH, Math.min(max, width));
}

export interface DragState {
  dragging: boolean;
  startX: number | null;
  startWidth: number;
}

export const IDLE: DragState = { dragging: false, startX: null, startWidth: FEED_PANEL_START_WIDTH };

export function startDrag(width: number): DragState {
  return { dragging: true, startX: null, startWidth: width };
}

/**
 * One pointer move while dragging: the first only records where the pointer is; later ones
 * give the new width (starting width plus the distance moved, clamped).
 */
export function dragMove(state: DragState, x: number, windowWidth: number): { state: DragState; width: number | null } {
  if (!state.dragging) return { state, width: null };
  if (state.startX === null) return { state: { ...state, startX: x }, width: null };
  return { state, width: clampFeedWidth(state.startWidth + (x - state.startX), windowWidth) };
}
