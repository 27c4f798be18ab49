import { useRef, useState, type ReactNode } from "react";
import { Camera, Check, LogOut, Moon, Pencil, Sun, Trash2, X } from "lucide-react";
import { Avatar } from "../../ui/Avatar";
import { Button } from "../../ui/Button";
import { ConfirmDialog } from "../../ui/ConfirmDialog";
import { OverlayPage } from "../../ui/OverlayPage";
import { Spinner } from "../../ui/Spinner";
import { errorMessage } from "../firebase/errors";
import { useRequiredAuth } from "../session/AuthProvider";
import { useSignOutToLogin } from "../session/useSignOutToLogin";
import { useOrg } from "../session/OrgProvider";
import { updateUserPhoto, updateUserPseudo } from "../session/users";
import { avatarInitials } from "../session/userRules";
import { useTheme } from "../theme/ThemeProvider";
import { deletionConfirmed, roleBadge, serviceLabel, shownName } from "./accountRules";
import { uploadAvatar } from "./avatarUpload";

const PSEUDO_MAX = 50;
const PSEUDO_MIN = 3;

const Card = ({ title, children }: { title?: string; children: ReactNode }) => (
  <section className="rounded-2xl border border-line bg-surface p-5">
    {title && <h2 className="mb-3 font-bold">{title}</h2>}
    {children}
  </section>
);

const Field = ({ label, children }: { label: string; children: ReactNode }) => (
  <div className="py-2">
    <p className="text-[11px] font-bold uppercase tracking-wider text-muted">{label}</p>
    <div className="mt-0.5 text-sm">{children}</div>
  </div>
);

function AvatarEditor() {
  const { user, orgId, uid } = useRequiredAuth();
  const [busy, setBusy] = useState(false);
  const chooser = useRef<HTMLInputElement>(null);

  const run = async (work: () => Promise<void>, tag: string) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      console.error(tag, error);
    } finally {
      setBusy(false);
    }
  };
  const choose = (file: File | undefined) => {
    if (chooser.current) chooser.current.value = "";
    if (!file) return;
    void run(async () => {
      const { url, path } = await uploadAvatar(orgId, uid, file);
      await updateUserPhoto(orgId, uid, url, path);
    }, "Avatar upload error:");
  };

  return (
    <div className="group relative">
      <button type="button" aria-label="Changer l'avatar" onClick={() => chooser.current?.click()} disabled={busy} className="relative block rounded-full">
        <Avatar photoURL={user.photoURL} initials={avatarInitials(user.pseudo, user.displayName)} size={64} />
        <span className="absolute inset-0 flex items-center justify-center rounded-full bg-black/50 text-white opacity-0 transition group-hover:opacity-100" aria-hidden>
          <Camera size={20} />
        </span>
        {busy && (
          <span className="absolute inset-0 flex items-center justify-center rounded-full bg-black/60 text-white">
            <Spinner />
          </span>
        )}
      </button>
      {user.photoURL && !busy && (
        <button
          type="button"
          title="Supprimer l'avatar"
          aria-label="Supprimer l'avatar"
          onClick={() => run(() => updateUserPhoto(orgId, uid, null, null), "Remove avatar error:")}
          className="absolute -right-1 -top-1 flex h-5 w-5 items-center justify-center rounded-full bg-danger text-white shadow"
        >
          <X size={12} aria-hidden />
        </button>
      )}
      <input ref={chooser} type="file" accept="image/*" className="hidden" data-testid="avatar-input" onChange={(e) => choose(e.target.files?.[0])} />
    </div>
  );
}

