import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function SharedReportPage() {
  return <PlaceholderPage title="Rapport partagé" />;
}
