import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function TrendsPage() {
  return <PlaceholderPage title="Tendances" />;
}
