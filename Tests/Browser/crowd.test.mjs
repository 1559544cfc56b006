// A chat list of 2,000 chats, measured against one of 50 in the same run: start-up and a keystroke in the
// filter cost the same; only the rows near the view are in the page, each at its place; the list is one
// Tab stop whose rows the arrow keys walk, with the focus and the view following.
import assert from "node:assert/strict";
import { test } from "node:test";
import { indexURL, screenshot, useBrowser } from "./helpers.mjs";

const viewer = useBrowser();

async function open(t, name, options = {}) {
  const session = await viewer.open(t, name, options);
  await session.page.waitForSelector("#messages .msg");
  return session;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One sample: a text typed into the filter letter by letter and deleted again, three times over, each
// keystroke followed by the style and layout it causes (read off the list), in milliseconds. The text is the
// start of a phone number that most chats' identifiers hold, so that both lists fill the view at every
// keystroke and differ only in length.
function typeAndDelete(word) {
  const search = document.querySelector("#search");
  const list = document.querySelector("#chat-list");
  const values = [];
  for (let i = 1; i <= word.length; i++) values.push(word.slice(0, i));
  for (let i = word.length - 1; i >= 0; i--) values.push(word.slice(0, i));
  const start = performance.now();
  for (const value of [...values, ...values, ...values]) {
    search.value = value;
    search.dispatchEvent(new Event("input", { bubbles: true }));
    list.getBoundingClientRect();
  }
  return performance.now() - start;
}

test("a keystroke in the filter costs the same with 2,000 chats as with 50", async (t) => {
  const many = await open(t, "crowd");
  const few = await open(t, "crowd-50");
  const costs = { many: [], few: [] };
  for (let round = 0; round < 15; round++) {
    // The first two rounds warm up both pages.
    const fewCost = await few.page.evaluate(typeAndDelete, "55119");
    const manyCost = await many.page.evaluate(typeAndDelete, "55119");
    if (round < 2) continue;
    costs.few.push(fewCost);
    costs.many.push(manyCost);
  }
  const [m, f] = [median(costs.many), median(costs.few)];
  const report = `2,000 chats: ${m.toFixed(1)} ms, 50 chats: ${f.toFixed(1)} ms per number typed and deleted`;
  t.diagnostic(report);
  assert.ok(m <= 2 * f, report);
});

// The longest task of the page's main thread from the start of loading until the first chat is shown, in
// milliseconds, from Chromium's own trace.
async function longestStartTask(name) {
  const context = await viewer.browser.newContext({ locale: "en-US", timezoneId: "UTC", viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  await context.route(/^(?!file:)/, (route) => route.abort());
  await viewer.browser.startTracing(page, { categories: ["toplevel"] });
  await page.goto(indexURL(name));
  await page.waitForSelector("#messages .msg");
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const events = JSON.parse((await viewer.browser.stopTracing()).toString()).traceEvents;
  await context.close();
  const mainThreads = new Set(
    events
      .filter((event) => event.ph === "M" && event.name === "thread_name" && event.args.name === "CrRendererMain")
      .map((event) => event.pid + "/" + event.tid),
  );
  const tasks = events.filter(
    (event) => event.ph === "X" && /RunTask$/.test(event.name) && mainThreads.has(event.pid + "/" + event.tid),
  );
  assert.ok(tasks.length > 0, "the trace holds no main-thread tasks");
  return Math.max(...tasks.map((task) => task.dur / 1000));
}

test("start-up with 2,000 chats has no longer task than with 50", async (t) => {
  const longest = { many: [], few: [] };
  for (let round = 0; round < 6; round++) {
    const few = await longestStartTask("crowd-50");
    const many = await longestStartTask("crowd");
    if (round === 0) continue;
    longest.few.push(few);
    longest.many.push(many);
  }
  const [m, f] = [median(longest.many), median(longest.few)];
  const report = `longest start-up task with 2,000 chats: ${m.toFixed(1)} ms, with 50: ${f.toFixed(1)} ms`;
  t.diagnostic(report);
  assert.ok(m <= 2 * f, report);
});

// The rows in the page: name, place in the list and position against the list's view.
function renderedRows(page) {
  return page.evaluate(() => {
    const list = document.querySelector("#chat-list");
    const view = list.getBoundingClientRect();
    return [...list.querySelectorAll(".row")].map((row) => {
      const box = row.getBoundingClientRect();
      return {
        name: row.querySelector(".name").textContent,
        position: Number(row.getAttribute("aria-posinset")),
        size: Number(row.getAttribute("aria-setsize")),
        top: box.top - view.top + list.scrollTop,
        height: box.height,
        inView: box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5,
      };
    });
  });
}

test("only the rows near the view are in the page, each at its place in the whole list", async (t) => {
  const { page } = await open(t, "crowd");
  const names = await page.evaluate(() => window.CHATS.map((chat) => chat.name));
  const check = async (expected) => {
    const rows = await renderedRows(page);
    assert.ok(rows.length > 0 && rows.length <= 50, `${rows.length} rows in the page`);
    const height = rows[0].height;
    for (const row of rows) {
      assert.equal(row.name, expected[row.position - 1]);
      assert.equal(row.size, expected.length);
      assert.ok(Math.abs(row.top - (row.position - 1) * height) < 0.5, `${row.name} at ${row.top}`);
    }
    // The rows in view are one unbroken run of the list.
    const inView = rows.filter((row) => row.inView).map((row) => row.position);
    assert.deepEqual(inView, inView.map((_, i) => inView[0] + i));
    return { rows, inView, height };
  };

  let seen = await check(names);
  assert.equal(seen.inView[0], 1);
  for (const at of [1000, 1999]) {
    await page.$eval("#chat-list", (list, top) => (list.scrollTop = top), at * seen.height);
    await page.waitForSelector(`#chat-list .row[aria-posinset="${at + 1}"]`);
    seen = await check(names);
    assert.ok(seen.inView.includes(at + 1), `row ${at + 1} not in view: ${seen.inView}`);
  }
  // The end of the list is the last chat's row.
  assert.equal(seen.inView.at(-1), 2000);
  assert.equal(await page.$eval("#chat-list", (list) => list.scrollHeight - list.scrollTop - list.clientHeight < 1), true);

  const filtered = names.filter((name) => name.toLowerCase().includes("mariana"));
  assert.ok(filtered.length > 50);
  await page.fill("#search", "Mariana");
  seen = await check(filtered);
  assert.equal(seen.inView[0], 1);
  await page.fill("#search", "no such chat");
  assert.equal(await page.locator("#chat-list .row").count(), 0);
  assert.equal(await page.textContent("#chat-list .empty"), "No chats match.");
  await page.fill("#search", "");
  await check(names);
  await screenshot(page, "viewer-2000-chats");
});

test("the list is one Tab stop: Tab goes on to the conversation, arrows move the focus and the view", async (t) => {
  const { page } = await open(t, "crowd");
  const names = await page.evaluate(() => window.CHATS.map((chat) => chat.name));
  const focused = () =>
    page.evaluate(() => {
      const node = document.activeElement;
      if (node.id) return node.id;
      const list = document.querySelector("#chat-list").getBoundingClientRect();
      const box = node.getBoundingClientRect();
      return {
        row: node.querySelector(".name")?.textContent,
        inView: box.top >= list.top - 0.5 && box.bottom <= list.bottom + 0.5,
        stops: document.querySelectorAll('#chat-list [tabindex="0"]').length,
      };
    });
  const tabFromSearch = async () => {
    await page.focus("#search");
    const path = [];
    for (let i = 0; i < 6 && path.at(-1) !== "messages"; i++) {
      await page.keyboard.press("Tab");
      path.push(await focused());
    }
    return path;
  };

  assert.deepEqual(await tabFromSearch(), [{ row: names[0], inView: true, stops: 1 }, "messages"]);

  // Back into the list: the arrows move the focus down the rows, the chat and the view follow.
  await page.keyboard.press("Shift+Tab");
  for (let i = 0; i < 30; i++) await page.keyboard.press("ArrowDown");
  assert.deepEqual(await focused(), { row: names[30], inView: true, stops: 1 });
  await page.waitForFunction((name) => document.querySelector("#thread-title").textContent === name, names[30]);
  await page.keyboard.press("ArrowUp");
  assert.deepEqual(await focused(), { row: names[29], inView: true, stops: 1 });
  await page.waitForFunction((name) => document.querySelector("#thread-title").textContent === name, names[29]);
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "messages");
  await page.keyboard.press("Shift+Tab");
  assert.deepEqual(await focused(), { row: names[29], inView: true, stops: 1 });

  // With the list scrolled away from the open chat, Tab still reaches its row, and brings it into view.
  await page.$eval("#chat-list", (list) => (list.scrollTop = list.scrollHeight));
  await page.waitForFunction(() => document.querySelector('#chat-list .row[aria-posinset="2000"]'));
  assert.deepEqual((await tabFromSearch())[0], { row: names[29], inView: true, stops: 1 });

  // The arrows from the filter box walk the filtered rows; Tab then reaches the chat they opened.
  await page.fill("#search", "grupo");
  const groups = names.filter((name) => name.toLowerCase().includes("grupo"));
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction((name) => document.querySelector("#thread-title").textContent === name, groups[1]);
  assert.equal(await focused(), "search");
  await page.keyboard.press("Tab");
  assert.deepEqual(await focused(), { row: groups[1], inView: true, stops: 1 });
});
