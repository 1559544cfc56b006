// Time from opening the 200,000-message chat of the browser tests' archive to its first page on screen,
// against a bare baseline in the same run: opening a 200-message chat the same way.
// Not run by CI. Build first (the normal build writes the archive program), then:
//   build/Tests/Browser/WriteBrowserArchives /tmp/archives   (or run the browser CTest, which does this)
//   node Benchmarks/viewer-open-large-chat.mjs [/tmp/archives]
// Chromium is started as the browser tests start it; playwright-core comes from Tests/Browser/node_modules
// (npm ci there).
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { launch } from "../Tests/Browser/chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));

const archives = path.resolve(process.argv[2] ?? path.join(here, "..", "build", "Tests", "Browser", "archives"));
const RUNS = 7;

const browser = await launch();

// One fresh page per run, so the chat file is never cached. Measured inside the page: from the click
// to the newest message being in the document, and to the next frame after it.
async function openOnce(archive, rowText, lastId) {
  const context = await browser.newContext({ locale: "en-US", timezoneId: "UTC" });
  const page = await context.newPage();
  await page.goto(pathToFileURL(path.join(archives, archive, "index.html")).href);
  await page.waitForFunction(() => document.querySelector("#messages .msg"));
  const result = await page.evaluate(
    ({ rowText, lastId }) =>
      new Promise((resolve) => {
        const row = [...document.querySelectorAll("#chat-list .row")].find((node) => node.textContent.includes(rowText));
        const start = performance.now();
        const observer = new MutationObserver(() => {
          if (!document.getElementById(lastId)) return;
          observer.disconnect();
          const inDocument = performance.now() - start;
          requestAnimationFrame(() =>
            resolve({ inDocument, painted: performance.now() - start, rendered: document.querySelectorAll("#messages .msg").length }),
          );
        });
        observer.observe(document.querySelector("#messages"), { childList: true });
        row.click();
      }),
    { rowText, lastId },
  );
  await context.close();
  return result;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function measure(label, archive, rowText, lastId) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await openOnce(archive, rowText, lastId));
  const inDocument = median(runs.map((run) => run.inDocument));
  const painted = median(runs.map((run) => run.painted));
  console.log(
    `${label.padEnd(34)} first page in document ${inDocument.toFixed(1).padStart(8)} ms, painted ${painted
      .toFixed(1)
      .padStart(8)} ms (median of ${RUNS}, ${runs[0].rendered} messages rendered)`,
  );
  return painted;
}

const baseline = await measure("baseline: 200-message chat", "en", "Long Chat", "m-1200");
const large = await measure("200,000-message chat", "large", "Big Chat", "m-200000");
console.log(`ratio large / baseline: ${(large / baseline).toFixed(1)}x`);
await browser.close();
