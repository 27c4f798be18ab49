import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function PulsePage() {
  return <PlaceholderPage title="Pulse" />;
}
