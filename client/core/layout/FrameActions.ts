import { createContext, useContext } from "react";

/** What the signed-in frame offers every page: dialogs that belong to other features. */
export interface FrameActions {
  openGiftDialog: () => void;
}

export const FrameActionsContext = createContext<FrameActions | null>(null);

export function useFrameActions(): FrameActions {
  const value = useContext(FrameActionsContext);
  if (!value) throw new Error("useFrameActions must be used within the signed-in frame");
  return value;
}
