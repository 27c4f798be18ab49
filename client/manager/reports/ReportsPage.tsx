import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function ReportsPage() {
  return <PlaceholderPage title="Rapports" />;
}
