import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function CreateTeamGiftPage() {
  return <PlaceholderPage title="Nouveau cadeau d'équipe" />;
}
