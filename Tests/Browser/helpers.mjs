// Shared set-up of the browser tests: Chromium from PATH, one pinned context per test, and guards that
// fail a test on any page error, console error or request that does not stay on file:.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { after, before } from "node:test";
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
    hasTouch: options.hasTouch ?? false,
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

// Every shown text whose colour reaches less than 4.5:1 against what lies behind it (backgrounds composed
// up to the page), the search box's placeholder included: [text, ratio] pairs.
export async function lowContrastTexts(page) {
  return page.evaluate(() => {
    const parse = (colour) => {
      const parts = colour.match(/rgba?\(([^)]*)\)/)[1].split(/[\s,/]+/).filter(Boolean).map(Number);
      return [parts[0], parts[1], parts[2], parts.length > 3 ? parts[3] : 1];
    };
    const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
    const behind = (node) => {
      const layers = [];
      for (let at = node; at; at = at.parentElement) layers.push(parse(getComputedStyle(at).backgroundColor));
      return layers.reverse().reduce((colour, layer) => over(layer, colour), [255, 255, 255, 1]);
    };
    const channel = (value) => {
      const c = value / 255;
      return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    const luminance = (rgb) => 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
    const ratio = (text, node) => {
      const back = behind(node);
      const [a, b] = [luminance(over(parse(text), back)), luminance(back)].sort((x, y) => y - x);
      return (a + 0.05) / (b + 0.05);
    };
    const low = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const node = text.parentElement;
      if (text.textContent.trim() === "" || !node.checkVisibility({ visibilityProperty: true, opacityProperty: true }))
        continue;
      const value = ratio(getComputedStyle(node).color, node);
      if (value < 4.5) low.push([text.textContent.trim().slice(0, 40), Number(value.toFixed(2))]);
    }
    const search = document.querySelector("#search");
    const placeholder = ratio(getComputedStyle(search, "::placeholder").color, search);
    if (placeholder < 4.5) low.push(["placeholder: " + search.placeholder, Number(placeholder.toFixed(2))]);
    return low;
  });
}

// One browser for a test file, started before its first test and closed after its last. `open` opens an
// archive for one test (as openArchive does) and, when that test ends, asserts that the page met no problem
// and closes it.
export function useBrowser() {
  const shared = {
    browser: undefined,
    async open(t, name, options = {}) {
      const session = await openArchive(shared.browser, name, options);
      t.after(async () => {
        assert.deepEqual(session.problems, []);
        await session.close();
      });
      return session;
    },
  };
  before(async () => {
    shared.browser = await launch();
  });
  after(async () => {
    await shared.browser?.close();
  });
  return shared;
}
