import { PlaceholderPage } from "../../ui/PlaceholderPage";

export default function CreateChallengePage() {
  return <PlaceholderPage title="Nouveau défi" />;
}
