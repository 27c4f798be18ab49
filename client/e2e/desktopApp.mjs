// The real desktop program (build/kelvari with its embedded backend) on the demo organisation,
// driven through the test kit's control-socket client. Run inside a virtual display and a
// private session bus.
import { join } from "node:path";
import { DesktopApp as KitDesktopApp } from "#testkit/desktop_app.mjs";
import { BUILD_DIR, DEMO_PASSWORD } from "./harness.mjs";

export { waitFor } from "#testkit/wait.mjs";

export const APP = join(BUILD_DIR, "kelvari");

/** build/kelvari with its data folder and control socket in `workdir`. */
export class DesktopApp extends KitDesktopApp {
  constructor(workdir) {
    super({ binary: APP, workdir, env: { KELVARI_DEMO_PASSWORD: DEMO_PASSWORD } });
  }
}

/** Signs in through the form of the page on "/login". */
export async function signInInWindow(app, email) {
  await app.eval(`
    const set = (el, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    set(document.getElementById("login-email"), ${JSON.stringify(email)});
    set(document.getElementById("login-password"), ${JSON.stringify(DEMO_PASSWORD)});
    document.querySelector("form button[type=submit]").click();
    return true;
  `);
}
