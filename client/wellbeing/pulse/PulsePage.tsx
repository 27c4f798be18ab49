import { useEffect, useState } from "react";
import { Link } from "react-router";
import { ArrowDownRight, ArrowUpRight, CalendarPlus, Gamepad2, Gift, Lock, Minus, Smile, Swords, Trophy, type LucideIcon } from "lucide-react";
import { OverlayPage } from "../../ui/OverlayPage";
import { useFrameActions } from "../../core/layout/FrameActions";
import { SkeletonRows } from "../../ui/SkeletonRows";
import { LEADER_COLOR, MOOD_LEVELS, clampScore, dayChange, levelById, regularityCap, type EngagementSnapshot } from "./pulseLevels";
import { useMyPulse } from "./useMyPulse";

const ACTIONS: { label: string; color: string; icon: LucideIcon; to?: string }[] = [
  { label: "Créer des événements", color: "#EC4899", icon: CalendarPlus, to: "/create-event" },
  { label: "Défier ses collègues", color: "#F97316", icon: Swords, to: "/create-challenge" },
  { label: "Participer aux jeux", color: "#6366F1", icon: Gamepad2, to: "/dashboard?tab=games" },
  // No address: opens the gift dialog the frame offers.
  { label: "Être généreux avec ses collègues", color: "#10B981", icon: Gift },
  { label: "Participer aux pronostics", color: "#8B5CF6", icon: Trophy, to: "/dashboard?tab=pronos" },
  { label: "Donner son mood régulièrement", color: "#F59E0B", icon: Smile, to: "/checkin" },
];

function ScoreRing({ score, color }: { score: number; color: string }) {
  const size = 140;
  const stroke = 12;
  const radius = (size - stroke) / 2;
  const circumference = 2 * Math.PI * radius;
  const [shown, setShown] = useState(0);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setShown(clampScore(score)));
    return () => cancelAnimationFrame(frame);
  }, [score]);
  return (
    <div className="relative" style={{ width: size, height: size }}>
      <svg width={size} height={size} aria-hidden>
        <circle cx={size / 2} cy={size / 2} r={radius} fill="none" stroke="rgba(255,255,255,0.1)" strokeWidth={stroke} />
        <circle
          cx={size / 2}
          cy={size / 2}
          r={radius}
          fill="none"
          stroke={color}
          strokeWidth={stroke}
          strokeLinecap="round"
          strokeDasharray={circumference}
          strokeDashoffset={circumference * (1 - shown / 100)}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
          style={{ transition: "stroke-dashoffset 900ms ease-out" }}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className="text-4xl font-extrabold" data-testid="pulse-score">
          {Math.round(score)}
        </span>
        <span className="text-xs text-white/60">/100</span>
      </div>
    </div>
  );
}

function Header({ snapshot }: { snapshot: EngagementSnapshot }) {
  const level = levelById(snapshot.level);
  const Icon = level.icon;
  const change = dayChange(snapshot);
  const tone = change > 0 ? "text-positive" : change < 0 ? "text-danger" : "text-slate-muted";
  const Arrow = change > 0 ? ArrowUpRight : change < 0 ? ArrowDownRight : Minus;
  return (
    <section className="flex items-center gap-8 rounded-3xl bg-night p-8 text-white" aria-label="Mon score">
      <ScoreRing score={snapshot.moodScore ?? 0} color={level.color} />
      <div className="flex flex-col gap-3">
        <span className="inline-flex w-fit items-center gap-1.5 rounded-full px-3 py-1 text-sm font-bold" style={{ backgroundColor: `${level.color}40`, color: level.color }} data-testid="level-chip">
          <Icon size={16} aria-hidden />
          {level.label}
        </span>
        <p className="text-sm text-white/80">{level.description}</p>
        <p className={`inline-flex items-center gap-1 text-sm font-semibold ${tone}`} data-testid="day-change">
          <Arrow size={16} aria-hidden />
          {(change >= 0 ? "+" : "") + change + " vs hier"}
        </p>
      </div>
    </section>
  );
}

