// The English archive as a user meets it: list, filter, conversation, paging, search, media, image
// viewer, keyboard, narrow layout and both colour schemes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { fileURL, lowContrastTexts, messageIds, screenshot, useBrowser } from "./helpers.mjs";

const ANA = "messages/Ana Souza/";
// Files the archive references but the export does not hold: their load failures are the point.
const MISSING = [
  fileURL("en", "messages/avatars/bruno-missing.bmp"),
  fileURL("en", ANA + "gone.jpg"),
  fileURL("en", ANA + "gone.webp"),
  fileURL("en", ANA + "gone.mp4"),
  fileURL("en", ANA + "gone.opus"),
];
// 2023-11-14 23:00 UTC: the newest message (22:13 that day) lists by its time, older ones by date.
const NOW = new Date("2023-11-14T23:00:00Z");

const viewer = useBrowser();

async function open(t, options = {}) {
  const session = await viewer.open(t, "en", { missing: MISSING, now: NOW, ...options });
  await session.page.waitForSelector("#m-118");
  return session;
}

async function openChat(page, name, lastId) {
  await page.locator("#chat-list .row", { hasText: name }).click();
  await page.waitForSelector("#m-" + lastId);
}

// How far a message's middle lies from the middle of the message area, in pixels.
function hitOffCentre(page, selector) {
  return page.$eval(selector, (node) => {
    const area = document.querySelector("#messages").getBoundingClientRect();
    const box = node.getBoundingClientRect();
    return box.top + box.height / 2 - (area.top + area.height / 2);
  });
}

function rowsOf(page) {
  return page.$$eval("#chat-list .row", (rows) =>
    rows.map((row) => ({
      id: row.dataset.id,
      name: row.querySelector(".row-name .name").textContent,
      pill: row.querySelector(".pill")?.textContent ?? null,
      preview: row.querySelector(".row-preview").textContent,
      date: row.querySelector(".row-date").textContent,
      selected: row.getAttribute("aria-selected"),
      avatar: row.querySelector(".avatar").className,
      initial: row.querySelector(".avatar").textContent,
      picture: !!row.querySelector(".avatar img"),
    })),
  );
}

