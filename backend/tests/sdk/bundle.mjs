// Bundles the page entry with the SDK from node_modules (browser build) into `outDir`.
// The file is written under a temporary name and renamed, so tests running in parallel never
// see a half-written bundle.
import { rolldown } from 'rolldown';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');

export async function bundlePage(outDir) {
  const target = path.join(outDir, 'sdk-page.js');
  const entry = path.join(here, 'page', 'entry.js');
  if (fs.existsSync(target) && fs.statSync(target).mtimeMs > fs.statSync(entry).mtimeMs) return target;
  fs.mkdirSync(outDir, { recursive: true });
  const bundle = await rolldown({
    input: entry,
    cwd: repoRoot,
    platform: 'browser',
    resolve: { conditionNames: ['browser', 'import', 'default'] },
    logLevel: 'warn',
    onLog(level, log) {
      if (log.code === 'UNRESOLVED_IMPORT') throw new Error(log.message);
    },
  });
  const temp = `${target}.${process.pid}.tmp`;
  await bundle.write({ file: temp, format: 'esm', sourcemap: false });
  await bundle.close();
  fs.renameSync(temp, target);
  return target;
}
