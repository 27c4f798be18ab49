import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function TeamDetailsPage() {
  return <PlaceholderPage title="Détails de l'équipe" />;
}
