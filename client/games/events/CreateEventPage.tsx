import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function CreateEventPage() {
  return <PlaceholderPage title="Nouvel événement" />;
}