function PseudoField() {
  const { user, orgId, uid } = useRequiredAuth();
  const current = user.pseudo || user.displayName || "";
  const [editing, setEditing] = useState(false);
  const [value, setValue] = useState(current);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const cancel = () => {
    setEditing(false);
    setValue(current);
    setError(null);
  };
  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      await updateUserPseudo(orgId, uid, value);
      setEditing(false);
    } catch (caught) {
      setError(errorMessage(caught) || "Le pseudo n'a pas pu être enregistré.");
    } finally {
      setSaving(false);
    }
  };

  if (!editing) {
    return (
      <div className="flex items-center gap-2">
        <span data-testid="account-pseudo">{current || "—"}</span>
        <button
          type="button"
          aria-label="Modifier le pseudo"
          onClick={() => {
            setValue(current);
            setEditing(true);
          }}
          className="rounded-lg p-1 text-muted hover:bg-surface-2 hover:text-ink"
        >
          <Pencil size={14} aria-hidden />
        </button>
      </div>
    );
  }
  const icon = "rounded-lg p-1.5 disabled:cursor-not-allowed disabled:opacity-40";
  return (
    <div>
      <div className="flex items-center gap-2">
        <input
          autoFocus
          aria-label="Pseudo"
          value={value}
          maxLength={PSEUDO_MAX}
          onChange={(e) => setValue(e.target.value)}
          onKeyDown={(e) => e.key === "Escape" && cancel()}
          className="min-w-0 flex-1 rounded-lg border border-line bg-page px-2 py-1 outline-none focus:border-brand"
        />
        <button type="button" aria-label="Enregistrer le pseudo" onClick={save} disabled={saving || value.trim().length < PSEUDO_MIN} className={`${icon} bg-success/15 text-success`}>
          {saving ? <Spinner size={14} /> : <Check size={14} aria-hidden />}
        </button>
        <button type="button" aria-label="Annuler" onClick={cancel} className={`${icon} text-muted hover:bg-surface-2`}>
          <X size={14} aria-hidden />
        </button>
      </div>
      {error && (
        <p className="mt-1 text-xs text-danger" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function ProfileCard() {
  const { user } = useRequiredAuth();
  const { org, getServiceById } = useOrg();
  return (
    <Card>
      <div className="flex items-center gap-4">
        <AvatarEditor />
        <div className="min-w-0">
          <p className="truncate text-lg font-bold">{shownName(user)}</p>
          <p className="truncate text-sm text-muted">{user.email}</p>
          <span className="mt-1 inline-block rounded-full bg-brand/15 px-2 py-0.5 text-xs font-bold text-brand" data-testid="account-role">
            {roleBadge(user.role)}
          </span>
        </div>
      </div>
      <div className="mt-4 divide-y divide-line">
        <Field label="Pseudo">
          <PseudoField />
        </Field>
        <Field label="Email">{user.email || "—"}</Field>
        <Field label="Service">{serviceLabel(user.primaryServiceId, (id) => getServiceById(id)?.name)}</Field>
        <Field label="Organisation">{org?.name || "—"}</Field>
      </div>
    </Card>
  );
}

function AppearanceCard() {
  const { theme, setTheme } = useTheme();
  const choice = (value: "dark" | "light", label: string, icon: ReactNode) => (
    <Button variant={theme === value ? "primary" : "secondary"} aria-pressed={theme === value} onClick={() => setTheme(value)} icon={icon} className="flex-1">
      {label}
    </Button>
  );
  return (
    <Card title="Apparence">
      <div className="flex gap-3">
        {choice("dark", "Sombre", <Moon size={16} aria-hidden />)}
        {choice("light", "Clair", <Sun size={16} aria-hidden />)}
      </div>
    </Card>
  );
}

function DeletionZone() {
  const { user } = useRequiredAuth();
  const { leave } = useSignOutToLogin();
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const start = () => {
    setTyped("");
    setError(null);
    setOpen(true);
  };
  const confirm = async () => {
    setBusy(true);
    setError(null);
    try {
      const { deleteMyAccount } = await import("../firebase/backendFunctions");
      await deleteMyAccount({});
      await leave();
    } catch (caught) {
      setError(errorMessage(caught) || "La suppression a échoué.");
      setBusy(false);
    }
  };

  return (
    <section className="rounded-2xl border border-danger/40 bg-danger/5 p-5">
      <h2 className="font-bold text-danger">Zone de suppression</h2>
      <p className="mt-2 text-sm text-muted">
        Supprimer ton compte est définitif. Tes données personnelles seront effacées (profil, wallet, notifications) et les historiques anonymisés (pronos, jeux, défis, mur).
      </p>
      <Button variant="danger" className="mt-4" onClick={start} icon={<Trash2 size={16} aria-hidden />}>
        Supprimer mon compte
      </Button>
      <ConfirmDialog
        open={open}
        onOpenChange={setOpen}
        title="Supprimer définitivement mon compte"
        description="Cette action est irréversible. Tu perdras immédiatement accès à Kelvari, ton wallet, tes inscriptions et tout historique personnel. Les références à ton profil (pronos, mur, etc.) seront anonymisées."
        confirmLabel="Supprimer définitivement"
        busy={busy}
        busyLabel="Suppression en cours…"
        confirmDisabled={!deletionConfirmed(typed, user.email)}
        destructive
        onConfirm={confirm}
      >
        <label className="mt-4 flex flex-col gap-1.5 text-sm font-semibold">
          Pour confirmer, retape ton email :
          <input
            type="email"
            autoComplete="off"
            value={typed}
            disabled={busy}
            onChange={(e) => setTyped(e.target.value)}
            placeholder={user.email}
            className="rounded-xl border border-line bg-page px-3 py-2 font-normal outline-none focus:border-danger"
          />
        </label>
        {error && (
          <p className="mt-2 text-sm text-danger" role="alert">
            {error}
          </p>
        )}
      </ConfirmDialog>
    </section>
  );
}

function SignOutButton() {
  const { leave, busy } = useSignOutToLogin();
  return (
    <Button variant="secondary" full onClick={leave} busy={busy} icon={<LogOut size={16} aria-hidden />}>
      Se deconnecter
    </Button>
  );
}

export default function AccountPage() {
  return (
    <OverlayPage title="Mon compte">
      <div className="flex max-w-[512px] flex-col gap-4">
        <ProfileCard />
        <AppearanceCard />
        <SignOutButton />
        <DeletionZone />
      </div>
    </OverlayPage>
  );
}
