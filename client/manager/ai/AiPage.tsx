import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function AiPage() {
  return <PlaceholderPage title="Analyse IA" />;
}
