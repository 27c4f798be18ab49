// The built client as the shell packs it: one document per route, each with the page start
// script as its first script and the shared metadata; the manifest and the static files.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { join, resolve } from "node:path";
import { describe, it } from "node:test";
import assert from "node:assert/strict";

const dist = resolve(process.env.KELVARI_CLIENT_DIST ?? "build/client-dist");
// The route table the router and the build use: one document per route, plus the not-found ones.
const table = JSON.parse(readFileSync(new URL("../app/routeTable.json", import.meta.url), "utf8"));
const ROUTE_DOCUMENTS = [
  ...table.routes.map(({ path }) => (path === "/" ? "/index.html" : `${path}.html`)),
  ...table.notFoundDocuments,
];
const read = (path) => readFileSync(join(dist, path), "utf8");

describe("route documents", () => {
  const index = read("/index.html");
  for (const doc of ROUTE_DOCUMENTS) {
    it(`${doc} is the app document`, () => {
      assert.equal(read(doc), index);
    });
  }

  it("the start script is the first script of the head", () => {
    const head = index.slice(0, index.indexOf("</head>"));
    const firstScript = head.indexOf("<script");
    assert.ok(firstScript > 0);
    const script = head.slice(firstScript, head.indexOf("</script>", firstScript));
    assert.match(script, /^<script>/);
    assert.match(script, /passive: false/);
    assert.match(script, /window\.__KELVARI_SHELL__\) document\.documentElement\.classList\.add\("shell-app"\)/);
    assert.equal(head.indexOf("<script type=\"module\""), head.indexOf("<script", firstScript + 1));
  });

  for (const [name, pattern] of [
    ["language", /<html lang="fr"/],
    ["charset", /<meta charset="UTF-8"/],
    ["viewport", /content="width=device-width, initial-scale=1, maximum-scale=1, user-scalable=no"/],
    ["theme colour", /<meta name="theme-color" content="#8b5cf6"/],
    ["title", /<title>Kelvari — Espace collaborateur<\/title>/],
    ["description", /content="Votre espace bien-etre au travail\. Check-in hebdomadaire, suivi de mood, notifications\."/],
    ["manifest", /<link rel="manifest" href="\/manifest\.json"/],
    ["web-app capable", /<meta name="mobile-web-app-capable" content="yes"/],
    ["Apple title", /<meta name="apple-mobile-web-app-title" content="Kelvari"/],
    ["Apple status bar", /<meta name="apple-mobile-web-app-status-bar-style" content="default"/],
    ["Apple touch icon", /<link rel="apple-touch-icon" href="\/icons\/icon-192x192\.png"/],
  ]) {
    it(`metadata: ${name}`, () => assert.match(index, pattern));
  }
});

describe("static files", () => {
  for (const [path, signature] of [
    ["/favicon.ico", [0, 0, 1, 0]],
    ["/favicon.png", [0x89, 0x50, 0x4e, 0x47]],
    ["/icons/icon-192x192.png", [0x89, 0x50, 0x4e, 0x47]],
    ["/icons/icon-512x512.png", [0x89, 0x50, 0x4e, 0x47]],
    ["/sounds/celebration.mp3", [0xff]],
    ["/assets/login-bg.webp", [0x52, 0x49, 0x46, 0x46]],
  ]) {
    it(`${path} is there with its signature`, () => {
      const bytes = readFileSync(join(dist, path));
      assert.deepEqual([...bytes.subarray(0, signature.length)], signature);
    });
  }

  it("the fonts are WOFF2", () => {
    const fonts = read("/index.html").match(/\/assets\/[^"]+\.woff2/g) ?? [];
    assert.ok(fonts.length >= 3);
    for (const font of fonts) assert.equal(readFileSync(join(dist, font)).subarray(0, 4).toString("latin1"), "wOF2");
  });

  it("the manifest", () => {
    assert.ok(existsSync(join(dist, "manifest.json")));
    assert.deepEqual(JSON.parse(read("/manifest.json")), {
      name: "Kelvari — Espace collaborateur",
      short_name: "Kelvari",
      description: "Votre espace bien-etre au travail",
      start_url: "/dashboard",
      display: "standalone",
      background_color: "#0c0f1d",
      theme_color: "#8b5cf6",
      orientation: "any",
      icons: [
        { src: "/icons/icon-192x192.png", sizes: "192x192", type: "image/png", purpose: "any maskable" },
        { src: "/icons/icon-512x512.png", sizes: "512x512", type: "image/png", purpose: "any maskable" },
      ],
    });
  });
});

describe("first paint", () => {
  const index = read("/index.html");

  it("the page colour and a spinner are in the document itself", () => {
    const style = index.slice(index.indexOf("<style>"), index.indexOf("</style>"));
    assert.match(style, /html ?\{ ?background: ?#0c0f1d;? ?\}/);
    assert.match(index, /<div id="root"><div class="kv-boot" role="status" aria-label="Chargement"><span><\/span><\/div><\/div>/);
  });

  it("the sign-in page's code and the backend settings are asked for with the document", () => {
    const login = readdirSync(join(dist, "assets")).find((name) => /^LoginPage-.*\.js$/.test(name));
    assert.ok(login);
    assert.match(index, new RegExp(`<link rel="modulepreload" crossorigin href="/assets/${login}">`));
    assert.match(index, /window\.__kelvariDiscovery = fetch\("\/backend\.json", \{ cache: "no-store" \}\)/);
  });
});

describe("website files", () => {
  const files = (folder) =>
    readdirSync(join(dist, folder), { withFileTypes: true }).flatMap((entry) =>
      entry.isDirectory() ? files(join(folder, entry.name)) : [join(folder, entry.name)],
    );
  const all = files("/");

  it("every text file has Brotli and gzip copies that decode to it", () => {
    const text = all.filter((name) => /\.(html|js|css)$/.test(name));
    assert.ok(text.length > 30);
    for (const name of text) {
      const plain = readFileSync(join(dist, name));
      if (plain.length < 512) continue;
      assert.deepEqual(brotliDecompressSync(readFileSync(join(dist, `${name}.br`))), plain, `${name}.br`);
      assert.deepEqual(gunzipSync(readFileSync(join(dist, `${name}.gz`))), plain, `${name}.gz`);
    }
    assert.ok(!all.some((name) => /\.(png|webp|woff2|mp3)\.(br|gz)$/.test(name)), "compressed media compressed again");
  });

  it("the immutable list names the hashed files the bundler wrote, never a document or a public file", () => {
    const listed = read("/.kelvari-immutable").trim().split("\n");
    assert.ok(listed.some((name) => /^assets\/index-[\w-]{8}\.js$/.test(name)));
    assert.ok(listed.some((name) => /^assets\/index-[\w-]{8}\.css$/.test(name)));
    for (const name of listed) {
      assert.ok(existsSync(join(dist, name)), `${name} is listed but missing`);
      assert.match(name, /-[\w-]{8}\.\w+$/, `${name} carries no hash`);
    }
    assert.ok(!listed.includes("assets/login-bg.webp"), "a public file is listed");
    assert.ok(!listed.some((name) => name.endsWith(".html")), "a document is listed");
  });
});
