import { useNavigate } from "react-router";
import { Bell } from "lucide-react";
import { createdDate, isMention, notificationAge, notificationTarget, type NotificationItem } from "./notificationKinds";
import { NotificationIcon } from "./NotificationIcon";
import { useNotifications } from "./useNotifications";

/** The list under the top-bar bell. */
export function NotificationsDropdown({ onClose }: { onClose: () => void }) {
  const navigate = useNavigate();
  const { notifications, isLoading, markAsRead, markAllAsRead, loadMore, hasMore } = useNotifications();
  const rows = notifications.filter((n) => !isMention(n.type));

  const open = (n: NotificationItem) => {
    if (!n.isRead) markAsRead(n.id);
    const target = notificationTarget(n);
    if (target) {
      onClose();
      navigate(target);
    }
  };

  return (
    <div
      role="dialog"
      aria-label="Notifications"
      className="absolute right-0 top-full z-50 mt-2 flex max-h-[480px] w-[380px] flex-col overflow-hidden rounded-2xl border border-line bg-surface text-ink shadow-2xl"
    >
      <div className="flex items-center justify-between border-b border-line px-4 py-3">
        <h2 className="font-bold">Notifications</h2>
        <button type="button" onClick={() => markAllAsRead()} className="text-xs font-semibold text-brand hover:underline">
          Tout lire
        </button>
      </div>
      <div className="flex-1 overflow-y-auto">
        {isLoading ? (
          <div className="flex flex-col gap-2 p-3" aria-hidden>
            {Array.from({ length: 4 }, (_, i) => (
              <div key={i} className="h-14 animate-pulse rounded-xl bg-surface-2" />
            ))}
          </div>
        ) : rows.length === 0 ? (
          <div className="flex flex-col items-center gap-2 py-10 text-muted">
            <Bell size={28} aria-hidden />
            <p className="text-sm">Aucune notification</p>
          </div>
        ) : (
          <ul>
            {rows.map((n) => (
              <li key={n.id}>
                <button
                  type="button"
                  data-testid="notification-row"
                  data-unread={!n.isRead || undefined}
                  onClick={() => open(n)}
                  className={`flex w-full items-start gap-3 px-4 py-3 text-left transition hover:bg-surface-2 ${n.isRead ? "" : "bg-brand/10"}`}
                >
                  <NotificationIcon type={n.type} />
                  <span className="min-w-0 flex-1">
                    <span className={`block text-sm ${n.isRead ? "font-medium" : "font-bold"}`}>{n.title}</span>
                    {n.body && <span className="line-clamp-2 block text-xs text-muted">{n.body}</span>}
                    <span className="mt-0.5 block text-[11px] text-muted">{notificationAge(createdDate(n.createdAt))}</span>
                  </span>
                  {!n.isRead && <span className="mt-1.5 h-2 w-2 shrink-0 rounded-full bg-brand" aria-label="Non lue" />}
                </button>
              </li>
            ))}
          </ul>
        )}
        {hasMore && (
          <button type="button" onClick={loadMore} className="w-full py-3 text-sm font-semibold text-brand hover:bg-surface-2">
            Charger plus
          </button>
        )}
      </div>
    </div>
  );
}
