// Debian's Chromium from PATH, started the way the browser tests and the viewer benchmark both need it:
// headless, with nothing of its own going to the network.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

const LAUNCH_FLAGS = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launch() {
  const executablePath = execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
  return chromium.launch({ executablePath, args: LAUNCH_FLAGS });
}
