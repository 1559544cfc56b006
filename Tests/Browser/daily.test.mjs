// Daily use: a chat that ends in large photos opens at its newest message, a voice note keeps playing
// while older pages load, the keyboard and touch alone get through a long chat, and long or empty chat
// names leave the conversation header as it is.
import assert from "node:assert/strict";
import { test } from "node:test";
import { screenshot, useBrowser } from "./helpers.mjs";

const viewer = useBrowser();

async function open(t, options = {}) {
  const session = await viewer.open(t, "daily", options);
  return session;
}

// Where a message sits in the message area: whether it is wholly in view, and the space left below the
// last rendered content.
function placeOf(page, id) {
  return page.$eval("#" + id, (node) => {
    const area = document.querySelector("#messages");
    const box = node.getBoundingClientRect();
    const view = area.getBoundingClientRect();
    return {
      inView: box.top >= view.top - 1 && box.bottom <= view.bottom + 1,
      belowView: Math.round(area.scrollHeight - area.scrollTop - area.clientHeight),
    };
  });
}

test("a chat ending in large photos opens at its newest message once they have loaded", async (t) => {
  const { page } = await open(t);
  await page.waitForSelector("#m-5206");
  await page.waitForFunction(() => {
    const photos = [...document.querySelectorAll("#messages img")];
    return photos.length === 6 && photos.every((img) => img.complete && img.naturalWidth === 800);
  });
  // Two frames for the last picture's height to reach the layout and the view to follow it.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.deepEqual(await placeOf(page, "m-5206"), { inView: true, belowView: 0 });
  await screenshot(page, "viewer-photos");

  // Once the user scrolls, the view is theirs: it stays where they put it.
  await page.hover("#messages");
  await page.mouse.wheel(0, -700);
  await page.waitForFunction(() => {
    const area = document.querySelector("#messages");
    return area.scrollHeight - area.scrollTop - area.clientHeight > 600;
  });
  const top = await page.$eval("#messages", (area) => area.scrollTop);
  await page.waitForTimeout(200);
  assert.equal(await page.$eval("#messages", (area) => area.scrollTop), top);
});

test("a voice note keeps playing while older pages load above it", async (t) => {
  const { page } = await open(t);
  await page.locator("#chat-list .row", { hasText: "Vera" }).click();
  await page.waitForSelector("#m-6401 audio");
  await page.evaluate(async () => {
    window.__note = document.querySelector("#m-6401 audio");
    await window.__note.play();
  });
  await page.waitForFunction(() => window.__note.currentTime > 0.2);
  const startedAt = await page.evaluate(() => window.__note.currentTime);
  for (const count of [160, 240, 320, 400]) {
    await page.$eval("#messages", (area) => {
      area.scrollTop = 0;
    });
    await page.waitForFunction((n) => document.querySelectorAll("#messages .msg").length === n, count);
  }
  const note = await page.evaluate(() => ({
    same: document.querySelector("#m-6401 audio") === window.__note,
    playing: !window.__note.paused && !window.__note.ended,
    time: window.__note.currentTime,
  }));
  assert.equal(note.same, true);
  assert.equal(note.playing, true);
  assert.ok(note.time > startedAt, `${note.time} after ${startedAt}`);
});

test("a voice note playing below the pages read back keeps its page until it stops, then the page goes", async (t) => {
  const { page } = await open(t);
  await page.locator("#chat-list .row", { hasText: "Noemi" }).click();
  await page.waitForSelector("#m-9001 audio");
  await page.evaluate(async () => {
    window.__note = document.querySelector("#m-9001 audio");
    await window.__note.play();
  });
  await page.waitForFunction(() => window.__note.currentTime > 0.2);
  const rendered = () => page.$$eval("#messages .msg", (nodes) => nodes.length);
  // Eight pages back: more than the viewer keeps rendered otherwise.
  for (let count = 160; count <= 720; count += 80) {
    await page.$eval("#messages", (area) => {
      area.scrollTop = 0;
    });
    await page.waitForFunction((n) => document.querySelectorAll("#messages .msg").length === n, count);
  }
  assert.deepEqual(
    await page.evaluate(() => ({
      same: document.querySelector("#m-9001 audio") === window.__note,
      playing: !window.__note.paused && !window.__note.ended,
    })),
    { same: true, playing: true },
  );
  await page.evaluate(() => window.__note.pause());
  await page.$eval("#messages", (area) => {
    area.scrollTop = 0;
  });
  await page.waitForFunction(() => !document.querySelector("#m-9001"));
  assert.ok((await rendered()) < 720, `${await rendered()} messages rendered`);
});