// The sender colour rule, written out independently: hash*31 + unit over UTF-16 units, 32-bit wrap, then
// one of eight colours (the same hues in both schemes, in shades that read on the incoming bubble).
const SENDER_SHADES = {
  light: ["#017269", "#1d7454", "#1268b6", "#4e5bc8", "#c41d57", "#b73b1a", "#806215", "#006ca0"],
  dark: ["#02a99a", "#35cd96", "#439bec", "#8891da", "#e96e98", "#e77658", "#dfb23f", "#00a5f4"],
};
function senderColour(name, scheme = "light") {
  let hash = 0;
  for (let i = 0; i < name.length; i++) hash = (hash * 31 + name.charCodeAt(i)) | 0;
  const hex = SENDER_SHADES[scheme][Math.abs(hash) % 8];
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

describe("chat list", () => {
  test("lists chats newest first and opens the first one", async (t) => {
    const { page } = await open(t);
    // Bruno's picture is missing: its row falls back to the initial once the load fails.
    await page.waitForFunction(() => !document.querySelector('#chat-list .row[data-id^="5511933334444"] img'));
    const rows = await rowsOf(page);
    assert.deepEqual(
      rows.map((row) => [row.name, row.pill, row.preview, row.date, row.selected]),
      [
        ["Ana Souza", null, "See you tomorrow \u{1F44B}", "10:13 PM", "true"],
        ["Family", "Group", "Dinner at 8", "Nov 12", "false"],
        ["  \u00e9lan", null, "Salut", "Nov 11", "false"],
        ["Bruno", null, "Avatar file is gone", "Nov 11", "false"],
        ["Long Chat", null, "Long message 200", "Nov 10", "false"],
        ["Empty Chat", null, "", "", "false"],
      ],
    );
    assert.deepEqual(
      rows.map((row) => [row.avatar, row.picture ? "picture" : row.initial]),
      [
        ["avatar", "picture"],
        ["avatar group", "F"],
        ["avatar", "\u00c9"],
        ["avatar", "B"],
        ["avatar", "L"],
        ["avatar", "E"],
      ],
    );
    assert.equal(await page.getAttribute("#chat-list .row >> nth=0", "role"), "option");
    assert.equal(await page.textContent("#thread-title"), "Ana Souza");
    assert.equal(await page.textContent("#thread-sub"), "18 messages");
    assert.equal(await page.isVisible("#thread-avatar img"), true);
    assert.match(await page.getAttribute("#app", "class"), /\bopen\b/);
  });

  test("filters by name or identifier and says when nothing matches", async (t) => {
    const { page } = await open(t);
    const names = () => page.$$eval("#chat-list .row .name", (nodes) => nodes.map((node) => node.textContent));
    await page.fill("#search", "  FAM ");
    assert.deepEqual(await names(), ["Family"]);
    await page.fill("#search", "5511955556666");
    assert.deepEqual(await names(), ["Long Chat"]);
    await page.fill("#search", "nobody here");
    assert.deepEqual(await names(), []);
    assert.equal(await page.textContent("#chat-list .empty"), "No chats match.");
    await page.fill("#search", "");
    assert.equal((await names()).length, 6);
  });
});

describe("conversation", () => {
  test("shows day lines, meta lines, text and every kind of media", async (t) => {
    const { page } = await open(t);
    await page.waitForSelector("#m-112 .placeholder");
    await page.waitForSelector("#m-115 .placeholder");
    await page.waitForFunction(() => document.querySelectorAll("#messages .placeholder").length === 9);
    assert.deepEqual(await page.$$eval("#messages .day", (nodes) => nodes.map((node) => node.textContent)), [
      "Mon, Nov 13, 2023",
      "Tue, Nov 14, 2023",
    ]);
    const bubble = (id) => page.locator(`#m-${id} .bubble`);
    assert.equal(await bubble(101).locator(".meta").textContent(), "You \u00b7 10:13 PM");
    assert.match(await page.getAttribute("#m-101", "class"), /\bme\b/);
    assert.equal(await bubble(102).locator(".meta").textContent(), "10:14 PM");
    assert.equal(await bubble(102).locator("p").textContent(), "Look at this");

    const photo = bubble(102).locator("img");
    assert.equal(await photo.getAttribute("src"), "messages/Ana%20Souza/IMG_0001.bmp");
    assert.equal(await photo.getAttribute("alt"), "IMG_0001.bmp");
    assert.ok(await photo.evaluate((img) => img.complete && img.naturalWidth === 64));
    const video = bubble(103).locator("video");
    assert.equal(await video.getAttribute("src"), "messages/Ana%20Souza/clip.webm");
    assert.deepEqual(await video.evaluate((v) => [v.controls, v.preload]), [true, "metadata"]);
    const audio = bubble(104).locator("audio");
    assert.equal(await audio.getAttribute("src"), "messages/Ana%20Souza/voice%20note%201.wav");
    assert.deepEqual(await audio.evaluate((a) => [a.controls, a.preload]), [true, "metadata"]);
    const download = bubble(104).locator("a.dl");
    assert.equal(await download.textContent(), "Download audio");
    assert.equal(await download.getAttribute("href"), "messages/Ana%20Souza/voice%20note%201.wav");
    assert.equal(await download.getAttribute("download"), "voice note 1.wav");
    assert.equal(await bubble(105).locator("img").getAttribute("src"), "messages/Ana%20Souza/sticker.webp");
    const document_ = bubble(106).locator("a");
    assert.equal(await document_.textContent(), "Relat\u00f3rio final.txt");
    assert.equal(await document_.getAttribute("href"), "messages/Ana%20Souza/Relat%C3%B3rio%20final.txt");
    assert.equal(await bubble(116).locator("a").textContent(), "Document");

    const placeholders = {};
    for (const id of [107, 108, 109, 110, 111, 112, 113, 114, 115]) {
      placeholders[id] = await bubble(id).locator(".placeholder").textContent();
    }
    assert.deepEqual(placeholders, {
      107: "[photo not exported]",
      108: "[video not exported]",
      109: "[voice note not exported]",
      110: "[sticker not exported]",
      111: "[document not exported]",
      112: "[missing image]",
      113: "[missing video]",
      114: "[missing voice note]",
      115: "[missing sticker]",
    });
    // Undated, without text or media, from the other side of a one-to-one chat: an empty bubble.
    assert.equal(await bubble(117).evaluate((node) => node.childElementCount), 0);
  });

  test("names and colours group senders", async (t) => {
    const { page } = await open(t);
    await openChat(page, "Family", 204);
    assert.equal(await page.textContent("#thread-sub"), "Group \u00b7 5 messages");
    assert.equal(await page.getAttribute("#thread-avatar", "class"), "avatar group");
    const metas = await page.$$eval("#messages .meta", (nodes) =>
      nodes.map((node) => {
        const who = node.querySelector(".who");
        return [node.textContent, who ? getComputedStyle(who).color : null];
      }),
    );
    assert.deepEqual(metas, [
      ["M\u00e3e \u00b7 10:13 PM", senderColour("M\u00e3e")],
      ["Pedro \u00b7 10:14 PM", senderColour("Pedro")],
      ["You \u00b7 10:15 PM", null],
      ["Pedro \u00b7 10:15 PM", senderColour("Pedro")],
      ["M\u00e3e \u00b7 10:16 PM", senderColour("M\u00e3e")],
    ]);
  });

  test("renders the newest page and pages back without moving the view", async (t) => {
    const { page } = await open(t);
    await openChat(page, "Long Chat", 1200);
    let ids = await messageIds(page);
    assert.equal(ids.length, 80);
    assert.deepEqual([ids[0], ids.at(-1)], ["m-1121", "m-1200"]);
    assert.ok(await page.$eval("#messages", (area) => area.scrollHeight - area.scrollTop - area.clientHeight < 2));

    for (const [count, first] of [
      [160, "m-1041"],
      [200, "m-1001"],
    ]) {
      const anchor = (await messageIds(page))[0];
      const before = await page.evaluate((id) => {
        const area = document.querySelector("#messages");
        area.scrollTop = 0;
        return document.getElementById(id).getBoundingClientRect().top;
      }, anchor);
      await page.waitForFunction((n) => document.querySelectorAll("#messages .msg").length === n, count);
      ids = await messageIds(page);
      assert.equal(ids[0], first);
      const afterTop = await page.$eval("#" + anchor, (node) => node.getBoundingClientRect().top);
      assert.ok(Math.abs(afterTop - before) < 2, `view moved by ${afterTop - before}px`);
    }
    await page.$eval("#messages", (area) => {
      area.scrollTop = 10;
      area.scrollTop = 0;
    });
    await page.waitForTimeout(100);
    assert.equal((await messageIds(page)).length, 200);
  });

  test("shows the empty chat's status line", async (t) => {
    const { page } = await open(t);
    await page.locator("#chat-list .row", { hasText: "Empty Chat" }).click();
    await page.waitForSelector("#messages .empty");
    assert.equal(await page.textContent("#messages"), "No messages in this chat.");
    assert.equal(await page.textContent("#thread-sub"), "0 messages");
  });
});

describe("message search", () => {
  test("switches modes, asks for two characters, finds hits and says when there are none", async (t) => {
    const { page } = await open(t);
    await page.click("#mode-messages");
    assert.equal(await page.getAttribute("#mode-messages", "aria-selected"), "true");
    assert.equal(await page.getAttribute("#mode-chats", "aria-selected"), "false");
    assert.equal(await page.getAttribute("#search", "placeholder"), "Search all messages");
    assert.equal(await page.isVisible("#chat-list"), false);
    assert.equal(await page.textContent("#search-results"), "Type to search message text across chats.");

    // Chat files load through script elements added to the head; count them as they come.
    await page.evaluate(() => {
      window.__chatLoads = 0;
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes) if (node.tagName === "SCRIPT") window.__chatLoads++;
      }).observe(document.head, { childList: true });
    });
    const loads = () => page.evaluate(() => window.__chatLoads);
    const loadsBefore = await loads();
    await page.fill("#search", "l");
    assert.equal(await page.textContent("#search-results"), "Enter at least two characters.");
    assert.equal(await loads(), loadsBefore);

    await page.fill("#search", "MESSAGE 15");
    await page.waitForSelector("#search-results .hit");
    const hits = await page.$$eval("#search-results .hit", (nodes) =>
      nodes.map((node) => [
        node.querySelector(".hit-name").textContent,
        node.querySelector(".hit-snip").textContent,
        node.querySelector(".row-date").textContent,
      ]),
    );
    assert.deepEqual(hits, [
      ["Long Chat", "Long message 15", "Nov 9"],
      ...Array.from({ length: 10 }, (_, i) => ["Long Chat", `Long message 15${i}`, "Nov 10"]),
    ]);
    // Every chat but the one already open at start, once each.
    assert.equal(await loads(), 5);

    await page.fill("#search", "needle");
    await page.waitForSelector("#search-results .hit");
    const snippet = await page.textContent("#search-results .hit-snip");
    const text =
      "This is a deliberately long message so that a search snippet has to cut it on both sides: somewhere in " +
      "the middle of it sits the word needle, and after it comes a lot more text that the snippet must leave out " +
      "as well, ending here.";
    const at = text.indexOf("needle");
    assert.equal(snippet, "\u2026" + text.slice(at - 36, at + 6 + 48) + "\u2026");

    await page.fill("#search", "no such words");
    await page.waitForFunction(() => document.querySelector("#search-results .empty")?.textContent === "No messages found.");

    await page.click("#mode-chats");
    assert.equal(await page.isVisible("#search-results"), false);
    assert.equal(await page.$eval("#search-results", (node) => node.childElementCount), 0);
    assert.equal(await page.getAttribute("#search", "placeholder"), "Filter chats");
    assert.deepEqual(await page.$$eval("#chat-list .row", (rows) => rows.length), 0);
    assert.equal(await page.textContent("#chat-list .empty"), "No chats match.");
  });

  test("opens a hit centred in a page on each side, outlined, with earlier messages above", async (t) => {
    const { page } = await open(t);
    await page.click("#mode-messages");
    await page.fill("#search", "long message 150");
    await page.waitForSelector("#search-results .hit");
    await page.click("#search-results .hit");
    await page.waitForSelector("#m-1150.highlight");
    assert.equal(await page.textContent("#thread-title"), "Long Chat");
    const ids = await messageIds(page);
    assert.deepEqual([ids[0], ids.at(-1), ids.length], ["m-1070", "m-1200", 131]);
    assert.ok(Math.abs(await hitOffCentre(page, "#m-1150")) < 2);
    await screenshot(page, "viewer-search-hit");
    await page.hover("#messages");
    await page.mouse.wheel(0, -50000);
    await page.waitForSelector("#m-1001");
    assert.equal((await messageIds(page)).length, 200);
    assert.equal(await page.getAttribute("#m-1150", "class"), "msg highlight");
  });
});

