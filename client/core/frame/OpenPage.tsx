import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function OpenPage() {
  return <PlaceholderPage title="Ouvrir Kelvari" />;
}
