// How amounts of Ruvirodos are written wherever they appear.

const GROUPING = new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 });

/** French digit grouping: "1 250". */
export const formatCoins = (coins: number | undefined) => GROUPING.format(coins ?? 0);

/** "1 250ɱ": the balance with French digit grouping. */
export const formatBalance = (coins: number | undefined) => `${formatCoins(coins)}ɱ`;