test("the keyboard alone reaches the first and the newest message of a long chat", async (t) => {
  const { page } = await open(t);
  await page.waitForSelector("#m-5206");
  // Into the list, down to Vera's chat, open it, then on into its messages.
  const activeId = () => page.evaluate(() => document.activeElement.id || document.activeElement.dataset.id || "");
  for (let i = 0; i < 8 && !/^5511966660001/.test(await activeId()); i++) await page.keyboard.press("Tab");
  assert.match(await activeId(), /^5511966660001/);
  await page.keyboard.press("ArrowDown");
  await page.waitForSelector("#m-6401");
  assert.equal(await page.textContent("#thread-title"), "Vera");
  for (let i = 0; i < 8 && (await activeId()) !== "messages"; i++) await page.keyboard.press("Tab");
  assert.equal(await activeId(), "messages");
  // Each Home reaches the top of what is rendered, where the next older page comes in.
  const rendered = () => page.$$eval("#messages .msg", (nodes) => nodes.length);
  for (let i = 0; i < 12; i++) {
    const count = await rendered();
    if (count === 401 && (await page.$eval("#messages", (area) => area.scrollTop)) === 0) break;
    await page.keyboard.press("Home");
    await page.waitForFunction(
      (n) => document.querySelector("#messages").scrollTop === 0 || document.querySelectorAll("#messages .msg").length !== n,
      count,
    );
  }
  assert.equal(await rendered(), 401);
  assert.equal((await placeOf(page, "m-6001")).inView, true);
  await page.keyboard.press("End");
  await page.waitForFunction(() => {
    const area = document.querySelector("#messages");
    return area.scrollHeight - area.scrollTop - area.clientHeight < 2;
  });
  assert.equal((await placeOf(page, "m-6401")).inView, true);
});

test("touch alone opens a long chat and reaches its first message", async (t) => {
  const { page } = await open(t, { hasTouch: true });
  await page.tap('#chat-list .row >> text="Vera"');
  await page.waitForSelector("#m-6401");
  const touch = await page.context().newCDPSession(page);
  const { x, y } = await page.$eval("#messages", (node) => {
    const box = node.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + 40 };
  });
  for (let swipe = 0; swipe < 80 && !(await page.$("#m-6001")); swipe++) {
    await touch.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    for (let moved = 40; moved <= 600; moved += 40) {
      await touch.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y + moved }] });
    }
    await touch.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }
  assert.ok(await page.$("#m-6001"), "the first message was never rendered");
});

test("long, emoji-laden and empty chat names leave the header one height, on one line", async (t) => {
  const { page } = await open(t);
  await page.waitForSelector("#m-5206");
  const header = () =>
    page.evaluate(() => ({
      height: document.querySelector(".thread-head").getBoundingClientRect().height,
      lines: Math.round(document.querySelector("#thread-title").getBoundingClientRect().height / 23),
    }));
  const seen = [await header()];
  for (const [index, last] of [
    [2, 7001],
    [3, 7101],
    [1, 6401],
  ]) {
    await page.locator("#chat-list .row").nth(index).click();
    await page.waitForSelector("#m-" + last);
    seen.push(await header());
    if (index === 2) await screenshot(page, "viewer-long-name");
  }
  assert.deepEqual(seen, Array(4).fill(seen[0]));
  assert.equal(seen[0].lines, 1);
});
