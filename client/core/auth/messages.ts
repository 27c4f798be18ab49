const LOGIN_MESSAGES: Record<string, string> = {
  "auth/invalid-email": "Adresse email invalide.",
  "auth/user-not-found": "Aucun compte avec cet email.",
  "auth/wrong-password": "Email ou mot de passe incorrect.",
  "auth/invalid-credential": "Email ou mot de passe incorrect.",
  "auth/too-many-requests": "Trop de tentatives. Réessayez dans quelques minutes.",
};

export function loginErrorMessage(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  return (typeof code === "string" && LOGIN_MESSAGES[code]) || "Erreur de connexion. Veuillez réessayer.";
}

/** The reset page never tells whether an account exists. */
export function isUnknownAccount(error: unknown): boolean {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message.includes("user-not-found");
}

export const EMAIL_PLACEHOLDER = "prenom@entreprise.com";
