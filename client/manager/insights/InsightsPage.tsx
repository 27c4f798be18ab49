import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function InsightsPage() {
  return <PlaceholderPage title="Insights" />;
}
