// What kind of device the page runs on, from the user agent (website only).

export type PhoneKind = "ios" | "android" | "other" | null;

/** iPhone, iPad or iPod → iOS; Android → Android; webOS, BlackBerry, IEMobile, Opera Mini → other. */
export function phoneKind(userAgent: string): PhoneKind {
  if (/iPhone|iPad|iPod/i.test(userAgent)) return "ios";
  if (/Android/i.test(userAgent)) return "android";
  if (/webOS|BlackBerry|IEMobile|Opera Mini/i.test(userAgent)) return "other";
  return null;
}

/** Phones and tablets, which get no desktop-app download strip. */
export function isMobileBrowser(userAgent: string): boolean {
  return phoneKind(userAgent) !== null;
}
