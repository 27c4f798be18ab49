import { createContext, useContext, useMemo, useState, type ReactNode } from "react";

export type ActionKey = "flashmood-create" | "flashmood-history" | "blindtest" | "quiz";

export interface ActionsState {
  activeAction: ActionKey | null;
  setActiveAction: (key: ActionKey | null) => void;
}

const ActionsContext = createContext<ActionsState | null>(null);

/** The selected action of the actions menu; preselected when the frame opens on the actions page. */
export function ActionsStateProvider({ initial, children }: { initial: ActionKey | null; children: ReactNode }) {
  const [activeAction, setActiveAction] = useState<ActionKey | null>(initial);
  const value = useMemo(() => ({ activeAction, setActiveAction }), [activeAction]);
  return <ActionsContext.Provider value={value}>{children}</ActionsContext.Provider>;
}

/** The actions state inside the manager frame; nothing outside it. */
export function useActionsState(): ActionsState | null {
  return useContext(ActionsContext);
}
