export function StartPage() {
  return <div className="flex min-h-screen items-center justify-center">…</div>;
}
