import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { Info } from "lucide-react";
import type { KpiKey } from "./kpiCatalogue";

export interface KpiBibliState {
  activeKeys: KpiKey[];
  isOpen: boolean;
  open: (keys: KpiKey[]) => void;
  close: () => void;
  toggle: (keys: KpiKey[]) => void;
}

const KpiBibliContext = createContext<KpiBibliState | null>(null);

const sameKeys = (a: KpiKey[], b: KpiKey[]) => a.length === b.length && a.every((k, i) => k === b[i]);

/** The next library state after a toggle with `keys` (pure, for its table test). */
export function toggled(state: { activeKeys: KpiKey[]; isOpen: boolean }, keys: KpiKey[]) {
  if (state.isOpen && sameKeys(state.activeKeys, keys)) return { activeKeys: state.activeKeys, isOpen: false };
  return { activeKeys: keys, isOpen: true };
}

export function KpiBibliProvider({ children }: { children: ReactNode }) {
  const [state, setState] = useState<{ activeKeys: KpiKey[]; isOpen: boolean }>({ activeKeys: [], isOpen: false });
  const open = useCallback((keys: KpiKey[]) => setState({ activeKeys: keys, isOpen: true }), []);
  const close = useCallback(() => setState((s) => ({ ...s, isOpen: false })), []);
  const toggle = useCallback((keys: KpiKey[]) => setState((s) => toggled(s, keys)), []);
  const value = useMemo(() => ({ ...state, open, close, toggle }), [state, open, close, toggle]);
  return <KpiBibliContext.Provider value={value}>{children}</KpiBibliContext.Provider>;
}

export function useKpiBibli(): KpiBibliState {
  const value = useContext(KpiBibliContext);
  if (!value) throw new Error("useKpiBibli must be used within KpiBibliProvider");
  return value;
}

/** "info KPIs": opens (or closes) the indicator library on these indicators. */
export function KpiInfoButton({ keys }: { keys: KpiKey[] }) {
  const { toggle } = useKpiBibli();
  return (
    <button
      type="button"
      title="Info KPIs"
      onClick={() => toggle(keys)}
      className="inline-flex items-center gap-1 text-xs text-muted hover:text-brand"
    >
      <Info size={14} aria-hidden />
      info KPIs
    </button>
  );
}
