import { useCallback, useEffect, useState } from "react";
import { useRequiredAuth } from "../session/AuthProvider";
import { isMention, type NotificationItem } from "./notificationKinds";
import { markAllNotificationsAsRead, markNotificationAsRead, subscribeToNotifications } from "./notificationService";

const PAGE = 10;
const MAX_REQUEST = 200;

export function useNotifications(unreadOnly = false) {
  const { uid, orgId } = useRequiredAuth();
  const [requested, setRequested] = useState(PAGE);
  const [state, setState] = useState<{ notifications: NotificationItem[]; isLoading: boolean; error: Error | null; received: number }>({
    notifications: [],
    isLoading: true,
    error: null,
    received: 0,
  });

  useEffect(
    () =>
      subscribeToNotifications(
        orgId,
        uid,
        (notifications) => setState({ notifications, isLoading: false, error: null, received: notifications.length }),
        (error) => {
          console.error("[useNotifications] Subscription error:", error);
          // The list keeps what it had.
          setState((s) => ({ ...s, isLoading: false, error }));
        },
        unreadOnly,
        requested,
      ),
    [orgId, uid, unreadOnly, requested],
  );

  const hasMore = state.received >= requested && requested < MAX_REQUEST;
  const markAsRead = useCallback(
    (id: string) => markNotificationAsRead(orgId, uid, id).catch((error) => console.error("[useNotifications] Mark read failed:", error)),
    [orgId, uid],
  );
  const markAllAsRead = useCallback(
    () => markAllNotificationsAsRead(orgId, uid).catch((error) => console.error("[useNotifications] Mark all read failed:", error)),
    [orgId, uid],
  );
  const loadMore = useCallback(() => {
    if (hasMore) setRequested((r) => Math.min(r + PAGE, MAX_REQUEST));
  }, [hasMore]);

  return {
    notifications: state.notifications,
    isLoading: state.isLoading,
    error: state.error,
    unreadCount: state.notifications.filter((n) => !n.isRead).length,
    markAsRead,
    markAllAsRead,
    loadMore,
    hasMore,
  };
}

/** Unread notifications other than mentions, among the 50 newest unread. */
export function useUnreadNotificationsCount() {
  const { uid, orgId } = useRequiredAuth();
  const [state, setState] = useState<{ count: number; isLoading: boolean; error: Error | null }>({ count: 0, isLoading: true, error: null });
  useEffect(
    () =>
      subscribeToNotifications(
        orgId,
        uid,
        (items) => setState({ count: items.filter((n) => !isMention(n.type)).length, isLoading: false, error: null }),
        (error) => {
          console.error("[useUnreadNotificationsCount] Subscription error:", error);
          setState((s) => ({ ...s, isLoading: false, error }));
        },
        true,
        MAX_REQUEST,
      ),
    [orgId, uid],
  );
  return state;
}
