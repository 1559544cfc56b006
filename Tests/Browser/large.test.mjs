// A chat of 200,000 messages: opening it renders its newest page only, an early search hit opens as fast
// with pages on both sides, paging costs the same at any depth; searches and openings that the user has
// replaced drop their late results.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launch, messageIds, openArchive, screenshot } from "./helpers.mjs";

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function open(t, options = {}) {
  const session = await openArchive(browser, "large", options);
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

test("while the big chat loads, its header stands over an empty, busy message area", async (t) => {
  const { page } = await open(t);
  const atClick = await page.evaluate(() => {
    [...document.querySelectorAll("#chat-list .row")].find((row) => row.textContent.includes("Big Chat")).click();
    const area = document.querySelector("#messages");
    return { title: document.querySelector("#thread-title").textContent, shown: area.textContent, busy: area.getAttribute("aria-busy") };
  });
  assert.deepEqual(atClick, { title: "Big Chat", shown: "", busy: "true" });
  await page.waitForSelector("#m-200000");
  assert.equal(await page.getAttribute("#messages", "aria-busy"), null);
});

// From a click to the next frame after `selector` is in the document, in milliseconds.
function clickToFrame(page, clickSelector, selector) {
  return page.evaluate(
    ({ clickSelector, selector }) =>
      new Promise((resolve) => {
        const start = performance.now();
        const done = () => requestAnimationFrame(() => resolve(performance.now() - start));
        const observer = new MutationObserver(() => {
          if (!document.querySelector(selector)) return;
          observer.disconnect();
          done();
        });
        observer.observe(document.querySelector("#messages"), { childList: true, subtree: true, attributes: true });
        document.querySelector(clickSelector).click();
      }),
    { clickSelector, selector },
  );
}

async function searchEarlyHit(page) {
  await page.click("#mode-messages");
  await page.fill("#search", "message 1500 of");
  await page.waitForSelector("#search-results .hit", { timeout: 60000 });
  assert.equal(await page.locator("#search-results .hit").count(), 1);
}

function offCentre(page, selector) {
  return page.$eval(selector, (node) => {
    const area = document.querySelector("#messages").getBoundingClientRect();
    const box = node.getBoundingClientRect();
    return box.top + box.height / 2 - (area.top + area.height / 2);
  });
}

test("an early hit in the big chat opens as fast as the chat itself, centred, with a page on each side", async (t) => {
  const { page } = await open(t);
  // Opening the chat at its newest page, with its file already loaded, is the yardstick.
  const big = '#chat-list .row:not([aria-selected="true"])';
  await page.click(big);
  await page.waitForSelector("#m-200000");
  await page.click(big);
  await page.waitForSelector("#m-300080");
  const plainOpen = await clickToFrame(page, big, "#m-200000");
  await searchEarlyHit(page);
  const hitOpen = await clickToFrame(page, "#search-results .hit", "#m-1500.highlight");
  assert.ok(hitOpen < 4 * plainOpen + 250, `hit ${hitOpen} ms, chat ${plainOpen} ms`);
  const ids = await messageIds(page);
  assert.deepEqual([ids.length, ids[0], ids.at(-1)], [161, "m-1420", "m-1580"]);
  assert.ok(Math.abs(await offCentre(page, "#m-1500")) < 2);
  await screenshot(page, "viewer-large-early-hit");
});

test("from an early hit, the keyboard alone reaches the messages before and after it", async (t) => {
  const { page } = await open(t);
  await searchEarlyHit(page);
  await page.focus("#search-results .hit");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#m-1500.highlight");
  for (let i = 0; i < 6 && (await page.evaluate(() => document.activeElement.id)) !== "messages"; i++) {
    await page.keyboard.press("Tab");
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), "messages");
  for (const [key, id] of [
    ["Home", "m-1340"],
    ["Home", "m-1260"],
    ["End", "m-1660"],
  ]) {
    await page.keyboard.press(key);
    await page.waitForSelector("#" + id);
  }
  assert.equal(await page.getAttribute("#m-1500", "class"), "msg highlight");
  // The view stays where End took it (the end of the window first opened), not back at the hit.
  const inView = await page.$eval("#m-1580", (node) => {
    const area = document.querySelector("#messages").getBoundingClientRect();
    const box = node.getBoundingClientRect();
    return box.top >= area.top && box.bottom <= area.bottom;
  });
  assert.ok(inView);
});

// A finger drawn down the message area (the content follows it, so older messages come into view).
async function swipeDown(touch, x, y, distance) {
  await touch.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  for (let moved = 40; moved <= distance; moved += 40) {
    await touch.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y: y + moved }] });
  }
  await touch.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

test("from an early hit, touch alone reaches the messages before it", async (t) => {
  const { page } = await open(t, { hasTouch: true });
  await searchEarlyHit(page);
  await page.tap("#search-results .hit");
  await page.waitForSelector("#m-1500.highlight");
  const touch = await page.context().newCDPSession(page);
  const area = await page.$eval("#messages", (node) => {
    const box = node.getBoundingClientRect();
    return { x: box.left + box.width / 2, y: box.top + 40 };
  });
  const before = await page.$eval("#messages", (node) => node.scrollTop);
  await swipeDown(touch, area.x, area.y, 400);
  await page.waitForTimeout(200);
  assert.ok((await page.$eval("#messages", (node) => node.scrollTop)) < before, "the swipe did not scroll");
  for (let swipe = 0; swipe < 60 && !(await page.$("#m-1300")); swipe++) {
    await swipeDown(touch, area.x, area.y, 600);
  }
  assert.ok(await page.$("#m-1300"), "older pages did not load under touch scrolling");
  assert.equal(await page.getAttribute("#m-1500", "class"), "msg highlight");
});

test("a paging step costs the same deep in the big chat as near its end", async (t) => {
  const { page } = await open(t);
  await page.locator("#chat-list .row", { hasText: "Big Chat" }).click();
  await page.waitForSelector("#m-200000");
  const steps = await page.evaluate(async () => {
    const area = document.querySelector("#messages");
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    // One step as the user meets it: from reaching the top to the next frame with the older page in it.
    async function step() {
      const pages = area.children.length;
      const start = performance.now();
      area.scrollTop = 0;
      for (let waited = 0; area.children.length === pages; waited++) {
        if (waited > 600) throw new Error("no page was added");
        await frame();
      }
      await frame();
      return performance.now() - start;
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const shallow = [];
    for (let i = 0; i < 5; i++) shallow.push(await step());
    while (area.querySelectorAll(".page").length < 160) await step();
    const deep = [];
    for (let i = 0; i < 5; i++) deep.push(await step());
    return { shallow: median(shallow), deep: median(deep), rendered: area.querySelectorAll(".msg").length };
  });
  assert.ok(steps.rendered > 12000, `${steps.rendered} messages rendered`);
  assert.ok(steps.deep < 4 * steps.shallow, `deep step ${steps.deep} ms, shallow step ${steps.shallow} ms`);
});
