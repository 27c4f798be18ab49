import { Award, Bell, CalendarDays, Gift, Heart, MessageCircle, Music, Swords, Trophy, Zap, type LucideIcon } from "lucide-react";
import { notificationStyle, type NotificationIcon as IconName } from "./notificationKinds";

const ICONS: Record<IconName, LucideIcon> = {
  gift: Gift,
  award: Award,
  bell: Bell,
  calendar: CalendarDays,
  lightning: Zap,
  heart: Heart,
  swords: Swords,
  trophy: Trophy,
  music: Music,
  message: MessageCircle,
};

/** The type's icon in its colour on a tinted disc. */
export function NotificationIcon({ type }: { type: string }) {
  const { icon, color } = notificationStyle(type);
  const Icon = ICONS[icon];
  return (
    <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full" style={{ backgroundColor: `${color}26` }}>
      <Icon size={18} color={color} aria-hidden />
    </span>
  );
}
