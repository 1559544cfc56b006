// Every text from the backup reaches the page as text: markup in chat names, identifiers, senders,
// message texts, previews, snippets, file names and alternative texts is shown literally and never runs.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURL, useBrowser } from "./helpers.mjs";

const IMAGE_TAG = '<img src=x onerror="window.__injected=(window.__injected||0)+1">';
const SCRIPT_BREAK = "</script><script>window.__injected=99</script>";
const HOSTILE = IMAGE_TAG + SCRIPT_BREAK;

const viewer = useBrowser();

async function assertNothingInjected(page) {
  const found = await page.evaluate(() => ({
    injected: window.__injected ?? null,
    handlers: document.querySelectorAll("[onerror]").length,
    strayImages: [...document.images].filter((img) => img.getAttribute("src") === "x").length,
    scripts: [...document.scripts].map((script) => script.getAttribute("src") ?? "inline"),
  }));
  assert.deepEqual(found, {
    injected: null,
    handlers: 0,
    strayImages: 0,
    scripts: ["inline", "messages/_viewer/data/chats.js", "messages/_viewer/app.js"],
  });
}

test("hostile backup texts are shown literally and run nothing", async (t) => {
  const avatars = fileURL("hostile", "messages/avatars/");
  const session = await viewer.open(t, "hostile", { missing: (url) => url.startsWith(avatars) });
  const { page } = session;
  await page.waitForSelector("#m-5");
  // The broken avatar of the group falls back to its initial.
  await page.waitForFunction(() => !document.querySelector("#chat-list .avatar img"));

  const rows = await page.$$eval("#chat-list .row", (nodes) =>
    nodes.map((node) => [node.querySelector(".name").textContent, node.querySelector(".row-preview").textContent]),
  );
  assert.deepEqual(rows, [
    ["group " + HOSTILE, "last " + HOSTILE],
    ["person " + HOSTILE, "last " + HOSTILE],
  ]);
  assert.equal(await page.textContent("#thread-title"), "group " + HOSTILE);
  assert.equal(await page.textContent("#m-1 .who"), HOSTILE);
  assert.equal(await page.textContent("#m-1 p"), "hostile " + HOSTILE);
  assert.equal(await page.getAttribute("#m-2 img", "alt"), HOSTILE);
  assert.equal(await page.textContent("#m-3 a"), HOSTILE);
  assert.equal(await page.getAttribute("#m-3 a", "href"), "messages/evil/" + encodeURIComponent(IMAGE_TAG));
  assert.equal(await page.textContent("#m-4 .placeholder"), "[voice note not exported]");
  await assertNothingInjected(page);

  await page.click("#m-2 img");
  assert.equal(await page.getAttribute("#lightbox-img", "alt"), HOSTILE);
  await page.keyboard.press("Escape");

  // The identifier is searched by the filter; the row still shows its name as text.
  await page.fill("#search", "onerror=");
  assert.equal(await page.locator("#chat-list .row").count(), 2);
  await page.fill("#search", "");
  await page.locator("#chat-list .row", { hasText: "person" }).click();
  await page.waitForSelector("#m-15");
  assert.equal(await page.textContent("#m-11 p"), "hostile " + HOSTILE);
  assert.equal(await page.locator("#m-11 .who").count(), 0);

  await page.click("#mode-messages");
  await page.fill("#search", "<script>");
  await page.waitForSelector("#search-results .hit");
  const hits = await page.$$eval("#search-results .hit", (nodes) =>
    nodes.map((node) => [node.querySelector(".hit-name").textContent, node.querySelector(".hit-snip").textContent]),
  );
  assert.equal(hits.length, 4);
  for (const [name, snippet] of hits) {
    assert.match(name, /^(group|person) <img src=x/);
    assert.ok(snippet.includes("</script><script>"), snippet);
  }
  await assertNothingInjected(page);
});