describe("image viewer and keyboard", () => {
  test("opens a picture, moves focus to close, and closes by button, backdrop and Escape", async (t) => {
    const { page } = await open(t);
    const photo = page.locator("#m-102 img");
    for (const closeBy of ["button", "backdrop", "escape"]) {
      await photo.scrollIntoViewIfNeeded();
      await photo.click();
      assert.equal(await page.isVisible("#lightbox"), true);
      assert.equal(await page.getAttribute("#lightbox-img", "src"), await photo.evaluate((img) => img.src));
      assert.equal(await page.getAttribute("#lightbox-img", "alt"), "IMG_0001.bmp");
      assert.equal(await page.evaluate(() => document.activeElement.id), "lightbox-close");
      if (closeBy === "button") await page.click("#lightbox-close");
      if (closeBy === "backdrop") await page.mouse.click(10, 700);
      if (closeBy === "escape") await page.keyboard.press("Escape");
      assert.equal(await page.isVisible("#lightbox"), false);
      assert.equal(await page.getAttribute("#lightbox-img", "src"), null);
    }
    // A click on the picture itself does not close the viewer.
    await photo.click();
    await page.click("#lightbox-img");
    assert.equal(await page.isVisible("#lightbox"), true);
    await page.keyboard.press("Escape");
    // Escape without the viewer closes the conversation of the narrow layout.
    await page.keyboard.press("Escape");
    assert.doesNotMatch(await page.getAttribute("#app", "class"), /\bopen\b/);
  });

  test("slash focuses the search box and arrows walk the shown rows", async (t) => {
    const { page } = await open(t);
    await page.focus("#messages");
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "search");
    assert.equal(await page.inputValue("#search"), "");
    await page.keyboard.type("/");
    assert.equal(await page.inputValue("#search"), "/");
    await page.fill("#search", "");

    const selected = () => page.getAttribute('#chat-list .row[aria-selected="true"]', "data-id");
    const title = () => page.textContent("#thread-title");
    await page.keyboard.press("ArrowDown");
    await page.waitForSelector("#m-204");
    assert.equal(await title(), "Family");
    await page.keyboard.press("ArrowUp");
    await page.waitForSelector("#m-118");
    await page.keyboard.press("ArrowUp");
    assert.equal(await title(), "Ana Souza");
    await page.keyboard.press("Enter");
    assert.equal(await title(), "Ana Souza");

    await page.fill("#search", "chat");
    await page.keyboard.press("ArrowDown");
    assert.equal(await title(), "Long Chat");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await title(), "Empty Chat");
    assert.match(await selected(), /^5511977778888/);

    await page.click("#mode-messages");
    await page.focus("#messages");
    await page.keyboard.press("ArrowUp");
    assert.equal(await title(), "Empty Chat");
  });
});

