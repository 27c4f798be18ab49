import { useEffect, useState } from "react";
import {
  ArrowDownRight,
  ArrowUpRight,
  Award,
  CalendarCheck,
  Gamepad2,
  Gift,
  Minus,
  Music,
  PartyPopper,
  PiggyBank,
  Send,
  Settings2,
  Sparkles,
  Swords,
  Ticket,
  Trophy,
  Undo2,
  Wallet as WalletIcon,
  type LucideIcon,
} from "lucide-react";
import { OverlayPage } from "../../ui/OverlayPage";
import { SkeletonRows } from "../../ui/SkeletonRows";
import { Avatar } from "../../ui/Avatar";
import { formatBalance } from "../../core/format/coins";
import { useRequiredAuth } from "../../core/session/AuthProvider";
import { useOrg } from "../../core/session/OrgProvider";
import { avatarInitials } from "../../core/session/userRules";
import { formatAge, historyCounters, rowLabel, rowSign, type HistoryKind, type HistoryRow } from "./history";
import { useWalletHistory } from "./useWalletHistory";
import { useWeeklyCoinChange } from "./useWeeklyCoinChange";
import { subscribeToWallet } from "./walletService";

const ICONS: Record<HistoryKind, LucideIcon> = {
  checkin: CalendarCheck,
  win: Sparkles,
  gift_received: Gift,
  gift_sent: Send,
  event_reward: PartyPopper,
  blindtest_win: Music,
  blindtest_entry: Music,
  quiz_win: Trophy,
  quiz_entry: Ticket,
  activation: Award,
  teamgift_contribute: PiggyBank,
  teamgift_received: PiggyBank,
  blindtest_refund: Undo2,
  quiz_refund: Undo2,
  challenge_entry: Swords,
  challenge_win: Swords,
  challenge_refund: Undo2,
  pronostic_entry: Gamepad2,
  pronostic_reward: Trophy,
  pronostic_refund: Undo2,
  admin_adjustment: Settings2,
};

/** Whether the wallet document has answered once (the balance itself is the profile's). */
function useWalletLoaded(): boolean {
  const { orgId, uid } = useRequiredAuth();
  const [loaded, setLoaded] = useState(false);
  useEffect(
    () =>
      subscribeToWallet(
        orgId,
        uid,
        () => setLoaded(true),
        (error) => {
          console.error("[wallet] Wallet subscription error:", error);
          setLoaded(true);
        },
      ),
    [orgId, uid],
  );
  return loaded;
}

function WeekBadge() {
  const change = useWeeklyCoinChange();
  // A negative change carries its own minus sign.
  const [tone, Arrow, sign] = change > 0 ? ["text-positive", ArrowUpRight, "+"] : change < 0 ? ["text-danger", ArrowDownRight, ""] : ["text-slate-500", Minus, ""];
  return (
    <span className={`inline-flex items-center gap-1 rounded-full bg-white px-3 py-1 text-sm font-semibold ${tone}`} data-testid="wallet-week-change">
      <Arrow size={16} aria-hidden />
      {`${sign}${change} ɱ cette semaine`}
    </span>
  );
}

function BalanceCard() {
  const { user } = useRequiredAuth();
  const { isLoading: orgLoading } = useOrg();
  const loaded = useWalletLoaded();
  return (
    <section className="rounded-3xl bg-gradient-to-br from-brand to-indigo p-6 text-white shadow-lg" aria-label="Mon portefeuille">
      <p className="flex items-center gap-2 text-sm font-semibold text-white/80">
        <WalletIcon size={18} aria-hidden />
        Mon portefeuille
      </p>
      {!loaded || orgLoading ? (
        <div className="mt-3 flex flex-col gap-2" aria-hidden>
          <div className="h-10 w-40 animate-pulse rounded-xl bg-white/20" />
          <div className="h-7 w-48 animate-pulse rounded-full bg-white/20" />
        </div>
      ) : (
        <>
          <p className="mt-2 text-4xl font-extrabold" data-testid="wallet-balance">
            {formatBalance(user.ruviRodos)}
          </p>
          <div className="mt-3">
            <WeekBadge />
          </div>
        </>
      )}
    </section>
  );
}

function Counters({ rows }: { rows: HistoryRow[] }) {
  return (
    <div className="grid grid-cols-3 gap-3 lg:grid-cols-6">
      {historyCounters(rows).map((counter) => (
        <div key={counter.label} className="rounded-2xl border border-line bg-surface p-3 text-center" data-testid="wallet-counter">
          <p className="text-xl font-extrabold">{counter.total}</p>
          <p className="text-xs font-semibold text-muted">{counter.label}</p>
        </div>
      ))}
    </div>
  );
}

function Row({ row, now }: { row: HistoryRow; now: Date }) {
  const sign = rowSign(row);
  const Icon = ICONS[row.kind];
  const tone = sign === "+" ? "text-positive" : "text-danger";
  const label = rowLabel(row);
  return (
    <li className="flex items-center gap-3 py-3" data-testid="wallet-row">
      {row.counterpartPhotoURL ? (
        <Avatar photoURL={row.counterpartPhotoURL} initials={avatarInitials(undefined, label)} size={40} />
      ) : (
        <span className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full ${sign === "+" ? "bg-positive/15" : "bg-danger/15"} ${tone}`}>
          <Icon size={18} aria-hidden />
        </span>
      )}
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold">{label}</p>
        {row.message && <p className="truncate text-xs text-muted">{row.message}</p>}
      </div>
      <div className="shrink-0 text-right">
        <p className={`text-sm font-bold ${tone}`}>{`${sign}${row.amount} ɱ`}</p>
        <p className="text-xs text-muted">{formatAge(row.date, now)}</p>
      </div>
    </li>
  );
}

export default function WalletPage() {
  const { rows, isLoading } = useWalletHistory();
  const now = new Date();
  return (
    <OverlayPage title="Portefeuille">
      <div className="flex flex-col gap-6">
        <BalanceCard />
        <Counters rows={rows} />
        <section className="rounded-2xl border border-line bg-surface p-5">
          <h2 className="mb-2 font-bold">Historique des transactions</h2>
          {isLoading ? (
            <SkeletonRows rows={5} height={48} />
          ) : rows.length === 0 ? (
            <p className="py-6 text-center text-sm text-muted">Aucune transaction pour le moment</p>
          ) : (
            <ul className="max-h-[480px] divide-y divide-line overflow-y-auto" data-testid="wallet-history">
              {rows.map((row) => (
                <Row key={`${row.kind}-${row.id}`} row={row} now={now} />
              ))}
            </ul>
          )}
        </section>
      </div>
    </OverlayPage>
  );
}
