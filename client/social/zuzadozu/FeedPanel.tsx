import { DashedNote } from "../../ui/blocks";

/** The Zuzadozu feed beside the employee pages. */
export function FeedPanel() {
  return (
    <div className="flex h-full flex-col p-4">
      <h2 className="mb-4 text-lg font-bold text-ink">Zuzadozu</h2>
      <DashedNote>Le fil de ton équipe arrive bientôt.</DashedNote>
    </div>
  );
}