describe("keyboard, links and the image viewer", () => {
  const title = (page) => page.textContent("#thread-title");
  const active = (page) =>
    page.evaluate(() => {
      const node = document.activeElement;
      return node.id || node.dataset.id || node.tagName.toLowerCase() + (node.closest(".msg") ? " in " + node.closest(".msg").id : "");
    });

  test("Enter and Space act on the focused control; arrows walk chats only from the list or the page", async (t) => {
    const { page } = await open(t);
    await page.focus("#mode-messages");
    await page.keyboard.press("Enter");
    assert.equal(await page.getAttribute("#mode-messages", "aria-selected"), "true");
    await page.focus("#mode-chats");
    await page.keyboard.press(" ");
    assert.equal(await page.getAttribute("#mode-chats", "aria-selected"), "true");

    // Ana's chat is selected; Enter on the focused Family row opens Family.
    await page.locator("#chat-list .row").nth(1).focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector("#m-204");
    assert.equal(await title(page), "Family");
    // From a focused row the arrows walk the list and the focus goes along.
    await page.keyboard.press("ArrowDown");
    await page.waitForSelector("#m-301");
    assert.equal(await title(page), "  \u00e9lan");
    assert.match(await active(page), /^5511911112222/);

    // From the message area the arrows scroll it and leave the chat alone.
    await page.focus("#messages");
    for (const key of ["ArrowDown", "ArrowUp", "Enter", " "]) await page.keyboard.press(key);
    assert.equal(await title(page), "  \u00e9lan");
    // On the page itself they walk the list again.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press("ArrowUp");
    await page.waitForSelector("#m-204");
    assert.equal(await title(page), "Family");
  });

  test("the image viewer opens from the keyboard, keeps the focus and gives it back to the photo", async (t) => {
    const { page } = await open(t);
    const photo = page.locator("#m-102 img");
    for (const [openBy, closeBy] of [
      ["Enter", "Enter"],
      [" ", "Escape"],
    ]) {
      await photo.focus();
      await page.keyboard.press(openBy);
      assert.equal(await page.isVisible("#lightbox"), true);
      assert.equal(await active(page), "lightbox-close");
      for (const key of ["Tab", "Shift+Tab", "Tab", "ArrowDown", "ArrowUp", "/"]) {
        await page.keyboard.press(key);
        assert.equal(await active(page), "lightbox-close", key);
      }
      assert.equal(await title(page), "Ana Souza");
      assert.equal(await page.inputValue("#search"), "");
      // Enter on the focused close button closes, as Escape does.
      await page.keyboard.press(closeBy);
      assert.equal(await page.isVisible("#lightbox"), false);
      assert.equal(await active(page), "img in m-102");
    }
    // While open, the page behind it is out of reach of the mouse and assistive technology too.
    await photo.click();
    assert.equal(await page.evaluate(() => document.querySelector("#app").inert), true);
    await page.click("#lightbox-close");
    assert.equal(await page.evaluate(() => document.querySelector("#app").inert), false);
  });

  test("a document opens in a tab of its own and the viewer stays as it was", async (t) => {
    const { page } = await open(t);
    const link = page.locator("#m-106 a");
    assert.equal(await link.getAttribute("target"), "_blank");
    for (const how of ["click", "Enter"]) {
      const opened = page.context().waitForEvent("page");
      if (how === "click") await link.click();
      else {
        await link.focus();
        await page.keyboard.press("Enter");
      }
      const tab = await opened;
      await tab.waitForLoadState();
      assert.ok(tab.url().endsWith("/messages/Ana%20Souza/Relat%C3%B3rio%20final.txt"), tab.url());
      await tab.close();
      assert.ok(page.url().endsWith("/en/index.html"));
      assert.equal(await title(page), "Ana Souza");
      assert.equal(await page.isVisible("#m-106"), true);
    }
  });
});

