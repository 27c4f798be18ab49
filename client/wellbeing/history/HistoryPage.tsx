import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function HistoryPage() {
  return <PlaceholderPage title="Historique" />;
}
