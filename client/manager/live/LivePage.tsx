import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function LivePage() {
  return <PlaceholderPage title="Live" />;
}
