// Both languages, a language tag that Intl rejects, archives without chats and a chat file that is gone.
import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURL, screenshot, useBrowser } from "./helpers.mjs";

const viewer = useBrowser();

async function open(t, name, options) {
  const session = await viewer.open(t, name, options);
  return session;
}

async function pageTexts(page) {
  return page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    heading: document.querySelector("#sidebar h1").textContent,
    chats: document.querySelector("#mode-chats").textContent,
    messages: document.querySelector("#mode-messages").textContent,
    label: document.querySelector('label[for="search"]').textContent,
    listName: document.querySelector("#chat-list").getAttribute("aria-label"),
    placeholder: document.querySelector("#search").placeholder,
    back: document.querySelector("#back").textContent,
    close: document.querySelector("#lightbox-close").textContent,
    threadTitle: document.querySelector("#thread-title").textContent,
  }));
}

const PORTUGUESE_PAGE = {
  title: "Arquivo de Conversas",
  heading: "Arquivo de Conversas",
  chats: "Conversas",
  messages: "Mensagens",
  label: "Buscar",
  listName: "Conversas",
  placeholder: "Filtrar conversas",
  back: "Voltar",
  close: "Fechar",
  threadTitle: "Ana",
};

test("Brazilian Portuguese archive: texts, counts, dates and placeholders", async (t) => {
  const { page } = await open(t, "pt", {
    locale: "pt-BR",
    timezoneId: "America/Sao_Paulo",
    missing: [fileURL("pt", "messages/Ana/gone.mp4")],
  });
  await page.waitForSelector("#m-4");
  assert.deepEqual(await pageTexts(page), { lang: "pt-BR", ...PORTUGUESE_PAGE });
  assert.equal(await page.textContent("#thread-sub"), "4 mensagens");
  // 2023-11-14 22:13:20 UTC is 19:13 in S\u00e3o Paulo; Portuguese times are 24-hour with two digits.
  assert.equal(await page.textContent("#m-4 .meta"), "Voc\u00ea \u00b7 19:13");
  assert.equal(await page.textContent("#m-2 .placeholder"), "[foto n\u00e3o exportada]");
  await page.waitForSelector("#m-3 .placeholder");
  assert.equal(await page.textContent("#m-3 .placeholder"), "[v\u00eddeo ausente]");
  assert.match(await page.textContent("#messages .day"), /2023/);
  assert.match(await page.textContent("#messages .day"), /nov/i);

  const family = page.locator("#chat-list .row", { hasText: "Fam\u00edlia" });
  assert.equal(await family.locator(".pill").textContent(), "Grupo");
  await family.click();
  await page.waitForSelector("#m-1234");
  assert.equal(await page.textContent("#thread-sub"), "Grupo \u00b7 1.234 mensagens");
  assert.equal(await page.locator("#messages .msg").count(), 80);

  await page.click("#mode-messages");
  assert.equal(await page.textContent("#search-results"), "Digite para buscar o texto das mensagens nas conversas.");
  assert.equal(await page.getAttribute("#search", "placeholder"), "Buscar em todas as mensagens");
  await page.fill("#search", "m");
  assert.equal(await page.textContent("#search-results"), "Digite pelo menos dois caracteres.");
  await page.fill("#search", "nada disso");
  await page.waitForFunction(() => /Nenhuma mensagem/.test(document.querySelector("#search-results").textContent));
  assert.equal(await page.textContent("#search-results"), "Nenhuma mensagem encontrada.");
  await page.click("#mode-chats");
  await page.fill("#search", "zzz");
  assert.equal(await page.textContent("#chat-list .empty"), "Nenhuma conversa corresponde.");
  await page.fill("#search", "");
  await page.locator("#chat-list .row", { hasText: "Vazia" }).click();
  await page.waitForSelector("#messages .empty");
  assert.equal(await page.textContent("#messages .empty"), "Nenhuma mensagem nesta conversa.");
  await screenshot(page, "viewer-pt-BR");
});

test('a tag that Intl rejects ("pt_BR") keeps the viewer working with plain counts', async (t) => {
  const { page } = await open(t, "pt_BR", {
    locale: "en-US",
    timezoneId: "UTC",
    missing: [fileURL("pt_BR", "messages/Ana/gone.mp4")],
  });
  await page.waitForSelector("#m-4");
  // The archive's own Portuguese table still applies; only Intl's formatting falls back.
  assert.deepEqual(await pageTexts(page), { lang: "pt_BR", ...PORTUGUESE_PAGE });
  assert.equal(await page.textContent("#thread-sub"), "4 mensagens");
  assert.match(await page.textContent("#m-4 .meta"), /^Voc\u00ea \u00b7 \S/);
  assert.notEqual(await page.textContent("#messages .day"), "");
  await page.locator("#chat-list .row", { hasText: "Fam\u00edlia" }).click();
  await page.waitForSelector("#m-1234");
  assert.equal(await page.textContent("#thread-sub"), "Grupo \u00b7 1234 mensagens");
});

for (const [name, locale, expected] of [
  ["empty", "en-US", { status: "No chats in this archive.", thread: "Select a chat", filtered: "No chats in this archive." }],
  [
    "empty-pt",
    "pt-BR",
    { status: "Nenhuma conversa neste arquivo.", thread: "Selecione uma conversa", filtered: "Nenhuma conversa neste arquivo." },
  ],
]) {
  test(`an archive without chats (${name}) says so and opens nothing`, async (t) => {
    const { page } = await open(t, name, { locale });
    assert.equal(await page.textContent("#chat-list .empty"), expected.status);
    assert.equal(await page.textContent("#thread-title"), expected.thread);
    assert.equal(await page.isVisible("#thread-avatar"), false);
    assert.equal(await page.$eval("#messages", (node) => node.childElementCount), 0);
    assert.doesNotMatch((await page.getAttribute("#app", "class")) ?? "", /\bopen\b/);
    await page.fill("#search", "x");
    assert.equal(await page.textContent("#chat-list .empty"), expected.filtered);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.textContent("#thread-title"), expected.thread);
  });
}

test("a chat whose file is gone cannot be opened, and a search then fails", async (t) => {
  const lost = fileURL("broken", "messages/_viewer/data/chat-5511911111111_s.whatsapp.net.js");
  const { page } = await open(t, "broken", { missing: [lost] });
  await page.waitForSelector("#messages .empty");
  assert.equal(await page.textContent("#thread-title"), "Lost File");
  assert.equal(await page.textContent("#messages"), "Could not open this chat.");
  await page.locator("#chat-list .row", { hasText: "Intact" }).click();
  await page.waitForSelector("#m-2");
  await page.click("#mode-messages");
  await page.fill("#search", "still");
  await page.waitForFunction(() => document.querySelector("#search-results").textContent === "Search failed.");
  assert.equal(await page.locator("#search-results .hit").count(), 0);
  // Failures are not remembered: opening the lost chat again tries the file again and fails again.
  await page.click("#mode-chats");
  await page.fill("#search", "");
  await page.locator("#chat-list .row", { hasText: "Lost File" }).click();
  await page.waitForFunction(() => document.querySelector("#messages").textContent === "Could not open this chat.");
});
