import { useState } from "react";
import { Link, useLocation, useSearchParams } from "react-router";
import {
  Activity,
  CalendarHeart,
  FileText,
  Gamepad2,
  LayoutDashboard,
  Lightbulb,
  Shield,
  Swords,
  TrendingUp,
  Trophy,
  Zap,
  type LucideIcon,
} from "lucide-react";
import { useAuth } from "../../core/session/AuthProvider";
import { useOrg } from "../../core/session/OrgProvider";
import { useViewMode } from "../../core/session/ViewModeProvider";
import { markFeatureSeen } from "../../core/session/users";
import { avatarInitials } from "../../core/session/userRules";
import { EMPLOYEE_ENTRIES, isEntryActive, managerEntries, type SidebarEntry } from "./sidebarEntries";

const ICONS: Record<SidebarEntry["icon"], LucideIcon> = {
  dashboard: LayoutDashboard,
  calendarHeart: CalendarHeart,
  gamepad: Gamepad2,
  trophy: Trophy,
  swords: Swords,
  activity: Activity,
  trend: TrendingUp,
  bulb: Lightbulb,
  zap: Zap,
  file: FileText,
};

export function Sidebar() {
  const { user, orgId, uid } = useAuth();
  const { org } = useOrg();
  const { viewMode, canAccessManagerMode, toggleViewMode } = useViewMode();
  const { pathname } = useLocation();
  const [searchParams] = useSearchParams();
  const [clicked, setClicked] = useState<Set<string>>(() => new Set());
  const manager = viewMode === "manager";
  const entries = manager ? managerEntries(user?.role) : EMPLOYEE_ENTRIES;
  const tab = searchParams.get("tab");
  const orgName = org?.name;

  const onEntryClick = (entry: SidebarEntry) => {
    const key = entry.featureKey;
    if (!key || !orgId || !uid || user?.featuresSeen?.[key] === true || clicked.has(key)) return;
    setClicked((previous) => new Set(previous).add(key));
    markFeatureSeen(orgId, uid, key).catch((error) => console.error("[Sidebar] markFeatureSeen failed:", error));
  };

  const avatarLabel = user?.pseudo || user?.displayName || "Mon compte";

  return (
    <nav
      aria-label="Navigation principale"
      className="fixed inset-y-0 left-0 z-40 flex w-[72px] flex-col items-center border-r border-line bg-surface"
    >
      <div className="flex h-20 w-full shrink-0 items-center justify-center">
        <Link
          to={manager ? "/manager/live" : "/dashboard"}
          title={orgName || "Kelvari"}
          className="flex h-11 w-11 items-center justify-center overflow-hidden rounded-xl bg-gradient-to-br from-brand to-indigo text-lg font-bold text-white"
        >
          {org?.logoUrl ? (
            <img src={org.logoUrl} alt={orgName || "Kelvari"} className="h-full w-full object-cover" />
          ) : (
            (orgName || "Kelvari").charAt(0).toUpperCase()
          )}
        </Link>
      </div>

      <ul className="flex w-full flex-1 flex-col items-center gap-1 overflow-y-auto">
        {entries.map((entry) => {
          const Icon = ICONS[entry.icon];
          const active = isEntryActive(entry.to, pathname, tab);
          const showDot = !!entry.featureKey && user?.featuresSeen?.[entry.featureKey] !== true && !clicked.has(entry.featureKey);
          return (
            <li key={entry.to} className="relative w-full px-2">
              {active && <span aria-hidden className="absolute left-0 top-1/2 h-6 w-1 -translate-y-1/2 rounded-r-full bg-brand" />}
              <Link
                to={entry.to}
                onClick={() => onEntryClick(entry)}
                aria-current={active ? "page" : undefined}
                className={`flex flex-col items-center gap-1 rounded-xl py-2 text-[10px] font-semibold transition ${
                  active ? "bg-brand/15 text-ink" : "text-muted hover:bg-surface-2 hover:text-ink"
                }`}
              >
                <span className="relative">
                  <Icon size={20} className={active ? "text-brand" : undefined} aria-hidden />
                  {showDot && (
                    <span data-testid="feature-dot" aria-hidden className="kv-pulse-dot absolute -right-1 -top-1 h-2.5 w-2.5 rounded-full bg-pink" />
                  )}
                </span>
                {entry.label}
              </Link>
            </li>
          );
        })}
      </ul>

      <div className="flex w-full flex-col items-center gap-2 pb-4 pt-2">
        {canAccessManagerMode && (
          <button
            type="button"
            onClick={toggleViewMode}
            title={manager ? "Retour collaborateur" : "Espace manager"}
            className={`flex w-14 flex-col items-center gap-1 rounded-xl py-2 text-[10px] font-semibold transition ${
              manager ? "bg-brand text-white" : "text-muted hover:bg-surface-2 hover:text-ink"
            }`}
          >
            <Shield size={20} aria-hidden />
            {manager ? "Collab" : "Manager"}
          </button>
        )}
        <Link
          to="/account"
          title={avatarLabel}
          aria-label={avatarLabel}
          className="flex h-10 w-10 items-center justify-center overflow-hidden rounded-full bg-surface-2 text-xs font-bold text-ink ring-2 ring-line"
        >
          {user?.photoURL ? (
            <img src={user.photoURL} alt="" className="h-full w-full object-cover" />
          ) : (
            avatarInitials(user?.pseudo, user?.displayName)
          )}
        </Link>
      </div>
    </nav>
  );
}
