// Shared set-up of the browser tests: Chromium from PATH, one pinned context per test, and guards that
// fail a test on any page error, console error or request that does not stay on file:.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { launch } from "./chromium.mjs";

export const archives = process.env.LOREWICK_ARCHIVES;
export const artifacts = process.env.LOREWICK_ARTIFACTS;
if (!archives || !artifacts) {
  throw new Error("LOREWICK_ARCHIVES and LOREWICK_ARTIFACTS must be set (run through CTest)");
}
mkdirSync(artifacts, { recursive: true });

export { launch };

export function indexURL(name) {
  return pathToFileURL(path.join(archives, name, "index.html")).href;
}

export function fileURL(name, relative) {
  return pathToFileURL(path.join(archives, name, relative)).href;
}

// Opens an archive in a fresh context. `missing` lists the file addresses that the test expects the
// browser to fail to load (their "Failed to load resource" console errors are expected); everything
// else that goes wrong is collected in `problems`, which `check()` asserts empty.
export async function openArchive(browser, name, options = {}) {
  const context = await browser.newContext({
    locale: options.locale ?? "en-US",
    timezoneId: options.timezoneId ?? "UTC",
    colorScheme: options.colorScheme ?? "light",
    viewport: options.viewport ?? { width: 1200, height: 800 },
  });
  const page = await context.newPage();
  if (options.now) await page.clock.setFixedTime(options.now);
  const problems = [];
  const missing = options.missing ?? [];
  const expectedMissing = typeof missing === "function" ? missing : (url) => missing.includes(url);
  page.on("pageerror", (error) => problems.push("page error: " + error.message));
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    const url = message.location().url;
    if (message.text().startsWith("Failed to load resource") && expectedMissing(url)) return;
    problems.push("console error: " + message.text() + " (" + url + ")");
  });
  page.on("request", (request) => {
    if (!request.url().startsWith("file:")) problems.push("request off file: " + request.url());
  });
  await context.route(/^(?!file:)/, (route) => route.abort());
  await page.goto(indexURL(name));
  await page.waitForFunction(() => document.querySelector("#chat-list").childElementCount > 0);
  return {
    context,
    page,
    problems,
    async close() {
      await context.close();
    },
  };
}

export async function messageIds(page) {
  return page.$$eval("#messages .msg", (nodes) => nodes.map((node) => node.id));
}

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(artifacts, name + ".png"), fullPage: false });
}
