// Texts in other scripts and shapes, at a phone's width and a desktop's: right-to-left messages, names and
// snippets read in their own direction, a sender name without a break wraps inside its bubble, a chat named
// by an emoji shows the whole emoji as its initial, and search snippets are cut between whole characters
// around the hit in the text itself.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { screenshot, useBrowser } from "./helpers.mjs";

const SARA = "\u05e9\u05e8\u05d4 \u05db\u05d4\u05df";
const GREETING = "\u05e9\u05dc\u05d5\u05dd, \u05de\u05d4 \u05e9\u05dc\u05d5\u05de\u05da?";
const LAYLA = "\u0644\u064a\u0644\u0649";
const FAMILY = "\u{1F469}\u200D\u{1F469}\u200D\u{1F467}";
const EMOJI_TEXT = "\u{1F600}".repeat(40) + " needle and some words after it";
const DOTTED_TEXT = "\u0130".repeat(60) + " target and the words after it";
const FAMILY_TEXT = FAMILY.repeat(30) + " haystack " + FAMILY.repeat(30);

const viewer = useBrowser();

async function open(t, options = {}) {
  const session = await viewer.open(t, "scripts", options);
  await session.page.waitForSelector("#m-104");
  return session;
}

// Opens a chat and waits until its conversation has slid fully into view. In the narrow layout the open
// conversation covers the list: Back first.
async function openChat(page, name, lastId) {
  if ((await page.isVisible("#back")) && /\bopen\b/.test(await page.getAttribute("#app", "class"))) {
    await page.click("#back");
    await page.waitForFunction(() => getComputedStyle(document.querySelector("#sidebar")).visibility === "visible");
  }
  await page.locator("#chat-list .row", { hasText: name }).click();
  await page.waitForSelector("#m-" + lastId);
  await page.waitForFunction(() => {
    const thread = document.querySelector("#thread").getBoundingClientRect();
    return thread.left >= 0 && thread.right <= window.innerWidth;
  });
}

