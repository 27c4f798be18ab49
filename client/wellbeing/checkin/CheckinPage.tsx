import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function CheckinPage() {
  return <PlaceholderPage title="Check-in" />;
}
