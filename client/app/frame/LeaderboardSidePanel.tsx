// The leaderboard panel on the right edge of the employee layout, with the button that slides
// it in and out. Its content is fetched the first time it opens and then kept, so each section
// keeps its month and its view while the frame lives.
import { lazy, Suspense, useState } from "react";
import { ChevronLeft, ChevronRight, Trophy } from "lucide-react";
import { Spinner } from "../../ui/Spinner";
import { useFrameLayout } from "../../core/layout/FrameLayout";
import { RIGHT_PANEL_WIDTH } from "./feedPanel";

const LeaderboardPanel = lazy(() => import("../../social/leaderboards/LeaderboardPanel"));

export function LeaderboardSidePanel() {
  const { rightPanelOpen: open, setRightPanelOpen } = useFrameLayout();
  const [opened, setOpened] = useState(false);
  if (open && !opened) setOpened(true);
  const label = open ? "Masquer le panneau" : "Afficher le panneau";
  return (
    <>
      <button
        type="button"
        title={label}
        aria-label={label}
        aria-expanded={open}
        onClick={() => setRightPanelOpen(!open)}
        className="fixed z-40 flex items-center gap-0.5 rounded-lg border border-line bg-surface px-1.5 py-1 text-warning shadow-md transition-[right] duration-300 hover:bg-surface-2"
        style={{ top: 104, right: open ? RIGHT_PANEL_WIDTH + 8 : 8 }}
      >
        <Trophy size={16} aria-hidden />
        {open ? <ChevronRight size={14} aria-hidden /> : <ChevronLeft size={14} aria-hidden />}
      </button>
      <aside
        data-testid="leaderboard-panel"
        aria-label="Classements"
        aria-hidden={!open}
        inert={!open}
        className="fixed inset-y-0 right-0 z-30 overflow-y-auto border-l border-line bg-surface transition-transform duration-300"
        style={{ width: RIGHT_PANEL_WIDTH, transform: open ? "none" : `translateX(${RIGHT_PANEL_WIDTH}px)` }}
      >
        {opened && (
          <Suspense
            fallback={
              <div className="flex justify-center p-6 text-brand">
                <Spinner />
              </div>
            }
          >
            <LeaderboardPanel />
          </Suspense>
        )}
      </aside>
    </>
  );
}
