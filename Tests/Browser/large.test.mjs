// A chat of 200,000 messages: opening it renders its newest page only; searches and openings that the
// user has replaced drop their late results.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launch, messageIds, openArchive } from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function open(t) {
  const session = await openArchive(browser, "large");
  t.after(async () => {
    assert.deepEqual(session.problems, []);
    await session.close();
  });
  // The small chat is the newer one and opens at start.
  await session.page.waitForSelector("#m-300080");
  return session;
}

const chatScriptsInFlight = () => document.querySelectorAll('head script[src*="/chat-"]').length;

test("opening the 200,000-message chat renders only its pages", async (t) => {
  const { page } = await open(t);
  await page.locator("#chat-list .row", { hasText: "Big Chat" }).click();
  await page.waitForSelector("#m-200000");
  assert.equal(await page.textContent("#thread-sub"), "Group \u00b7 200,000 messages");
  let ids = await messageIds(page);
  assert.equal(ids.length, 80);
  assert.deepEqual([ids[0], ids.at(-1)], ["m-199921", "m-200000"]);
  assert.ok((await page.locator("#messages *").count()) < 80 * 8);

  await page.$eval("#messages", (area) => {
    area.scrollTop = 0;
  });
  await page.waitForFunction(() => document.querySelectorAll("#messages .msg").length === 160);
  ids = await messageIds(page);
  assert.equal(ids[0], "m-199841");
});

test("a message search shows at most 200 hits", async (t) => {
  const { page } = await open(t);
  await page.click("#mode-messages");
  await page.fill("#search", "of the big chat");
  await page.waitForSelector("#search-results .hit", { timeout: 60000 });
  assert.equal(await page.locator("#search-results .hit").count(), 200);
  assert.equal(await page.textContent("#search-results .hit .hit-snip"), "Message 1 of the big chat");
});

test("a search replaced while the older one still loads drops the older result", async (t) => {
  const { page } = await open(t);
  await page.click("#mode-messages");
  // Within one task the big chat's file cannot finish loading: let the first search reach that load
  // (the small chat is cached, so only promise steps lie before it), then replace the search.
  const inFlight = await page.evaluate(async (countScripts) => {
    const search = document.querySelector("#search");
    const scripts = new Function("return (" + countScripts + ")()");
    search.value = "message 1";
    search.dispatchEvent(new Event("input"));
    for (let step = 0; step < 20 && scripts() === 0; step++) await Promise.resolve();
    const loading = scripts();
    search.value = "m";
    search.dispatchEvent(new Event("input"));
    return loading;
  }, chatScriptsInFlight.toString());
  assert.equal(inFlight, 1);
  await page.waitForFunction(chatScriptsInFlight.toString().replace(/^\(\) => /, "") + " === 0", null, {
    timeout: 60000,
  });
  await page.waitForTimeout(200);
  assert.equal(await page.textContent("#search-results"), "Enter at least two characters.");
  assert.equal(await page.locator("#search-results .hit").count(), 0);

  // The file loaded for the dropped search is kept: the next search uses it without loading again.
  await page.fill("#search", "message 199999 ");
  await page.waitForSelector("#search-results .hit");
  assert.equal(await page.evaluate(chatScriptsInFlight), 0);
  assert.equal(await page.textContent("#search-results .hit-snip"), "Message 199999 of the big chat");
});

test("a chat opened while another still loads wins over the late one", async (t) => {
  const { page } = await open(t);
  await page.evaluate(() => {
    const rows = [...document.querySelectorAll("#chat-list .row")];
    rows.find((row) => row.textContent.includes("Big Chat")).click();
    rows.find((row) => row.textContent.includes("Small Chat")).click();
  });
  await page.waitForFunction(chatScriptsInFlight.toString().replace(/^\(\) => /, "") + " === 0", null, {
    timeout: 60000,
  });
  await page.waitForTimeout(200);
  assert.equal(await page.textContent("#thread-title"), "Small Chat");
  const ids = await messageIds(page);
  assert.deepEqual([ids.length, ids[0], ids.at(-1)], [80, "m-300001", "m-300080"]);
});
