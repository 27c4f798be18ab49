import { useEffect, useMemo, useRef, useState } from "react";
import { useAuth } from "../../core/session/AuthProvider";
import { useOrg } from "../../core/session/OrgProvider";
import { useViewMode } from "../../core/session/ViewModeProvider";
import { listOrgUsers } from "../../core/session/users";
import { fetchAnalyticsDocument, fetchPulseDocument } from "../core/managerStatsService";
import { teamRows, teamsBelow, type Metric, type TeamRow } from "./teamDetails";

/** One read of the pulse and analytics documents of every team below the scope. */
export function useTeamPulseDetails(scope: string | null, metric: Metric) {
  const { orgId } = useAuth();
  const { services } = useOrg();
  const { allowedServiceIds } = useViewMode();
  const refs = useMemo(() => services.map((s) => ({ id: s.id, name: s.name, parentId: s.parentId ?? null })), [services]);
  const [rows, setRows] = useState<TeamRow[]>([]);
  const [isLoading, setLoading] = useState(true);
  const [error, setError] = useState<Error | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    const run = ++latest.current;
    const teams = teamsBelow(scope, allowedServiceIds, refs);
    if (!orgId || teams.length === 0) {
      setRows([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    Promise.all([
      listOrgUsers(orgId),
      Promise.all(
        teams.map(async (id) => {
          const [pulse, analytics] = await Promise.all([fetchPulseDocument(orgId, id), fetchAnalyticsDocument(orgId, id)]);
          return [id, { pulse, analytics }] as const;
        }),
      ),
    ])
      .then(([users, documents]) => {
        // A run for a scope no longer selected is dropped.
        if (run !== latest.current) return;
        setRows(
          teamRows({
            scope,
            metric,
            allowed: allowedServiceIds,
            services: refs,
            primaryServiceIds: users.map((u) => u.primaryServiceId),
            documents: new Map(documents),
          }),
        );
        setError(null);
      })
      .catch((e: unknown) => {
        if (run !== latest.current) return;
        console.error("[useTeamPulseDetails] Error fetching data:", e);
        setError(e instanceof Error ? e : new Error("Unknown error"));
      })
      .finally(() => {
        if (run === latest.current) setLoading(false);
      });
  }, [orgId, scope, metric, allowedServiceIds, refs]);

  return { rows, isLoading, error };
}
