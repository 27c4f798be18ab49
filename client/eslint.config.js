// The client's layering, checked on every import (static, dynamic and re-export):
//   ui → core → <subsystem>/core → <subsystem>/<feature> → app
// Each zone imports only the zones to its left and itself; only app composes features. This
// configuration checks nothing else: it is not a style guide.
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import tsParser from "@typescript-eslint/parser";
import boundaries from "eslint-plugin-boundaries";

const clientDir = dirname(fileURLToPath(import.meta.url));

/** Top-level folders holding one subfolder per feature. */
const SUBSYSTEMS = "(wellbeing|social|games|manager)";

// Each pattern covers a whole path from the client folder, so a folder named "core" or "ui" inside
// a feature stays part of that feature.
const ZONES = [
  { type: "ui", pattern: "ui/**", partialMatch: false },
  { type: "core", pattern: "core/**", partialMatch: false },
  { type: "app", pattern: "app/**", partialMatch: false },
  // What the features of one subsystem share (e.g. wellbeing/core: the check-in data).
  { type: "subsystem-core", pattern: `${SUBSYSTEMS}/core/**`, partialMatch: false, capture: ["subsystem"] },
  { type: "feature", pattern: `${SUBSYSTEMS}/*/**`, partialMatch: false, capture: ["subsystem", "feature"] },
];

/** The importer's own zone: the same type with the same captured subsystem (and feature). */
const own = (type, ...names) => ({
  element: { type, captured: Object.fromEntries(names.map((name) => [name, `{{ from.element.captured.${name} }}`])) },
});

export default [
  // Only the zones are linted; the build scripts and the browser flows are not part of them.
  { basePath: clientDir, ignores: ["e2e/", "tests/", "tools/", "public/", "*.config.{js,ts}", "app/start-script.js"] },
  {
    basePath: clientDir,
    files: ["{ui,core,app,wellbeing,social,games,manager}/**/*.{ts,tsx}"],
    languageOptions: {
      parser: tsParser,
      parserOptions: { ecmaFeatures: { jsx: true } },
    },
    plugins: { boundaries },
    settings: {
      "boundaries/root-path": clientDir,
      "boundaries/elements": ZONES,
      "boundaries/dependency-nodes": ["import", "export", "dynamic-import"],
      "import/resolver": { node: { extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] } },
    },
    rules: {
      // A zone file imports no file of ours that lies outside every zone (build scripts, tests).
      "boundaries/no-unknown-dependencies": "error",
      // Every file of these folders belongs to a zone (no loose file at a subsystem's top).
      "boundaries/no-unknown-files": "error",
      "boundaries/dependencies": [
        "error",
        {
          default: "disallow",
          policies: [
            { from: { element: { type: "ui" } }, allow: { to: { element: { type: "ui" } } } },
            { from: { element: { type: "core" } }, allow: { to: { element: { types: { anyOf: ["ui", "core"] } } } } },
            {
              from: { element: { type: "subsystem-core" } },
              allow: { to: [{ element: { types: { anyOf: ["ui", "core"] } } }, own("subsystem-core", "subsystem")] },
            },
            {
              from: { element: { type: "feature" } },
              allow: {
                to: [
                  { element: { types: { anyOf: ["ui", "core"] } } },
                  own("subsystem-core", "subsystem"),
                  own("feature", "subsystem", "feature"),
                ],
              },
            },
            { from: { element: { type: "app" } }, allow: { to: { element: { type: "*" } } } },
          ],
        },
      ],
    },
  },
];
