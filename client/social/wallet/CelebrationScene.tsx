// The coin celebration on screen: falling coins, confetti, the amount and its label.
import { useEffect, useMemo, useState } from "react";
import { formatCoins } from "../../core/format/coins";

const SHOWN_MS = 4000;
const FADE_MS = 400;
const COLOURS = ["#FBBF24", "#F59E0B", "#6366F1", "#8B5CF6", "#FFFFFF"];

interface Coin {
  left: number;
  delay: number;
  duration: number;
  size: number;
}

function randomCoins(count = 12): Coin[] {
  return Array.from({ length: count }, () => ({
    left: Math.random() * 100,
    delay: Math.random() * 1.5,
    duration: 2 + Math.random() * 1.5,
    size: 20 + Math.random() * 16,
  }));
}

async function throwConfetti(live: () => boolean): Promise<void> {
  const { default: confetti } = await import("canvas-confetti");
  if (!live()) return;
  const burst = { particleCount: 80, spread: 70, colors: COLOURS, zIndex: 210 };
  void confetti({ ...burst, origin: { x: 0.2, y: 0.5 } });
  void confetti({ ...burst, origin: { x: 0.8, y: 0.5 } });
  setTimeout(() => live() && void confetti({ particleCount: 60, spread: 120, origin: { x: 0.5, y: 0.3 }, colors: COLOURS, zIndex: 210 }), 200);
}

export default function CelebrationScene({ amount, label, onDone }: { amount: number; label: string; onDone: () => void }) {
  const coins = useMemo(() => randomCoins(), []);
  const [leaving, setLeaving] = useState(false);

  useEffect(() => {
    let live = true;
    throwConfetti(() => live).catch((error) => console.error("[celebration] Confetti error:", error));
    const fade = setTimeout(() => setLeaving(true), SHOWN_MS);
    const done = setTimeout(onDone, SHOWN_MS + FADE_MS);
    return () => {
      live = false;
      clearTimeout(fade);
      clearTimeout(done);
    };
  }, [onDone]);

  return (
    <div
      role="status"
      data-testid="celebration"
      onClick={onDone}
      className="fixed inset-0 z-[200] flex cursor-pointer items-center justify-center overflow-hidden bg-black/60"
      style={{ opacity: leaving ? 0 : 1, transition: `opacity ${FADE_MS}ms ease-out` }}
    >
      <style>{"@keyframes kv-coin-fall{from{transform:translateY(-10vh) rotate(0)}to{transform:translateY(110vh) rotate(540deg)}}"}</style>
      {coins.map((coin, i) => (
        <span
          key={i}
          aria-hidden
          className="absolute top-0 flex items-center justify-center rounded-full border-2 border-amber-300 bg-gradient-to-br from-yellow-300 to-amber-500 font-extrabold text-amber-900 shadow-lg"
          style={{
            left: `${coin.left}%`,
            width: coin.size,
            height: coin.size,
            fontSize: coin.size * 0.5,
            transform: "translateY(-10vh)",
            animation: `kv-coin-fall ${coin.duration}s ease-in ${coin.delay}s forwards`,
          }}
        >
          ɱ
        </span>
      ))}
      <div className="relative flex flex-col items-center gap-2 text-center text-white">
        <span className="text-6xl" aria-hidden>
          🎉
        </span>
        <span className="text-5xl font-extrabold text-amber-300">+{formatCoins(amount)} ɱ</span>
        <span className="text-xl font-bold">{label}</span>
        <span className="mt-4 text-sm text-white/70">Cliquez pour fermer</span>
      </div>
    </div>
  );
}
