/** A page whose real content is not built yet: its title and a short line. */
export function PlaceholderPage({ title }: { title: string }) {
  return (
    <section className="mx-auto max-w-3xl px-6 py-10">
      <h1 className="text-2xl font-bold text-ink">{title}</h1>
      <p className="mt-2 text-sm text-muted">Cette page arrive bientôt.</p>
    </section>
  );
}
