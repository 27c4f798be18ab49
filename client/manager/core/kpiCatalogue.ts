// The indicator catalogue shown in the indicator library, and the thresholds of the marks and
// notes ("✓" / "⚠") the manager views draw.
export type KpiKey =
  | "pulse"
  | "mood"
  | "participation"
  | "activity"
  | "healthScore"
  | "gpi"
  | "engagement"
  | "cohesion"
  | "trend"
  | "stability";

export type KpiIcon = "gauge" | "smile" | "users" | "calendar" | "activity" | "target" | "heart" | "trending-up" | "shield";

export interface KpiBand {
  range: string;
  label: string;
  description: string;
  color: string;
}

export interface KpiHelp {
  title: string;
  icon: KpiIcon;
  color: string;
  threshold?: number;
  maxScale?: number;
  unit?: string;
  description: string;
  formula?: string;
  interpretation: KpiBand[];
  tips: string[];
}

const GREEN = "#22C55E";
const INDIGO = "#6366F1";
const AMBER = "#F59E0B";
const RED = "#EF4444";

const band = (range: string, label: string, description: string, color: string): KpiBand => ({ range, label, description, color });

export const KPI_HELP_CONTENT: Record<KpiKey, KpiHelp> = {
  pulse: {
    title: "Score Pulse",
    icon: "gauge",
    color: "#6366F1",
    threshold: 50,
    maxScale: 100,
    unit: "/100",
    formula: "Voda (40%) + Participation (30%) + Activité (20%) + Tendance (10%)",
    description:
      "Mesure la santé de votre équipe cette semaine. Combine le mood, la participation aux check-ins, l'activité (événements, jeux) et la tendance récente.",
    interpretation: [
      band("80-100", "Excellent", "Équipe en pleine forme", GREEN),
      band("60-79", "Bon", "Tout va bien", INDIGO),
      band("40-59", "Modéré", "Vigilance requise", AMBER),
      band("0-39", "Critique", "Action urgente", RED),
    ],
    tips: [
      "Un Pulse bas peut être ponctuel (vacances, période chargée)",
      "Regardez la tendance pour voir si c'est temporaire",
      "Comparez avec les semaines précédentes pour identifier les patterns",
    ],
  },
  mood: {
    title: "Voda moyen",
    icon: "smile",
    color: "#EF4444",
    threshold: 3,
    maxScale: 5,
    unit: "/5",
    description:
      "Note moyenne des check-ins de la semaine (1 à 5). Reflète le ressenti global des collaborateurs sur les 5 dimensions : charge, collaboration, management, engagement, clarté.",
    interpretation: [
      band("4.5-5", "Excellent", "Équipe très épanouie", GREEN),
      band("3.5-4.4", "Bon", "Bon niveau de bien-être", INDIGO),
      band("2.5-3.4", "Modéré", "À surveiller", AMBER),
      band("1-2.4", "Critique", "Intervention recommandée", RED),
    ],
    tips: [
      "Consultez le détail par catégorie pour identifier les points de friction",
      "Un mood en baisse sur plusieurs semaines nécessite une action",
      "Organisez des points d'équipe si le mood est inférieur à 3",
    ],
  },
  participation: {
    title: "Participation",
    icon: "users",
    color: "#22C55E",
    threshold: 50,
    maxScale: 100,
    unit: "%",
    description:
      "Pourcentage de collaborateurs ayant fait leur check-in cette semaine. Les déclarations d'absence (congé, arrêt) comptent comme participation. Un taux élevé signifie que les données sont représentatives.",
    interpretation: [
      band("80-100%", "Excellent", "Données très fiables", GREEN),
      band("60-79%", "Bon", "Données représentatives", INDIGO),
      band("40-59%", "Modéré", "Données à interpréter avec précaution", AMBER),
      band("0-39%", "Faible", "Données peu fiables", RED),
    ],
    tips: [
      "Encouragez les check-ins en rappelant leur utilité",
      "Un taux faible peut biaiser les résultats du Pulse",
      "Identifiez les équipes avec faible participation",
    ],
  },
  activity: {
    title: "Activité",
    icon: "calendar",
    color: "#F59E0B",
    description:
      "Nombre d'événements et de jeux organisés cette semaine. Reflète le dynamisme et les initiatives de cohésion d'équipe.",
    interpretation: [
      band("3+", "Très actif", "Beaucoup d'initiatives", GREEN),
      band("1-2", "Normal", "Activité régulière", INDIGO),
      band("0", "Calme", "Semaine sans événement", AMBER),
    ],
    tips: [
      "Les événements favorisent la cohésion d'équipe",
      "Les BlindTests sont un bon moyen de créer du lien",
      "Variez les types d'activités pour toucher tout le monde",
    ],
  },
  healthScore: {
    title: "Score Santé",
    icon: "activity",
    color: "#22C55E",
    threshold: 50,
    maxScale: 100,
    unit: "/100",
    formula: "Voda (50%) + Stabilité (20%) + Participation (30%)",
    description:
      "Vision stratégique combinant le mood moyen, la stabilité et la participation sur 4 semaines. Plus fiable que le Pulse car il lisse les variations ponctuelles.",
    interpretation: [
      band("80-100", "Excellent", "Équipe saine et stable", GREEN),
      band("60-79", "Bon", "Situation favorable", INDIGO),
      band("40-59", "Modéré", "Points d'amélioration", AMBER),
      band("0-39", "Critique", "Plan d'action requis", RED),
    ],
    tips: [
      "Le Score Santé est plus stable que le Pulse hebdomadaire",
      "Suivez son évolution mensuelle pour la stratégie RH",
      "Un score stable dans le temps est un bon signe",
    ],
  },
  gpi: {
    title: "GPI",
    icon: "target",
    color: "#8B5CF6",
    threshold: 50,
    maxScale: 100,
    unit: "/100",
    formula: "Voda (50%) + Stabilité (30%) + Tendance (20%)",
    description:
      "Global Performance Index — Indicateur de performance durable. Un GPI élevé signifie que le mood est bon ET stable ET en amélioration.",
    interpretation: [
      band("80-100", "Excellent", "Performance durable", GREEN),
      band("60-79", "Bon", "Bonne dynamique", INDIGO),
      band("40-59", "Modéré", "Marge de progression", AMBER),
      band("0-39", "Critique", "Vigilance requise", RED),
    ],
    tips: [
      "Le GPI valorise la constance et l'amélioration",
      "Un GPI élevé prédit une équipe engagée sur le long terme",
      "Comparez le GPI entre équipes pour identifier les bonnes pratiques",
    ],
  },
  engagement: {
    title: "Engagement",
    icon: "heart",
    color: "#EC4899",
    threshold: 40,
    maxScale: 100,
    unit: "/100",
    formula: "Check-ins (35%) + Jeux (25%) + Événements (25%) + Défis (15%)",
    description:
      "Mesure l'implication active dans la vie de l'entreprise : check-ins réguliers, participation aux jeux et événements.",
    interpretation: [
      band("80-100", "Très engagé", "Équipe très impliquée", GREEN),
      band("60-79", "Engagé", "Bonne implication", INDIGO),
      band("40-59", "Modéré", "Participation variable", AMBER),
      band("0-39", "Faible", "Faible implication", RED),
    ],
    tips: [
      "L'engagement se construit avec des actions régulières",
      "Valorisez les collaborateurs engagés",
      "Proposez des activités variées pour toucher tous les profils",
    ],
  },
  cohesion: {
    title: "Cohésion",
    icon: "users",
    color: "#14B8A6",
    threshold: 50,
    maxScale: 100,
    unit: "/100",
    description:
      "Homogénéité du mood entre les différentes équipes. Un score élevé signifie que toutes les équipes ont un mood similaire.",
    interpretation: [
      band("80-100", "Homogène", "Voda uniforme entre équipes", GREEN),
      band("60-79", "Bon", "Légères disparités", INDIGO),
      band("40-59", "Modéré", "Disparités notables", AMBER),
      band("0-39", "Hétérogène", "Fortes disparités", RED),
    ],
    tips: [
      "Un score bas indique des disparités : certaines équipes vont bien, d'autres moins",
      "Identifiez les équipes en difficulté pour une action ciblée",
      "Un faible score de cohésion peut masquer des problèmes locaux",
    ],
  },
  trend: {
    title: "Tendance",
    icon: "trending-up",
    color: "#6366F1",
    description:
      "Direction du mood sur 4 semaines, calculée par régression linéaire. Indique si la situation s'améliore ou se dégrade.",
    interpretation: [
      band("> +10", "En hausse", "Amélioration significative", GREEN),
      band("-10 à +10", "Stable", "Situation constante", INDIGO),
      band("< -10", "En baisse", "Dégradation à surveiller", RED),
    ],
    tips: [
      "Une tendance négative sur plusieurs semaines nécessite une action",
      "Même avec un bon mood, une tendance négative est un signal d'alerte",
      "Célébrez les tendances positives avec l'équipe",
    ],
  },
  stability: {
    title: "Stabilité",
    icon: "shield",
    color: "#8B5CF6",
    threshold: 40,
    maxScale: 100,
    unit: "/100",
    description:
      "Constance du mood sur 4 semaines. Un score élevé indique un mood prévisible. Un score bas révèle des variations importantes (dents de scie).",
    interpretation: [
      band("80-100", "Très stable", "Voda constant et prévisible", GREEN),
      band("60-79", "Stable", "Variations modérées", INDIGO),
      band("40-59", "Variable", "Fluctuations notables", AMBER),
      band("0-39", "Instable", "Variations importantes", RED),
    ],
    tips: [
      "Un mood instable peut indiquer un stress ou une charge variable",
      "Identifiez les facteurs de variation (deadlines, saisonnalité)",
      "Un mood stable mais bas reste préférable à un mood instable",
    ],
  },
};

/** The catalogue's order. */
export const KPI_KEYS = Object.keys(KPI_HELP_CONTENT) as KpiKey[];

export interface KpiThreshold {
  value: number;
  max: number;
  unit: string;
}

export const KPI_THRESHOLDS = {
  pulse: { value: 50, max: 100, unit: "/100" },
  mood: { value: 3, max: 5, unit: "/5" },
  moodDimension: { value: 2.5, max: 5, unit: "/5" },
  participation: { value: 50, max: 100, unit: "%" },
  healthScore: { value: 50, max: 100, unit: "/100" },
  gpi: { value: 50, max: 100, unit: "/100" },
  engagement: { value: 40, max: 100, unit: "/100" },
  stability: { value: 40, max: 100, unit: "/100" },
  cohesion: { value: 50, max: 100, unit: "/100" },
} as const satisfies Record<string, KpiThreshold>;
