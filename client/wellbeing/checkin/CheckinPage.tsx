import { useEffect, useRef, useState } from "react";
import { Link, useNavigate } from "react-router";
import { ArrowLeft, CheckCircle2, HeartPulse, Palmtree } from "lucide-react";
import { SkeletonRows } from "../../ui/SkeletonRows";
import { Button } from "../../ui/Button";
import { CATEGORY_KEYS, CATEGORY_LABELS, type CategoryKey, type CheckinAnswers, type WorkStatus } from "../core/checkinModel";
import { useCheckin, useCheckinStatus } from "../core/checkinHooks";
import { ABSENCE_REWARD_TEXT, QUESTIONS, SITUATIONS, VALUE_COLORS, VALUE_TINTS, WORKING_REWARD_TEXT, scoreColors, verdict } from "./checkinTexts";

const SUBTITLE = "Votre honnêteté est précieuse ✨";
const STEPS = 6;
const NEXT_QUESTION_DELAY_MS = 300;

type Result = { status: "working"; score: number; answers: CheckinAnswers } | { status: "on_leave" | "sick" };

function Progress({ value }: { value: number }) {
  return (
    <div className="mb-6" aria-label={`Étape ${value} sur ${STEPS}`}>
      <div className="h-1.5 w-full overflow-hidden rounded-full bg-surface-2">
        <div className="h-full rounded-full bg-gradient-to-r from-indigo to-brand transition-all" style={{ width: `${(value / STEPS) * 100}%` }} />
      </div>
      <p className="mt-2 text-right text-xs text-muted">
        {value}/{STEPS}
      </p>
    </div>
  );
}

function Gauge({ value }: { value: number }) {
  return (
    <span className="flex items-center gap-1" aria-hidden>
      {VALUE_COLORS.map((color, i) => (
        <span
          key={color}
          className="rounded-full"
          style={{ backgroundColor: i < value ? color : "rgba(148,163,184,0.25)", width: i + 1 === value ? 12 : 8, height: i + 1 === value ? 12 : 8 }}
        />
      ))}
    </span>
  );
}

function DoneCard({ weekLabel, score }: { weekLabel: string; score?: number }) {
  return (
    <div className="mx-auto max-w-lg rounded-2xl border border-line bg-surface p-8 text-center">
      <CheckCircle2 className="mx-auto mb-3 text-success" size={40} aria-hidden />
      <h1 className="text-xl font-bold">Déjà fait cette semaine</h1>
      <p className="mt-2 text-sm text-muted">
        {"Check-in complété pour " + weekLabel + "."}
        {score !== undefined && ` Score : ${score.toFixed(1)}/5`}
        <Link to="/dashboard" className="font-semibold text-brand hover:underline">
          {" Retour au dashboard"}
        </Link>
      </p>
    </div>
  );
}

function StatusUnavailable({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div role="alert" className="mx-auto max-w-lg rounded-2xl border border-line bg-surface p-8 text-center">
      <h1 className="text-xl font-bold">Check-in indisponible</h1>
      <p className="mt-2 text-sm text-muted">Impossible de vérifier ton check-in de la semaine pour le moment.</p>
      <p className="mt-1 text-xs text-muted">{message}</p>
      <Button variant="secondary" className="mt-5" onClick={onRetry}>
        Réessayer
      </Button>
    </div>
  );
}