function CapCard({ snapshot }: { snapshot: EngagementSnapshot }) {
  const cap = regularityCap(snapshot);
  if (!cap) return null;
  return (
    <section className="rounded-2xl border border-line bg-surface p-5">
      <div className="flex items-start gap-3">
        <Lock size={20} color={LEADER_COLOR} aria-hidden />
        <div className="flex-1">
          <p className="text-xs font-bold uppercase tracking-wider" style={{ color: LEADER_COLOR }}>
            Plafond régularité actif
          </p>
          <p className="mt-1 text-sm">{cap.text}</p>
          <div className="mt-3 flex items-center gap-3">
            <div className="h-2 flex-1 overflow-hidden rounded-full bg-surface-2">
              <div className="h-full rounded-full" style={{ width: `${cap.width}%`, backgroundColor: LEADER_COLOR }} />
            </div>
            <span className="text-xs font-semibold">{`${cap.progressDays}/${cap.target} jours`}</span>
          </div>
        </div>
      </div>
    </section>
  );
}

function Levels({ snapshot }: { snapshot: EngagementSnapshot }) {
  const current = levelById(snapshot.level);
  const currentIndex = MOOD_LEVELS.indexOf(current);
  return (
    <section className="rounded-2xl border border-line bg-surface p-5">
      <h2 className="font-bold">Votre niveau de pulse</h2>
      <p className="text-sm text-muted">6 niveaux à débloquer, il suffit de créer l'ambiance !</p>
      <div className="mt-4 grid grid-cols-3 gap-3 lg:grid-cols-6">
        {MOOD_LEVELS.map((level, i) => {
          const Icon = level.icon;
          const isCurrent = i === currentIndex;
          const unlocked = i < currentIndex;
          return (
            <div
              key={level.id}
              data-testid={`level-${level.id}`}
              data-state={isCurrent ? "current" : unlocked ? "unlocked" : "locked"}
              className={`flex flex-col items-center gap-1.5 rounded-2xl border-2 p-3 text-center ${isCurrent ? "bg-night text-white" : "border-transparent bg-surface-2"} ${!isCurrent && !unlocked ? "opacity-50 grayscale" : ""}`}
              style={isCurrent ? { borderColor: level.color } : undefined}
            >
              <span className="flex h-9 w-9 items-center justify-center rounded-full" style={{ backgroundColor: unlocked || isCurrent ? `${level.color}26` : "rgba(148,163,184,0.15)" }}>
                <Icon size={18} color={unlocked || isCurrent ? level.color : "#94A3B8"} aria-hidden />
              </span>
              <span className="text-sm font-bold">{level.label}</span>
              <span className="text-xs text-muted">{`${level.min}–${level.max}`}</span>
              {isCurrent && (
                <span className="rounded-full px-2 py-0.5 text-xs font-bold" style={{ backgroundColor: level.color, color: "#0f172a" }}>
                  {"Toi · " + Math.round(snapshot.moodScore ?? 0)}
                </span>
              )}
            </div>
          );
        })}
      </div>
    </section>
  );
}

function Actions() {
  const { openGiftDialog } = useFrameActions();
  return (
    <section className="rounded-2xl border border-line bg-surface p-5">
      <h2 className="font-bold">Comment augmenter son Pulse ?</h2>
      <p className="text-sm text-muted">Passe à l'action ✨</p>
      <div className="mt-4 grid grid-cols-2 gap-3 lg:grid-cols-3">
        {ACTIONS.map((a) => {
          const Icon = a.icon;
          const content = (
            <>
              <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl" style={{ backgroundColor: `${a.color}26` }}>
                <Icon size={18} color={a.color} aria-hidden />
              </span>
              <span className="text-sm font-semibold">{a.label}</span>
            </>
          );
          const className = "flex items-center gap-3 rounded-xl border border-line p-3 transition";
          return a.to ? (
            <Link key={a.label} to={a.to} className={`${className} hover:bg-surface-2`}>
              {content}
            </Link>
          ) : (
            <button key={a.label} type="button" onClick={openGiftDialog} className={`${className} text-left hover:bg-surface-2`}>
              {content}
            </button>
          );
        })}
      </div>
    </section>
  );
}

export default function PulsePage() {
  const { isLoading, snapshot } = useMyPulse();
  return (
    <OverlayPage title="Mon Pulse">
      {isLoading ? (
        <SkeletonRows rows={3} height={140} />
      ) : !snapshot ? (
        <div className="rounded-2xl border border-line bg-surface p-8 text-center">
          <h2 className="text-lg font-bold">Pulse en préparation</h2>
          <p className="mt-2 text-sm text-muted">Ton score d'engagement sera calculé cette nuit. Reviens demain matin pour découvrir ton premier Pulse.</p>
        </div>
      ) : (
        <div className="flex flex-col gap-5">
          <Header snapshot={snapshot} />
          <CapCard snapshot={snapshot} />
          <Levels snapshot={snapshot} />
          <Actions />
        </div>
      )}
    </OverlayPage>
  );
}
