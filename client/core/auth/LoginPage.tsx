import { useState } from "react";
import { Link, Navigate, useNavigate } from "react-router";
import { Eye, EyeOff } from "lucide-react";
import { signInWithEmailAndPassword } from "firebase/auth";
import { auth } from "../firebase/connection";
import { useAuth } from "../session/AuthProvider";
import { Button } from "../../ui/Button";
import { AuthFooterLink, AuthHeading, EmailField, ErrorBox, TextInput } from "./fields";
import { loginErrorMessage } from "./messages";
import { useFormAction } from "./useFormAction";

export default function LoginPage() {
  const navigate = useNavigate();
  const { isLoading, isAuthenticated } = useAuth();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [showPassword, setShowPassword] = useState(false);

  const { busy, error, submit } = useFormAction(async () => {
    const credential = await signInWithEmailAndPassword(auth, email, password);
    // The next page reads the organisation claim: make sure the token carries it.
    await credential.user.getIdToken(true);
    navigate("/dashboard", { replace: true });
  }, loginErrorMessage);

  // Someone already signed in has nothing to do here; a sign-in under way navigates itself,
  // once the token carries the organisation.
  if (!isLoading && isAuthenticated && !busy) return <Navigate to="/dashboard" replace />;

  return (
    <div>
      <AuthHeading title="Bienvenue !" subtitle="Connectez-vous à votre espace collaborateur" />
      {/* One grid, so that "Oublié ?" sits beside the password label while coming after the
          submit button for the Tab key: Email → Mot de passe → Se connecter → links. */}
      <form onSubmit={submit} className="mt-8 grid grid-cols-[1fr_auto] items-center">
        {error && (
          <div className="col-span-2 row-start-1">
            <ErrorBox>{error}</ErrorBox>
          </div>
        )}
        <EmailField id="login-email" className="col-span-2 row-start-2 mb-5" value={email} disabled={busy} onChange={setEmail} />
        <label htmlFor="login-password" className="col-start-1 row-start-3 mb-1.5 text-sm font-semibold text-ink">
          Mot de passe
        </label>
        <div className="relative col-span-2 row-start-4 mb-6">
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
        {/* elementtiming: lets the start-up benchmark see when the form is painted. */}
        <Button type="submit" full busy={busy} busyLabel="Connexion..." elementtiming="login-form" className="col-span-2 row-start-5">
          Se connecter
        </Button>
        <Link
          to="/forgot-password"
          className="col-start-2 row-start-3 mb-1.5 justify-self-end text-xs font-semibold text-brand hover:underline"
        >
          Oublié ?
        </Link>
      </form>
      <AuthFooterLink to="/forgot-password">Mot de passe oublié ?</AuthFooterLink>
    </div>
  );
}