function ResultOverlay({ result, onClose }: { result: Result; onClose: () => void }) {
  const [filled, setFilled] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setFilled(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  const reward = result.status === "working" ? WORKING_REWARD_TEXT : ABSENCE_REWARD_TEXT;
  return (
    <div role="dialog" aria-modal="true" aria-label="Résultat du check-in" className="fixed inset-0 z-[90] flex items-center justify-center overflow-y-auto bg-night/95 p-6 text-white">
      <div className="w-full max-w-md text-center">
        <div className="mb-6 flex justify-center gap-2">
          <span className="rounded-full bg-white/10 px-3 py-1 text-sm font-semibold">
            <CheckCircle2 className="mr-1 inline" size={14} aria-hidden />
            {" Enregistré"}
          </span>
          <span className="rounded-full bg-warning/20 px-3 py-1 text-sm font-semibold text-warning">{reward}</span>
        </div>
        {result.status === "working" ? <WorkingResult score={result.score} answers={result.answers} filled={filled} /> : <AbsenceResult status={result.status} />}
        <Button className="mt-8" onClick={onClose}>
          Fermer
        </Button>
      </div>
    </div>
  );
}

function WorkingResult({ score, answers, filled }: { score: number; answers: CheckinAnswers; filled: boolean }) {
  const radius = 68;
  const circumference = 2 * Math.PI * radius;
  const colors = scoreColors(score);
  return (
    <>
      <svg width={180} height={180} viewBox="0 0 180 180" className="mx-auto" role="img" aria-label={`Score ${score.toFixed(1)} sur 5`}>
        <defs>
          <linearGradient id="checkin-ring" x1="0" y1="0" x2="1" y2="1">
            <stop offset="0%" stopColor={colors.from} />
            <stop offset="100%" stopColor={colors.to} />
          </linearGradient>
        </defs>
        <circle cx={90} cy={90} r={radius} fill="none" stroke="rgba(255,255,255,0.1)" strokeWidth={14} />
        <circle
          cx={90}
          cy={90}
          r={radius}
          fill="none"
          stroke="url(#checkin-ring)"
          strokeWidth={14}
          strokeLinecap="round"
          strokeDasharray={circumference}
          strokeDashoffset={filled ? circumference * (1 - score / 5) : circumference}
          transform="rotate(-90 90 90)"
          style={{ transition: "stroke-dashoffset 1s ease-out" }}
        />
        <text x={90} y={92} textAnchor="middle" fill="white" fontSize={34} fontWeight={800}>
          {score.toFixed(1)}
        </text>
        <text x={90} y={116} textAnchor="middle" fill="rgba(255,255,255,0.6)" fontSize={14}>
          /5
        </text>
      </svg>
      <p className="mt-3 text-2xl font-bold" style={{ color: colors.from }}>
        {verdict(score)}
      </p>
      <div className="mt-6 rounded-2xl bg-white/5 p-4 text-left">
        <h2 className="mb-2 text-sm font-semibold text-white/70">Vos scores</h2>
        <ul className="space-y-1.5">
          {QUESTIONS.map((q) => (
            <li key={q.key} className="flex items-center justify-between text-sm">
              <span>{CATEGORY_LABELS[q.key]}</span>
              <span className="font-bold" style={{ color: q.color }}>
                {answers[q.key]}
              </span>
            </li>
          ))}
        </ul>
      </div>
    </>
  );
}

function AbsenceResult({ status }: { status: "on_leave" | "sick" }) {
  const leave = status === "on_leave";
  const Icon = leave ? Palmtree : HeartPulse;
  const color = leave ? "#F59E0B" : "#22C55E";
  return (
    <>
      <div className="mx-auto flex h-24 w-24 items-center justify-center rounded-full" style={{ backgroundColor: `${color}26` }}>
        <Icon size={48} color={color} aria-hidden />
      </div>
      <h2 className="mt-4 text-2xl font-bold" style={{ color }}>
        {leave ? "Profitez bien !" : "Prenez soin de vous"}
      </h2>
      <p className="mt-2 text-white/70">{leave ? "Votre absence a été enregistrée. Reposez-vous bien !" : "Votre absence a été enregistrée. Bon rétablissement !"}</p>
    </>
  );
}

export default function CheckinPage() {
  const navigate = useNavigate();
  const status = useCheckinStatus();
  const checkin = useCheckin();
  const [step, setStep] = useState(0);
  const [answers, setAnswers] = useState<Partial<CheckinAnswers>>({});
  const [result, setResult] = useState<Result | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  if (result) return <ResultOverlay result={result} onClose={() => navigate("/dashboard")} />;
  if (status.isLoading || !status.isReady) {
    return (
      <div className="mx-auto max-w-xl" data-testid="checkin-loading">
        <SkeletonRows rows={4} height={64} />
      </div>
    );
  }
  // A failed read offers no submission; say so instead of claiming the week is done.
  if (status.error) return <StatusUnavailable message={status.error.message} onRetry={status.refresh} />;
  if (status.hasCheckedInThisWeek) return <DoneCard weekLabel={status.weekLabel} score={status.existingCheckin?.score} />;

  const chooseSituation = async (value: WorkStatus) => {
    if (value === "working") {
      setStep(1);
      return;
    }
    checkin.clearError();
    try {
      await checkin.submitCheckin(undefined, value);
      setResult({ status: value });
    } catch {
      // The error stays in the view state and shows on the next question screen.
    }
  };

  const answer = async (key: CategoryKey, value: number) => {
    const next = { ...answers, [key]: value };
    setAnswers(next);
    if (step < 5) {
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setStep((s) => Math.min(s + 1, 5)), NEXT_QUESTION_DELAY_MS);
      return;
    }
    const complete = Object.fromEntries(CATEGORY_KEYS.map((k) => [k, next[k] ?? 3])) as CheckinAnswers;
    checkin.clearError();
    try {
      await checkin.submitCheckin(complete, "working");
      setResult({ status: "working", score: CATEGORY_KEYS.reduce((sum, k) => sum + complete[k], 0) / 5, answers: complete });
    } catch {
      // Shown in the error box of this screen.
    }
  };

  if (step === 0) {
    return (
      <div className="mx-auto max-w-xl">
        <Progress value={1} />
        <h1 className="text-2xl font-bold">Comment se passe ta semaine ?</h1>
        <p className="mt-1 text-sm text-muted">{SUBTITLE}</p>
        <div className="mt-6 flex flex-col gap-3">
          {SITUATIONS.map((s) => (
            <button
              key={s.value}
              type="button"
              disabled={checkin.isSubmitting}
              onClick={() => chooseSituation(s.value)}
              className="flex items-center gap-4 rounded-2xl border-2 border-line bg-surface p-4 text-left transition hover:brightness-110 disabled:opacity-60"
              style={{ borderColor: `${s.color}66` }}
            >
              <span className="h-10 w-10 shrink-0 rounded-full" style={{ backgroundColor: s.color }} aria-hidden />
              <span>
                <span className="block font-bold" style={{ color: s.color }}>
                  {s.label}
                </span>
                <span className="block text-sm text-muted">{s.description}</span>
              </span>
            </button>
          ))}
        </div>
        <p className="mt-4 text-center text-xs text-muted">Sélectionnez votre situation</p>
      </div>
    );
  }

  const question = QUESTIONS[step - 1];
  const selected = answers[question.key];
  return (
    <div className="mx-auto max-w-xl">
      <button type="button" onClick={() => setStep(step - 1)} className="mb-4 inline-flex items-center gap-1 text-sm text-muted hover:text-ink">
        <ArrowLeft size={16} aria-hidden /> Retour
      </button>
      <Progress value={step + 1} />
      <h1 className="text-2xl font-bold" style={{ color: question.color }}>
        {question.question}
      </h1>
      <p className="mt-1 text-sm text-muted">{SUBTITLE}</p>
      <div className="mt-4 flex items-center justify-center gap-2 text-xs text-muted">
        <span>Négatif</span>
        {VALUE_COLORS.map((c) => (
          <span key={c} className="h-2 w-2 rounded-full" style={{ backgroundColor: c }} aria-hidden />
        ))}
        <span>Positif</span>
      </div>
      <div className="mt-4 flex flex-col gap-2" role="radiogroup" aria-label={question.question}>
        {question.options.map((label, i) => {
          const value = i + 1;
          const isSelected = selected === value;
          return (
            <button
              key={label}
              type="button"
              role="radio"
              aria-checked={isSelected}
              disabled={checkin.isSubmitting}
              onClick={() => answer(question.key, value)}
              className="flex items-center justify-between rounded-xl border-2 bg-surface px-4 py-3 text-left font-semibold transition disabled:opacity-60"
              style={isSelected ? { backgroundColor: VALUE_TINTS[i], borderColor: VALUE_COLORS[i], color: "#0f172a" } : { borderColor: "transparent" }}
            >
              <span>{label}</span>
              <Gauge value={value} />
            </button>
          );
        })}
      </div>
      {checkin.error && (
        <div role="alert" className="mt-4 rounded-xl border border-danger/40 bg-danger/10 px-4 py-3 text-sm text-danger">
          {checkin.error.message}
        </div>
      )}
      <p className="mt-4 text-center text-xs text-muted">Sélectionnez une réponse pour continuer</p>
    </div>
  );
}
