import type { InputHTMLAttributes, ReactNode } from "react";
import { Link } from "react-router";
import { EMAIL_PLACEHOLDER } from "./messages";

export function FieldLabel({ htmlFor, children }: { htmlFor: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className="mb-1.5 block text-sm font-semibold text-ink">
      {children}
    </label>
  );
}

export function TextInput(props: InputHTMLAttributes<HTMLInputElement>) {
  return (
    <input
      {...props}
      className={`w-full rounded-xl border border-line bg-surface px-4 py-3 text-sm text-ink outline-none transition placeholder:text-muted focus:border-brand focus:ring-2 focus:ring-brand/30 disabled:opacity-60 ${props.className ?? ""}`}
    />
  );
}

export function ErrorBox({ children }: { children: ReactNode }) {
  return (
    <div role="alert" className="mb-5 rounded-xl border border-danger/40 bg-danger/10 px-4 py-3 text-sm text-danger">
      {children}
    </div>
  );
}

/** The title and the line under it that open every sign-in page. */
export function AuthHeading({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <>
      <h1 className="text-3xl font-bold">{title}</h1>
      <p className="mt-2 text-sm text-muted">{subtitle}</p>
    </>
  );
}

/** The labelled email field of the sign-in forms; focused first, the browser may fill it. */
export function EmailField({
  id,
  className,
  value,
  disabled,
  onChange,
}: {
  id: string;
  className: string;
  value: string;
  disabled: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <div className={className}>
      <FieldLabel htmlFor={id}>Email</FieldLabel>
      <TextInput
        id={id}
        type="email"
        required
        autoFocus
        autoComplete="email"
        placeholder={EMAIL_PLACEHOLDER}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      />
    </div>
  );
}

/** The centred link under a sign-in form, to the other page of the pair. */
export function AuthFooterLink({ to, children }: { to: string; children: ReactNode }) {
  return (
    <p className="mt-6 text-center text-sm">
      <Link to={to} className="font-semibold text-brand hover:underline">
        {children}
      </Link>
    </p>
  );
}
