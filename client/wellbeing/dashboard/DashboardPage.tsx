import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function DashboardPage() {
  return <PlaceholderPage title="Tableau de bord" />;
}
