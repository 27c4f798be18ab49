import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function ActionsPage() {
  return <PlaceholderPage title="Actions" />;
}
