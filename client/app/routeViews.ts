// The view modules the route table names, each its own chunk fetched when its route is first
// visited. A view is a `*Page.tsx` of a zone folder; the start and not-found screens are drawn at
// once and so are left out here.
import type { ComponentType } from "react";

export type ViewModule = { default: ComponentType };

// Paths from the client folder, so that a key reads as the table's name: "/wellbeing/checkin/CheckinPage.tsx".
const VIEWS = import.meta.glob<ViewModule>([
  "/{app,core,wellbeing,social,games,manager}/**/*Page.tsx",
  "!/app/frame/{StartPage,NotFoundPage}.tsx",
]);

/** The loader of a view named as in the table ("wellbeing/checkin/CheckinPage"). */
export function viewLoader(view: string): () => Promise<ViewModule> {
  const load = VIEWS[`/${view}.tsx`];
  if (!load) throw new Error(`The route table names a view that does not exist: ${view}`);
  return load;
}
