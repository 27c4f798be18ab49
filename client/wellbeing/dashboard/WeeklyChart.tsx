import { useId } from "react";
import { ABSENCE_COLORS } from "./dimensions";
import { AXIS_LABEL_X, BASELINE_Y, CHART_HEIGHT, CHART_WIDTH, DATE_LABEL_Y, areaPath, dateLabel, dateLabelIndices, pointX, smoothPath, valueLabelY, valueY } from "./chartGeometry";
import { formatValue, type SeriesPoint } from "./moodTrend";

const ABSENCE_MARKS: Record<string, string> = { on_leave: "☀", sick: "♡" };

export function WeeklyChart({ points, accent }: { points: SeriesPoint[]; accent: string }) {
  const gradientId = useId();
  if (points.length < 2) {
    return <p className="py-16 text-center text-sm text-muted">Pas assez de donnees pour le graphique</p>;
  }
  const n = points.length;
  const xy = points.map((p, i) => ({ x: pointX(i, n), y: valueY(p.value) }));
  return (
    <svg viewBox={`0 0 ${CHART_WIDTH} ${CHART_HEIGHT}`} preserveAspectRatio="none" className="h-[200px] w-full" role="img" aria-label="Évolution hebdomadaire" data-testid="weekly-chart">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor={accent} stopOpacity={0.3} />
          <stop offset="100%" stopColor={accent} stopOpacity={0} />
        </linearGradient>
      </defs>
      {[1, 2, 3, 4, 5].map((v) => (
        <g key={v}>
          <line x1={30} x2={784} y1={valueY(v)} y2={valueY(v)} stroke="currentColor" strokeOpacity={0.1} />
          <text x={AXIS_LABEL_X} y={valueY(v) + 4} textAnchor="end" fontSize={11} fill="currentColor" fillOpacity={0.5}>
            {v}
          </text>
        </g>
      ))}
      <path d={areaPath(xy)} fill={`url(#${gradientId})`} />
      <path d={smoothPath(xy)} fill="none" stroke={accent} strokeWidth={3} strokeLinecap="round" />
      {points.map((p, i) => {
        const { x, y } = xy[i];
        const last = i === n - 1;
        const absence = p.status ? ABSENCE_COLORS[p.status] : undefined;
        const color = absence ?? accent;
        return (
          <g key={p.date + i} opacity={absence ? 0.5 : 1} data-testid="chart-point">
            <circle cx={x} cy={y} r={last ? 7 : 5} fill={color} stroke={last ? "white" : "none"} strokeWidth={last ? 3 : 0} />
            <text x={x} y={valueLabelY(y)} textAnchor="middle" fontSize={12} fontWeight={700} fill={color}>
              {absence ? ABSENCE_MARKS[p.status!] : formatValue(p.value)}
            </text>
          </g>
        );
      })}
      {dateLabelIndices(n).map((i) => (
        <text key={`d${i}`} x={xy[i].x} y={DATE_LABEL_Y} textAnchor="middle" fontSize={11} fill="currentColor" fillOpacity={0.5}>
          {dateLabel(points[i].date)}
        </text>
      ))}
      <line x1={30} x2={784} y1={BASELINE_Y} y2={BASELINE_Y} stroke="currentColor" strokeOpacity={0.15} />
    </svg>
  );
}
