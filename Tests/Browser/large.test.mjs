// A chat of 200,000 messages: opening it renders its newest page only, an early search hit opens as fast
// with pages on both sides, paging costs the same at any depth; searches and openings that the user has
// replaced drop their late results.
import assert from "node:assert/strict";
import { test } from "node:test";
import { messageIds, screenshot, useBrowser } from "./helpers.mjs";

const viewer = useBrowser();

async function open(t, options = {}) {
  const session = await viewer.open(t, "large", options);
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

// Inside the page: `steps` paging steps back from where the big chat shows, each as the user meets it, from
// reaching the top to the frame with the older page in it. Returns the last steps' times, and what is
// rendered at the end.
async function pageBackInPage(steps) {
  const area = document.querySelector("#messages");
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const firstId = () => area.querySelector(".msg").id;
  const times = [];
  for (let i = 0; i < steps; i++) {
    const before = firstId();
    const start = performance.now();
    area.scrollTop = 0;
    for (let waited = 0; firstId() === before; waited++) {
      if (waited > 600) throw new Error("no page was added after " + before);
      await frame();
    }
    times.push(performance.now() - start);
  }
  return { times: times.slice(-5), rendered: area.querySelectorAll(".msg").length, first: Number(firstId().slice(2)) };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

test("after reading 100,000 messages back, a paging step and switching chats cost what they cost after 1,000", async (t) => {
  const { page } = await open(t);
  const costs = { 13: { steps: [], switches: [] }, 1250: { steps: [], switches: [] } };
  // Steps of 80 messages: 13 reach 1,000 back, 1,250 reach 100,000. The first round warms up.
  const rounds = [13, 13, 1250, 13, 1250, 13, 1250, 13];
  for (const [round, steps] of rounds.entries()) {
    await page.locator("#chat-list .row", { hasText: "Big Chat" }).click();
    await page.waitForSelector("#m-200000");
    const reached = await page.evaluate(pageBackInPage, steps);
    assert.ok(reached.first <= 200000 - 80 - 80 * steps + 1, `reached m-${reached.first} after ${steps} steps`);
    assert.ok(reached.rendered < 1000, `${reached.rendered} messages rendered after ${steps} steps`);
    // Switching to the small chat (its file already loaded): from the click through the style and layout of
    // its first page.
    const switchCost = await page.evaluate(async () => {
      const small = [...document.querySelectorAll("#chat-list .row")].find((row) => row.textContent.includes("Small Chat"));
      const start = performance.now();
      small.click();
      for (let i = 0; i < 20 && !document.getElementById("m-300080"); i++) await Promise.resolve();
      if (!document.getElementById("m-300080")) throw new Error("the small chat did not open at once");
      document.querySelector("#messages").getBoundingClientRect();
      return performance.now() - start;
    });
    if (round === 0) continue;
    costs[steps].steps.push(...reached.times);
    costs[steps].switches.push(switchCost);
  }
  const shallow = { step: median(costs[13].steps), switch: median(costs[13].switches) };
  const deep = { step: median(costs[1250].steps), switch: median(costs[1250].switches) };
  const report =
    `switching chats: ${deep.switch.toFixed(1)} ms after 100,000 messages, ${shallow.switch.toFixed(1)} ms after 1,000; ` +
    `a paging step: ${deep.step.toFixed(1)} ms and ${shallow.step.toFixed(1)} ms`;
  t.diagnostic(report);
  assert.ok(deep.switch <= 2 * shallow.switch, report);
  assert.ok(deep.step < 4 * shallow.step, report);
});

// The lowest message in view, and its top.
function messageAtViewBottom() {
  const area = document.querySelector("#messages");
  const bottom = area.getBoundingClientRect().bottom;
  const node = [...area.querySelectorAll(".msg")].findLast((msg) => msg.getBoundingClientRect().top < bottom);
  return { id: node.id, top: node.getBoundingClientRect().top };
}

// Day lines as rendered: each day once, and the first rendered message under its day's line.
function dayLinesInPage() {
  const area = document.querySelector("#messages");
  const days = [...area.querySelectorAll(".day")].map((node) => node.textContent);
  return { unique: new Set(days).size === days.length, leadsFirst: area.querySelector(".page").firstElementChild.className === "day" };
}

test("pages left far behind are dropped and come back on the way forward, with the view in place", async (t) => {
  const { page } = await open(t);
  await page.locator("#chat-list .row", { hasText: "Big Chat" }).click();
  await page.waitForSelector("#m-200000");
  const back = await page.evaluate(pageBackInPage, 12);
  assert.equal(back.first, 200000 - 80 * 13 + 1);
  assert.ok(back.rendered < 1000, `${back.rendered} messages rendered`);
  assert.equal(await page.$("#m-200000"), null);
  assert.deepEqual(await page.evaluate(dayLinesInPage), { unique: true, leadsFirst: true });

  // To the end of what is rendered, again and again: each time the next page comes in below, the one
  // farthest above goes, and the message at the bottom of the view stays where it was.
  const forward = await page.evaluate(
    async ({ atBottom, dayLines }) => {
      const area = document.querySelector("#messages");
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const lastId = () => [...area.querySelectorAll(".msg")].at(-1).id;
      const find = new Function("return (" + atBottom + ")()");
      const days = new Function("return (" + dayLines + ")()");
      const moves = [];
      const problems = [];
      for (let step = 0; step < 40 && !document.getElementById("m-200000"); step++) {
        const before = lastId();
        area.scrollTop = area.scrollHeight - area.clientHeight;
        const anchor = find();
        for (let waited = 0; lastId() === before; waited++) {
          if (waited > 600) throw new Error("no page was added after " + before);
          await frame();
        }
        moves.push(Math.abs(document.getElementById(anchor.id).getBoundingClientRect().top - anchor.top));
        const check = days();
        if (!check.unique || !check.leadsFirst) problems.push(step + ": " + JSON.stringify(check));
      }
      return { moves, problems, rendered: area.querySelectorAll(".msg").length, first: area.querySelector(".msg").id };
    },
    { atBottom: messageAtViewBottom.toString(), dayLines: dayLinesInPage.toString() },
  );
  assert.ok(await page.$("#m-200000"), "the newest message did not come back");
  assert.ok(forward.moves.length >= 5, `${forward.moves.length} steps forward`);
  assert.ok(Math.max(...forward.moves) < 2, `the view moved by ${forward.moves}`);
  assert.deepEqual(forward.problems, []);
  assert.ok(forward.rendered < 1000, `${forward.rendered} messages rendered`);
  assert.notEqual(forward.first, "m-" + back.first);
});

test("a search hit's message stays outlined when its page is dropped and built again", async (t) => {
  const { page } = await open(t);
  await searchEarlyHit(page);
  await page.click("#search-results .hit");
  await page.waitForSelector("#m-1500.highlight");
  await page.evaluate(pageBackInPage, 6);
  assert.equal(await page.$("#m-1500"), null);
  await page.evaluate(async () => {
    const area = document.querySelector("#messages");
    const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
    for (let step = 0; step < 20 && !document.getElementById("m-1500"); step++) {
      area.scrollTop = area.scrollHeight - area.clientHeight;
      await frame();
      await frame();
    }
  });
  assert.equal(await page.getAttribute("#m-1500", "class"), "msg highlight");
  assert.equal(await page.locator("#messages .highlight").count(), 1);
});
