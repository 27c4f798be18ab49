import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function TeamGiftPage() {
  return <PlaceholderPage title="Cadeau d'équipe" />;
}
