import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function EventPage() {
  return <PlaceholderPage title="Événement" />;
}
