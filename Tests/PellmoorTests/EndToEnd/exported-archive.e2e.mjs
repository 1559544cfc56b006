// The Chat Archive of the end-to-end run, opened in Chromium where "Open Chat Archive" pointed: it lists
// every chat of the export under the name of its chat folder, and a chat shows its messages.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";

const record = JSON.parse(readFileSync(process.env.LOREWICK_E2E_RECORD, "utf8"));
// The browser tests' helpers open archives by folder name below LOREWICK_ARCHIVES.
process.env.LOREWICK_ARCHIVES = path.dirname(path.dirname(record.index));
const name = path.basename(path.dirname(record.index));
const { launch, openArchive, screenshot } = await import("../../Browser/helpers.mjs");

test("the exported Chat Archive lists the exported chats", async () => {
  const browser = await launch();
  try {
    const archive = await openArchive(browser, name);
    const { page } = archive;
    const names = await page.$$eval("#chat-list .row .name", (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual([...names].sort(), [...record.chats].sort());
    await screenshot(page, "archive-1-chats");

    await page.locator("#chat-list .row").first().click();
    await page.waitForFunction(() => document.querySelectorAll("#messages .msg").length > 0);
    await screenshot(page, "archive-2-chat");
    assert.deepEqual(archive.problems, []);
    await archive.close();
  } finally {
    await browser.close();
  }
});
