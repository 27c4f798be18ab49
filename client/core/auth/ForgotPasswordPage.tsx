import { useState } from "react";
import { Link } from "react-router";
import { CheckCircle2 } from "lucide-react";
import { sendPasswordReset } from "../firebase/backendFunctions";
import { Button, buttonClasses } from "../../ui/Button";
import { AuthFooterLink, AuthHeading, EmailField, ErrorBox } from "./fields";
import { callErrorMessage, isUnknownAccount } from "./messages";
import { useFormAction } from "./useFormAction";

export default function ForgotPasswordPage() {
  const [email, setEmail] = useState("");
  const [sent, setSent] = useState(false);

  const { busy, error, submit } = useFormAction(
    async () => {
      try {
        await sendPasswordReset({ email });
      } catch (failure) {
        // The page never tells whether an account exists: an unknown address reads as sent.
        if (!isUnknownAccount(failure)) throw failure;
      }
      setSent(true);
    },
    (failure) => {
      console.error("Reset password error:", failure);
      return callErrorMessage(failure);
    },
  );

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
      <AuthHeading title="Mot de passe oublié" subtitle="Entrez votre email pour recevoir un lien de réinitialisation" />
      <form onSubmit={submit} className="mt-8">
        {error && <ErrorBox>{error}</ErrorBox>}
        <EmailField id="reset-email" className="mb-6" value={email} disabled={busy} onChange={setEmail} />
        <Button type="submit" full busy={busy} busyLabel="Envoi en cours..." disabled={email === ""}>
          Envoyer le lien
        </Button>
      </form>
      <AuthFooterLink to="/login">Retour à la connexion</AuthFooterLink>
    </div>
  );
}
