import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function AccountPage() {
  return <PlaceholderPage title="Mon compte" />;
}
