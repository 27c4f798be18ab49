import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function NotificationsPage() {
  return <PlaceholderPage title="Notifications" />;
}
