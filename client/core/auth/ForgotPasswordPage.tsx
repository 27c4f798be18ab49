import { useState, type FormEvent } from "react";
import { Link } from "react-router";
import { CheckCircle2 } from "lucide-react";
import { sendPasswordReset } from "../firebase/backendFunctions";
import { Button, buttonClasses } from "../../ui/Button";
import { ErrorBox, FieldLabel, TextInput } from "./fields";
import { EMAIL_PLACEHOLDER, isUnknownAccount } from "./messages";

export default function ForgotPasswordPage() {
  const [email, setEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setBusy(true);
    try {
      await sendPasswordReset({ email });
      setSent(true);
    } catch (failure) {
      if (isUnknownAccount(failure)) {
        setSent(true);
      } else {
        console.error("Reset password error:", failure);
        const message = (failure as { message?: unknown } | null)?.message;
        setError(typeof message === "string" && message !== "" ? message : "Une erreur est survenue");
      }
    } finally {
      setBusy(false);
    }
  };

  if (sent) {
    return (
      <div className="text-center">
        <CheckCircle2 size={56} className="mx-auto text-success" aria-hidden />
        <h1 className="mt-4 text-2xl font-bold">Email envoyé !</h1>
        <p className="mt-3 text-sm text-muted">
          Si un compte existe pour <strong className="text-ink">{email}</strong>, vous recevrez un lien pour réinitialiser votre mot de
          passe.
        </p>
        <Link to="/login" className={`${buttonClasses("primary", true)} mt-8`}>
          Retour à la connexion
        </Link>
      </div>
    );
  }

  return (
    <div>
      <h1 className="text-3xl font-bold">Mot de passe oublié</h1>
      <p className="mt-2 text-sm text-muted">Entrez votre email pour recevoir un lien de réinitialisation</p>
      <form onSubmit={submit} className="mt-8">
        {error && <ErrorBox>{error}</ErrorBox>}
        <div className="mb-6">
          <FieldLabel htmlFor="reset-email">Email</FieldLabel>
          <TextInput
            id="reset-email"
            type="email"
            required
            autoFocus
            autoComplete="email"
            placeholder={EMAIL_PLACEHOLDER}
            value={email}
            disabled={busy}
            onChange={(e) => setEmail(e.target.value)}
          />
        </div>
        <Button type="submit" full busy={busy} busyLabel="Envoi en cours..." disabled={email === ""}>
          Envoyer le lien
        </Button>
      </form>
      <p className="mt-6 text-center text-sm">
        <Link to="/login" className="font-semibold text-brand hover:underline">
          Retour à la connexion
        </Link>
      </p>
    </div>
  );
}
