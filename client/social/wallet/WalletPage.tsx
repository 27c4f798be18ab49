import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function WalletPage() {
  return <PlaceholderPage title="Portefeuille" />;
}
