import type { ComponentType } from "react";
import { Navigate, type RouteObject } from "react-router";
import { RootFrame } from "./frame/RootFrame";
import { StartPage } from "./frame/StartPage";
import { SignInLayout } from "./frame/SignInLayout";
import { NotFoundPage } from "./frame/NotFoundPage";

type ViewModule = { default: ComponentType };

/** A route whose view is its own chunk, fetched when the route is first visited. */
function page(path: string, load: () => Promise<ViewModule>): RouteObject {
  return {
    path,
    lazy: async () => ({ Component: (await load()).default }),
  };
}

export const routes: RouteObject[] = [
  {
    element: <RootFrame />,
    children: [
      { path: "/", element: <StartPage /> },
      {
        element: <SignInLayout />,
        children: [
          page("/login", () => import("../core/auth/LoginPage")),
          page("/forgot-password", () => import("../core/auth/ForgotPasswordPage")),
        ],
      },
      {
        // The signed-in frame (and the Firestore library it needs) loads with the first signed-in page.
        lazy: async () => ({ Component: (await import("./frame/SignedInFrame")).SignedInFrame }),
        children: [
          page("/dashboard", () => import("../wellbeing/dashboard/DashboardPage")),
          page("/checkin", () => import("../wellbeing/checkin/CheckinPage")),
          page("/pulse", () => import("../wellbeing/pulse/PulsePage")),
          page("/history", () => import("../wellbeing/history/HistoryPage")),
          page("/wallet", () => import("../social/wallet/WalletPage")),
          page("/account", () => import("../core/account/AccountPage")),
          page("/notifications", () => import("../core/notifications/NotificationsPage")),
          page("/zuzadozu", () => import("../social/zuzadozu/ZuzadozuPage")),
          page("/event", () => import("../games/events/EventPage")),
          page("/create-event", () => import("../games/events/CreateEventPage")),
          page("/create-challenge", () => import("../games/challenges/CreateChallengePage")),
          page("/create-teamgift", () => import("../social/teamgifts/CreateTeamGiftPage")),
          page("/teamgift", () => import("../social/teamgifts/TeamGiftPage")),
          page("/game", () => import("../games/blindtest/GamePage")),
          page("/game/play", () => import("../games/play/GamePlayPage")),
          page("/pronos/competition", () => import("../games/pronos/CompetitionPage")),
          { path: "/manager", element: <Navigate to="/manager/live" replace /> },
          page("/manager/live", () => import("../manager/live/LivePage")),
          page("/manager/insights", () => import("../manager/insights/InsightsPage")),
          page("/manager/tendances", () => import("../manager/trends/TrendsPage")),
          page("/manager/actions", () => import("../manager/actions/ActionsPage")),
          page("/manager/rapports", () => import("../manager/reports/ReportsPage")),
          page("/manager/ai", () => import("../manager/ai/AiPage")),
          page("/manager/team-details", () => import("../manager/team-details/TeamDetailsPage")),
        ],
      },
      page("/open", () => import("./frame/OpenPage")),
      page("/report", () => import("../manager/reports/SharedReportPage")),
      { path: "*", element: <NotFoundPage /> },
    ],
  },
];