describe("layout and colour schemes", () => {
  for (const colorScheme of ["light", "dark"]) {
    test(`${colorScheme} scheme`, async (t) => {
      const { page } = await open(t, { colorScheme });
      await page.waitForFunction(() => document.querySelectorAll("#messages .placeholder").length === 9);
      const background = await page.$eval("body", (body) => getComputedStyle(body).backgroundColor);
      assert.equal(background, colorScheme === "light" ? "rgb(242, 242, 247)" : "rgb(0, 0, 0)");
      const ownBubble = await page.$eval("#m-101 .bubble", (node) => getComputedStyle(node).backgroundColor);
      assert.equal(ownBubble, colorScheme === "light" ? "rgb(214, 228, 255)" : "rgb(30, 51, 88)");
      await screenshot(page, `viewer-${colorScheme}`);
      assert.deepEqual(await lowContrastTexts(page), []);
      await openChat(page, "Family", 204);
      assert.deepEqual(await lowContrastTexts(page), []);
      // Every sender colour, not only the ones this chat happens to use, reads on the incoming bubble.
      const senders = await page.evaluate(() => {
        const bubble = document.querySelector("#m-201 .bubble");
        return Array.from({ length: 8 }, (_, i) => {
          const who = document.createElement("span");
          who.textContent = "Sender";
          who.style.color = `var(--sender-${i})`;
          bubble.appendChild(who);
          return who;
        }).length;
      });
      assert.equal(senders, 8);
      assert.deepEqual(await lowContrastTexts(page), []);
      assert.equal(
        await page.$eval("#m-202 .who", (node) => getComputedStyle(node).color),
        senderColour("Pedro", colorScheme),
      );
      await page.click("#mode-messages");
      await page.fill("#search", "message 1");
      await page.waitForSelector("#search-results .hit");
      assert.deepEqual(await lowContrastTexts(page), []);
      await screenshot(page, `viewer-${colorScheme}-search`);
    });
  }

  test("narrow window stacks the panes and slides the conversation in and out", async (t) => {
    const { page } = await open(t, { viewport: { width: 400, height: 760 } });
    const threadLeft = () => page.$eval("#thread", (node) => Math.round(node.getBoundingClientRect().left));
    await page.waitForFunction(() => document.querySelector("#thread").getBoundingClientRect().left === 0);
    assert.equal(await page.isVisible("#back"), true);
    assert.equal(await page.textContent("#back"), "Back");
    await screenshot(page, "viewer-narrow-thread");
    await page.click("#back");
    await page.waitForFunction(() => document.querySelector("#thread").getBoundingClientRect().left >= 400);
    assert.equal(await page.$eval("#sidebar", (node) => Math.round(node.getBoundingClientRect().width)), 400);
    await screenshot(page, "viewer-narrow-list");
    await page.locator("#chat-list .row", { hasText: "Family" }).click();
    await page.waitForSelector("#m-204");
    await page.waitForFunction(() => document.querySelector("#thread").getBoundingClientRect().left === 0);
    assert.equal(await threadLeft(), 0);
  });

  test("narrow window: Tab and assistive technology skip the pane that is off screen", async (t) => {
    const { page } = await open(t, { viewport: { width: 400, height: 760 } });
    const hidden = (selector) => page.$eval(selector, (node) => getComputedStyle(node).visibility === "hidden");
    const tabThrough = async (offScreen) => {
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press("Tab");
        const where = await page.evaluate((selector) => ({
          inside: document.querySelector(selector).contains(document.activeElement),
          shifted: document.querySelector("#app").scrollLeft + document.scrollingElement.scrollLeft,
          sidebarLeft: document.querySelector("#sidebar").getBoundingClientRect().left,
        }), offScreen);
        assert.deepEqual(where, { inside: false, shifted: 0, sidebarLeft: 0 }, `Tab ${i + 1}`);
      }
    };
    await page.waitForFunction(() => getComputedStyle(document.querySelector("#sidebar")).visibility === "hidden");
    assert.equal(await page.$eval("#thread", (node) => node.getBoundingClientRect().left), 0);
    await tabThrough("#sidebar");
    const readerSees = await page.locator("body").ariaSnapshot();
    assert.doesNotMatch(readerSees, /listbox "Chats"/);
    assert.match(readerSees, /heading "Ana Souza"/);

    await page.click("#back");
    await page.waitForFunction(() => getComputedStyle(document.querySelector("#thread")).visibility === "hidden");
    assert.equal(await hidden("#sidebar"), false);
    // The focus left the conversation with it and is on the chat it showed.
    assert.match(await page.evaluate(() => document.activeElement.dataset.id ?? ""), /^5511987654321/);
    await tabThrough("#thread");
    const listSees = await page.locator("body").ariaSnapshot();
    assert.match(listSees, /listbox "Chats"/);
    assert.doesNotMatch(listSees, /heading "Ana Souza"/);

    // "/" from an open conversation brings the list back with the focus in its search box.
    await page.locator("#chat-list .row", { hasText: "Family" }).click();
    await page.waitForFunction(() => getComputedStyle(document.querySelector("#sidebar")).visibility === "hidden");
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.id), "search");
    assert.equal(await hidden("#sidebar"), false);
    assert.equal(await page.$eval("#app", (node) => node.scrollLeft), 0);
  });

  test("the conversation header keeps one height for every chat", async (t) => {
    const { page } = await open(t);
    const heights = new Set();
    for (const [name, last] of [
      ["Family", 204],
      ["Bruno", 401],
      ["Empty Chat", null],
      ["Long Chat", 1200],
      ["Ana Souza", 118],
    ]) {
      await page.locator("#chat-list .row", { hasText: name }).click();
      await page.waitForSelector(last ? "#m-" + last : "#messages .empty");
      heights.add(await page.$eval(".thread-head", (node) => node.getBoundingClientRect().height));
    }
    assert.equal(heights.size, 1, [...heights].join(", "));
  });

  test("wide window hides the back button", async (t) => {
    const { page } = await open(t);
    assert.equal(await page.isVisible("#back"), false);
    assert.equal(await page.$eval("#sidebar", (node) => Math.round(node.getBoundingClientRect().width)), 320);
  });
});
