import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function GamePage() {
  return <PlaceholderPage title="Jeu" />;
}
