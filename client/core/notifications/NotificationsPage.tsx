import { Bell, BellOff } from "lucide-react";
import { Button } from "../../ui/Button";
import { createdDate, notificationDateLabel, notificationEmoji, type NotificationItem } from "./notificationKinds";
import { useNotifications } from "./useNotifications";

export default function NotificationsPage() {
  const { notifications, isLoading, unreadCount, markAsRead, markAllAsRead, loadMore, hasMore } = useNotifications();
  const open = (n: NotificationItem) => {
    if (!n.isRead) markAsRead(n.id);
  };
  return (
    <div className="mx-auto w-full max-w-[900px]">
      <header className="mb-6 flex items-start justify-between gap-4">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-bold">
            <Bell size={24} aria-hidden /> Notifications
          </h1>
          {unreadCount > 0 && <p className="text-sm text-muted">{`${unreadCount} non lue(s)`}</p>}
        </div>
        {unreadCount > 0 && (
          <Button variant="secondary" onClick={() => markAllAsRead()}>
            Tout marquer comme lu
          </Button>
        )}
      </header>
      {isLoading ? (
        <div className="grid grid-cols-1 gap-3 lg:grid-cols-2" aria-hidden>
          {Array.from({ length: 5 }, (_, i) => (
            <div key={i} className="h-20 animate-pulse rounded-2xl bg-surface-2" />
          ))}
        </div>
      ) : notifications.length === 0 ? (
        <div className="flex flex-col items-center gap-2 rounded-2xl border border-line bg-surface py-12 text-muted">
          <BellOff size={32} aria-hidden />
          <p className="text-sm">Aucune notification pour le moment.</p>
        </div>
      ) : (
        <ul className="grid grid-cols-1 gap-3 lg:grid-cols-2">
          {notifications.map((n) => (
            <li key={n.id}>
              <button
                type="button"
                data-testid="notification-card"
                data-unread={!n.isRead || undefined}
                onClick={() => open(n)}
                className={`flex w-full items-start gap-3 rounded-2xl border border-line p-4 text-left transition hover:bg-surface-2 ${n.isRead ? "bg-surface" : "bg-brand/10"}`}
              >
                <span className="text-2xl" aria-hidden>
                  {notificationEmoji(n.type)}
                </span>
                <span className="min-w-0 flex-1">
                  <span className={`flex items-center gap-2 text-sm ${n.isRead ? "font-medium" : "font-bold"}`}>
                    {n.title}
                    {!n.isRead && <span className="h-2 w-2 rounded-full bg-brand" aria-label="Non lue" />}
                  </span>
                  {n.body && <span className="line-clamp-2 block text-xs text-muted">{n.body}</span>}
                  <span className="mt-1 block text-[11px] text-muted">{notificationDateLabel(createdDate(n.createdAt))}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
      {hasMore && (
        <div className="mt-4 flex justify-center">
          <Button variant="ghost" onClick={loadMore}>
            Charger plus
          </Button>
        </div>
      )}
    </div>
  );
}
