import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function CompetitionPage() {
  return <PlaceholderPage title="Compétition" />;
}
