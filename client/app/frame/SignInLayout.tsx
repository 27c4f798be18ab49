import { useEffect, useState } from "react";
import { Outlet } from "react-router";

export const SLIDES = [
  { title: "Exprimez votre ressenti", text: "Check-in hebdomadaire anonyme en 30 secondes. Votre voix compte." },
  { title: "Suivez votre bien-être", text: "Visualisez vos tendances mood et votre évolution semaine après semaine." },
  { title: "Jouez avec vos collègues", text: "Blind tests, quiz et défis 1v1 pour renforcer les liens entre collègues." },
  { title: "Gagnez des Vevuv", text: "Chaque check-in, chaque victoire rapporte des Vevuv à offrir ou convertir." },
  { title: "100% anonyme", text: "Vos réponses sont agrégées et jamais individualisées. Confidentialité garantie." },
];

const SLIDE_MS = 5000;

function Slides() {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = window.setInterval(() => setIndex((i) => (i + 1) % SLIDES.length), SLIDE_MS);
    return () => window.clearInterval(timer);
  }, []);
  const slide = SLIDES[index];
  return (
    <div className="relative hidden flex-1 overflow-hidden lg:flex">
      <img src="/assets/login-bg.webp" alt="" className="absolute inset-0 h-full w-full object-cover" />
      <div className="relative mt-auto w-full p-12 text-white">
        <p key={slide.title} className="text-3xl font-bold">
          {slide.title}
        </p>
        <p className="mt-3 max-w-md text-base text-white/80">{slide.text}</p>
        <div className="mt-8 flex gap-2">
          {SLIDES.map((s, i) => (
            <button
              key={s.title}
              type="button"
              aria-label={s.title}
              onClick={() => setIndex(i)}
              className={`h-1.5 rounded-full transition-all ${i === index ? "w-8 bg-white" : "w-3 bg-white/40"}`}
            />
          ))}
        </div>
      </div>
    </div>
  );
}

/** The public layout of the sign-in pages: the form column beside the product's slides. */
export function SignInLayout() {
  return (
    <div className="flex min-h-screen bg-page text-ink">
      <main className="flex w-full flex-col justify-center px-8 py-12 lg:w-[520px] lg:shrink-0 lg:px-16">
        <div className="mb-10 flex items-center gap-3">
          <img src="/favicon.svg" alt="" width={40} height={40} />
          <span className="text-xl font-bold">Kelvari</span>
        </div>
        <div className="w-full max-w-sm">
          <Outlet />
        </div>
      </main>
      <Slides />
    </div>
  );
}
