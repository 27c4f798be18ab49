import { useState } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { toast } from "sonner";
import { resetPassword } from "../firebase/backendFunctions";
import { Button } from "../../ui/Button";
import { AuthFooterLink, AuthHeading, ErrorBox, FieldLabel, TextInput } from "./fields";
import { MIN_PASSWORD_LENGTH, callErrorMessage, newPasswordProblem } from "./messages";
import { useFormAction } from "./useFormAction";

/** "/reset-password?code=…": where the reset mail's link (or its typed code) leads. */
export default function ResetPasswordPage() {
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const [code, setCode] = useState(() => params.get("code") ?? "");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [problem, setProblem] = useState<string | null>(null);

  const { busy, error, submit } = useFormAction(async () => {
    await resetPassword({ code: code.trim(), newPassword: password });
    toast.success("Mot de passe modifié. Connectez-vous avec le nouveau.");
    navigate("/login", { replace: true });
  }, callErrorMessage);

  const onSubmit = (event: React.FormEvent) => {
    const found = newPasswordProblem(password, confirmation);
    setProblem(found);
    if (found) {
      event.preventDefault();
      return;
    }
    void submit(event);
  };

  const field = (id: string, label: string, value: string, onChange: (v: string) => void, extra: object) => (
    <div className="mb-5">
      <FieldLabel htmlFor={id}>{label}</FieldLabel>
      <TextInput id={id} required value={value} disabled={busy} onChange={(e) => onChange(e.target.value)} {...extra} />
    </div>
  );

  return (
    <div>
      <AuthHeading title="Nouveau mot de passe" subtitle="Entrez le code reçu par email et choisissez votre nouveau mot de passe" />
      <form onSubmit={onSubmit} className="mt-8" noValidate>
        {(problem ?? error) && <ErrorBox>{problem ?? error}</ErrorBox>}
        {field("reset-code", "Code de réinitialisation", code, setCode, {
          autoComplete: "one-time-code",
          autoFocus: code === "",
          placeholder: "XXXX-XXXX-XXXX-XXXX",
          spellCheck: false,
        })}
        {field("reset-password", "Nouveau mot de passe", password, setPassword, {
          type: "password",
          autoComplete: "new-password",
          autoFocus: code !== "",
          "aria-describedby": "reset-password-rule",
        })}
        <p id="reset-password-rule" className="-mt-3.5 mb-5 text-xs text-muted">
          Au moins {MIN_PASSWORD_LENGTH} caractères.
        </p>
        {field("reset-confirmation", "Confirmez le mot de passe", confirmation, setConfirmation, {
          type: "password",
          autoComplete: "new-password",
        })}
        <Button type="submit" full busy={busy} busyLabel="Enregistrement..." disabled={code.trim() === ""}>
          Enregistrer le mot de passe
        </Button>
      </form>
      <AuthFooterLink to="/login">Retour à la connexion</AuthFooterLink>
    </div>
  );
}
