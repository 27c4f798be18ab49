import { useState } from "react";
import { Link, useNavigate } from "react-router";
import { Eye, EyeOff } from "lucide-react";
import { signInWithEmailAndPassword } from "firebase/auth";
import { auth } from "../firebase/connection";
import { Button } from "../../ui/Button";
import { AuthFooterLink, AuthHeading, EmailField, ErrorBox, FieldLabel, TextInput } from "./fields";
import { loginErrorMessage } from "./messages";
import { useFormAction } from "./useFormAction";

export default function LoginPage() {
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);

  const { busy, error, submit } = useFormAction(async () => {
    const credential = await signInWithEmailAndPassword(auth, email, password);
    // The next page reads the organisation claim: make sure the token carries it.
    await credential.user.getIdToken(true);
    navigate("/dashboard", { replace: true });
  }, loginErrorMessage);

  return (
    <div>
      <AuthHeading title="Bienvenue !" subtitle="Connectez-vous à votre espace collaborateur" />
      <form onSubmit={submit} className="mt-8" noValidate={false}>
        {error && <ErrorBox>{error}</ErrorBox>}
        <EmailField id="login-email" className="mb-5" value={email} disabled={busy} onChange={setEmail} />
        <div className="mb-6">
          <FieldLabel
            htmlFor="login-password"
            aside={
              <Link to="/forgot-password" className="text-xs font-semibold text-brand hover:underline">
                Oublié ?
              </Link>
            }
          >
            Mot de passe
          </FieldLabel>
          <div className="relative">
            <TextInput
              id="login-password"
              type={showPassword ? "text" : "password"}
              required
              autoComplete="current-password"
              placeholder="Votre mot de passe"
              value={password}
              disabled={busy}
              onChange={(e) => setPassword(e.target.value)}
              className="pr-12"
            />
            <button
              type="button"
              tabIndex={-1}
              onClick={() => setShowPassword((v) => !v)}
              aria-label={showPassword ? "Masquer le mot de passe" : "Afficher le mot de passe"}
              className="absolute inset-y-0 right-0 flex w-12 items-center justify-center text-muted hover:text-ink"
            >
              {showPassword ? <EyeOff size={18} aria-hidden /> : <Eye size={18} aria-hidden />}
            </button>
          </div>
        </div>
        {/* elementtiming: lets the start-up benchmark see when the form is painted. */}
        <Button type="submit" full busy={busy} busyLabel="Connexion..." elementtiming="login-form">
          Se connecter
        </Button>
      </form>
      <AuthFooterLink to="/forgot-password">Mot de passe oublié ?</AuthFooterLink>
    </div>
  );
}
