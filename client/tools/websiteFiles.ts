import { readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { brotliCompressSync, constants, gzipSync } from "node:zlib";
import type { Plugin } from "vite";

/** Where `kelvari-backend serve --web` reads the build's content-hashed files (one a line). */
export const IMMUTABLE_LIST = ".kelvari-immutable";

// Text formats gain from compression; images, fonts and sound are compressed already.
const COMPRESSIBLE = /\.(html|js|mjs|css|svg|json|webmanifest|txt|map|ico)$/;
// Below this a compressed copy saves less than its own headers cost.
const MIN_BYTES = 512;

function filesUnder(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesUnder(path) : entry.isFile() ? [path] : [];
  });
}

/** Writes x.br (Brotli, quality 11) and x.gz (gzip -9) beside every compressible file. */
function precompress(outDir: string): void {
  for (const file of filesUnder(outDir)) {
    if (!COMPRESSIBLE.test(file) || statSync(file).size < MIN_BYTES) continue;
    const bytes = readFileSync(file);
    const brotli = brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    });
    const gzip = gzipSync(bytes, { level: 9 });
    if (brotli.length < bytes.length) writeFileSync(`${file}.br`, brotli);
    if (gzip.length < bytes.length) writeFileSync(`${file}.gz`, gzip);
  }
}

/**
 * The build as a website serves it over a real network: the names of the files that carry a
 * content hash (everything the bundler emitted except the HTML documents, so never the files
 * copied from public/), and precompressed copies of the text files. The desktop shell packs
 * neither; it compresses on its own.
 */
export function websiteFiles(): Plugin {
  let outDir = "";
  let hashed: string[] = [];
  return {
    name: "kelvari-website-files",
    apply: "build",
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    writeBundle(_options, bundle) {
      hashed = Object.keys(bundle).filter((name) => !name.endsWith(".html"));
    },
    // After every plugin's writeBundle: the route documents are copied by then.
    closeBundle() {
      if (!outDir || hashed.length === 0) return;
      writeFileSync(join(outDir, IMMUTABLE_LIST), `${hashed.sort().join("\n")}\n`);
      precompress(outDir);
    },
  };
}