// Where the parts of a message lie: its bubble and message area, the boxes of `parts` inside the bubble,
// and the first and the last character of its text.
function layoutOf(page, id, parts) {
  return page.evaluate(
    ({ id, parts }) => {
      const rect = (node) => {
        const box = node.getBoundingClientRect();
        return { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
      };
      const message = document.getElementById(id);
      const area = document.querySelector("#messages");
      const paragraph = message.querySelector("p");
      const character = (at) => {
        const range = document.createRange();
        const text = paragraph.firstChild;
        const offset = at < 0 ? text.length + at : at;
        range.setStart(text, offset);
        range.setEnd(text, offset + 1);
        return rect(range);
      };
      return {
        area: { ...rect(area), scrollWidth: area.scrollWidth, clientWidth: area.clientWidth },
        bubble: rect(message.querySelector(".bubble")),
        parts: Object.fromEntries(parts.map((part) => [part, rect(message.querySelector(part))])),
        direction: paragraph ? getComputedStyle(paragraph).direction : null,
        first: paragraph ? character(0) : null,
        last: paragraph ? character(-1) : null,
      };
    },
    { id, parts },
  );
}

function assertInside(inner, outer, label) {
  for (const side of ["left", "top"]) {
    assert.ok(inner[side] >= outer[side] - 0.5, `${label}: ${side} ${inner[side]} < ${outer[side]}`);
  }
  for (const side of ["right", "bottom"]) {
    assert.ok(inner[side] <= outer[side] + 0.5, `${label}: ${side} ${inner[side]} > ${outer[side]}`);
  }
}

for (const width of [360, 1280]) {
  describe(`at ${width} px`, () => {
    for (const colorScheme of ["light", "dark"]) {
      test(`a sender name without a break wraps inside its bubble (${colorScheme})`, async (t) => {
        const { page } = await open(t, { viewport: { width, height: 800 }, colorScheme });
        await openChat(page, "Nomes longos", 303);
        const long = await layoutOf(page, "m-301", [".who", ".meta"]);
        assertInside(long.parts[".who"], long.bubble, "sender name");
        assertInside(long.parts[".meta"], long.bubble, "meta line");
        assertInside(long.bubble, long.area, "bubble");
        assert.ok(long.area.scrollWidth <= long.area.clientWidth, "the message area scrolls sideways");
        // The right-to-left sender's name reads right to left; the text under it too.
        const hebrew = await layoutOf(page, "m-302", [".who"]);
        assertInside(hebrew.parts[".who"], hebrew.bubble, "Hebrew sender name");
        assert.equal(await page.$eval("#m-302 .who", (node) => getComputedStyle(node).direction), "rtl");
        assert.equal(hebrew.direction, "rtl");
        await screenshot(page, `viewer-scripts-${width}-${colorScheme}-long-sender`);
      });

      test(`right-to-left messages, names and previews take their direction from their text (${colorScheme})`, async (t) => {
        const { page } = await open(t, { viewport: { width, height: 800 }, colorScheme });
        await openChat(page, SARA, 104);
        assert.equal(await page.textContent("#m-101 p"), GREETING);
        const greeting = await layoutOf(page, "m-101", ["p"]);
        assert.equal(greeting.direction, "rtl");
        // Read from the right: the first letter stands rightmost, the question mark at the far left.
        assert.ok(greeting.last.right <= greeting.first.left, `"?" at ${greeting.last.left}, first letter at ${greeting.first.left}`);
        assert.ok(greeting.last.left - greeting.parts.p.left < 2, "the question mark is not at the left end");
        assertInside(greeting.parts.p, greeting.bubble, "Hebrew text");
        assertInside(greeting.bubble, greeting.area, "Hebrew bubble");
        const own = await layoutOf(page, "m-102", ["p"]);
        assert.equal(own.direction, "ltr");
        assert.ok(own.first.left < own.last.left);
        // A Hebrew line followed by an English one: each starts on its own side.
        const mixed = await page.$eval("#m-103 p", (node) => {
          const text = node.firstChild;
          const box = (at) => {
            const range = document.createRange();
            range.setStart(text, at);
            range.setEnd(text, at + 1);
            return range.getBoundingClientRect();
          };
          const paragraph = node.getBoundingClientRect();
          const english = text.data.indexOf("OK");
          return { hebrewFromRight: paragraph.right - box(0).right, englishFromLeft: box(english).left - paragraph.left };
        });
        assert.ok(mixed.hebrewFromRight < 2 && mixed.englishFromLeft < 2, JSON.stringify(mixed));
        // The title reads right to left and still stands beside the avatar, over the subtitle.
        const title = await page.evaluate(() => {
          const node = document.querySelector("#thread-title");
          const text = document.createRange();
          text.selectNodeContents(node);
          return {
            direction: getComputedStyle(node).direction,
            offset: Math.round(text.getBoundingClientRect().left - document.querySelector("#thread-sub").getBoundingClientRect().left),
          };
        });
        assert.deepEqual(title, { direction: "rtl", offset: 0 });
        await screenshot(page, `viewer-scripts-${width}-${colorScheme}-hebrew`);

        if (width <= 720) {
          await page.click("#back");
          await page.waitForFunction(() => document.querySelector("#thread").getBoundingClientRect().left >= window.innerWidth);
        }
        // Each name and preview reads in its own direction, lined up beside the avatar like the others.
        const directions = await page.$$eval("#chat-list .row", (rows) =>
          rows.map((row) => {
            const left = row.querySelector(".row-main").getBoundingClientRect().left;
            const textLeft = (node) => {
              const range = document.createRange();
              range.selectNodeContents(node);
              return Math.round(range.getBoundingClientRect().left - left);
            };
            const name = row.querySelector(".name");
            const preview = row.querySelector(".row-preview");
            return [
              name.textContent,
              getComputedStyle(name).direction,
              getComputedStyle(preview).direction,
              textLeft(name),
              textLeft(preview),
            ];
          }),
        );
        assert.deepEqual(directions.slice(0, 3), [
          [SARA, "rtl", "rtl", 0, 0],
          [LAYLA, "rtl", "rtl", 0, 0],
          ["Nomes longos", "ltr", "ltr", 0, 0],
        ]);
        await screenshot(page, `viewer-scripts-${width}-${colorScheme}-list`);
      });
    }
  });
}

test("a chat named by an emoji shows the whole emoji as its initial", async (t) => {
  const { page } = await open(t);
  const initials = await page.$$eval("#chat-list .row", (rows) =>
    Object.fromEntries(rows.map((row) => [row.querySelector(".name").textContent, row.querySelector(".avatar").textContent])),
  );
  assert.deepEqual(
    [FAMILY + " Fam\u00edlia", "\u{1F1E7}\u{1F1F7} Brasil", "\u{1F600}", SARA, LAYLA].map((name) => initials[name]),
    [FAMILY, "\u{1F1E7}\u{1F1F7}", "\u{1F600}", "\u05e9", "\u0644"],
  );
  await openChat(page, "Fam\u00edlia", 401);
  assert.equal(await page.textContent("#thread-avatar"), FAMILY);
  await screenshot(page, "viewer-scripts-emoji-names");
});

// The snippet rule, written out on its own: 36 UTF-16 units before the word and 48 after it, each cut moved
// toward the word to the nearest start of a whole character (grapheme cluster), with an ellipsis on each
// side where the text goes on.
const graphemes = new Intl.Segmenter("en", { granularity: "grapheme" });
function expectedSnippet(text, word) {
  const boundaries = [...graphemes.segment(text)].map((part) => part.index).concat(text.length);
  const at = text.indexOf(word);
  const end = at + word.length;
  const from = Math.min(at, boundaries.find((offset) => offset >= Math.max(0, at - 36)));
  const to = Math.max(end, boundaries.findLast((offset) => offset <= Math.min(text.length, end + 48)));
  return (from > 0 ? "\u2026" : "") + text.slice(from, to) + (to < text.length ? "\u2026" : "");
}

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

test("search snippets are cut between whole characters, around the hit in the text itself", async (t) => {
  const { page } = await open(t);
  await page.click("#mode-messages");
  for (const [query, text, word] of [
    ["needle", EMOJI_TEXT, "needle"],
    ["TARGET", DOTTED_TEXT, "target"],
    ["haystack", FAMILY_TEXT, "haystack"],
    ["\u05e9\u05dc\u05d5\u05de\u05da", GREETING, "\u05e9\u05dc\u05d5\u05de\u05da"],
  ]) {
    await page.fill("#search", query);
    await page.waitForSelector("#search-results .hit");
    const snippet = await page.textContent("#search-results .hit-snip");
    assert.equal(snippet, expectedSnippet(text, word), query);
    assert.doesNotMatch(snippet, LONE_SURROGATE, query);
  }
  // The Hebrew snippet and chat name read right to left.
  assert.deepEqual(
    await page.$eval("#search-results .hit", (hit) =>
      [".hit-name", ".hit-snip"].map((part) => getComputedStyle(hit.querySelector(part)).direction),
    ),
    ["rtl", "rtl"],
  );
  await page.fill("#search", "needle");
  await page.waitForFunction(() => document.querySelector("#search-results .hit-snip")?.textContent.includes("needle"));
  await screenshot(page, "viewer-scripts-snippets");
});
