// The colleague list's computation as useOrgMembers does it on every change: 10,000 active users
// and 1,000 open invitations (a tenth of them under an active member's e-mail in other case)
// joined, deduplicated and sorted, then the signed-in user left out. The module is bundled from
// its TypeScript source with rolldown (the bundler Vite uses) and run in this process.
import { rolldown } from "rolldown";
import { fileURLToPath } from "node:url";
import { median, sorted } from "./loginPaint.mjs";

const source = fileURLToPath(new URL("../../client/core/members/members.ts", import.meta.url));
const bundle = await rolldown({ input: source, external: [/^firebase\//], logLevel: "silent" });
const { output } = await bundle.generate({ format: "esm" });
const { mergeMembers } = await import(`data:text/javascript;base64,${Buffer.from(output[0].code).toString("base64")}`);

const FIRST = ["Léa", "Hugo", "Émilie", "Zoé", "arthur", "Chloé", "Théo", "Inès", "Lucas", "Manon"];
const LAST = ["Martin", "Bernard", "Petit", "Durand", "Leroy", "Lefèvre", "Girard", "Roux", "Fournier", "Moreau"];
const users = Array.from({ length: 10_000 }, (_, i) => ({
  id: `u${i}`,
  orgId: "demo",
  displayName: `${FIRST[i % 10]} ${LAST[Math.floor(i / 10) % 10]} ${i}`,
  pseudo: i % 3 === 0 ? `${FIRST[(i * 7) % 10]}${i}` : undefined,
  email: `user${i}@demo.test`,
  role: "employee",
  isActive: true,
}));
const now = Date.now();
const stamp = (ms) => ({ toDate: () => new Date(ms) });
const invitations = Array.from({ length: 1_000 }, (_, i) => ({
  id: `i${i}`,
  status: i % 7 === 0 ? "expired" : "pending",
  email: i % 10 === 0 ? `USER${i}@Demo.Test` : `invite${i}@exemple.fr`,
  firstName: FIRST[i % 10],
  lastName: LAST[(i * 3) % 10],
  createdAt: stamp(now - 86_400_000),
  expiresAt: stamp(now + (i % 9) * 43_200_000 - 86_400_000),
  remindersSent: [],
  manualRemindersSent: [],
  renewCount: 0,
}));

const runs = Number(process.argv[2] ?? 31);
const times = [];
let count = 0;
for (let i = 0; i <= runs; i++) {
  const start = performance.now();
  const members = mergeMembers(users, invitations, "demo").filter((m) => m.id !== "u42");
  const ms = performance.now() - start;
  count = members.length;
  if (i > 0) times.push(ms); // the first run warms the engine up
}
const p90 = sorted(times)[Math.floor(0.9 * times.length)];
console.log(JSON.stringify({ runs, members: count, medianMs: Math.round(median(times) * 10) / 10, p90Ms: Math.round(p90 * 10) / 10 }));
