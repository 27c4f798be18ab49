import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function GamePlayPage() {
  return <PlaceholderPage title="Partie en direct" />;
}
