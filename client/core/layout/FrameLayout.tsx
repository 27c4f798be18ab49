import { createContext, useContext } from "react";

/** Layout facts the pages of the signed-in frame may need (the manager pages draw their side panel in this width). */
export interface FrameLayoutState {
  panelWidth: number;
  rightPanelOpen: boolean;
  setRightPanelOpen: (open: boolean) => void;
}

export const FrameLayoutContext = createContext<FrameLayoutState | null>(null);

export function useFrameLayout(): FrameLayoutState {
  const value = useContext(FrameLayoutContext);
  if (!value) throw new Error("useFrameLayout must be used within the signed-in frame");
  return value;
}
