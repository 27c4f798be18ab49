import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function ZuzadozuPage() {
  return <PlaceholderPage title="Zuzadozu" />;
}
