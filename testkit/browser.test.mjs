// The loopback guard decides, for every request of a test's pages, whether it may go out.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { outsideRequest } from "./browser.mjs";

describe("outsideRequest", () => {
  const guard = outsideRequest(["kelvari://app"]);
  const staysHere = [
    "http://127.0.0.1:8000/login",
    "http://127.0.0.1/",
    "http://127.0.0.1:41234?x=1",
    "https://localhost:3000/a?b#c",
    "http://[::1]:9000/backend.json",
    "HTTP://LOCALHOST:1/",
    "data:text/plain,hello",
    "blob:http://127.0.0.1:5000/4f1c",
    "kelvari://app/index.html",
    "kelvari://app",
  ];
  const leaves = [
    "https://kelvari.app/desktop-version.json",
    "https://fonts.example.test/font.woff2",
    "http://127.0.0.1.example.test/",
    "http://localhost.example.test:80/",
    "http://localhost@example.test/",
    "http://127.0.0.1:80@example.test/",
    "http://example.test/?next=http://127.0.0.1/",
    "http://127.0.0.2/",
    "ftp://127.0.0.1/file",
    "file:///etc/passwd",
    "kelvari://app.example.test/",
    "kelvari://appx/",
  ];
  for (const url of staysHere) it(`lets ${url} through`, () => assert.equal(guard.test(url), false));
  for (const url of leaves) it(`blocks ${url}`, () => assert.equal(guard.test(url), true));

  it("allows the app origin only when it is named", () => {
    assert.equal(outsideRequest().test("kelvari://app/index.html"), true);
  });
});
