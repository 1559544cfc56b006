// Chat Archive viewer. Runs from disk without a server: data arrives only through script elements
// (chats.js on the page, one chat file per opened or searched chat), and every text that comes from the
// backup is put into the page as text, never as markup.
(function () {
  "use strict";

  var PAGE_SIZE = 80;
  var SCROLL_BACK_THRESHOLD = 64;
  var MIN_SEARCH_LENGTH = 2;
  var SEARCH_HIT_LIMIT = 200;
  var SNIPPET_LENGTH = 140;
  var SNIPPET_BEFORE = 36;
  var SNIPPET_AFTER = 48;
  var SENDER_COLOURS = ["#02a698", "#35cd96", "#3091ea", "#6f7ad2", "#e75e8d", "#e56a49", "#dfb23f", "#00a5f4"];

  // The English and Brazilian Portuguese tables of archive-strings.json, put in when the program is
  // built. The archive's own text table overlays them; they are also the fallback for a missing entry.
  var BUILT_IN_TEXTS = /* texts:begin */ { "en": {}, "pt-BR": {} } /* texts:end */;

  var chats = Array.isArray(window.CHATS) ? window.CHATS : [];
  var archive = window.ARCHIVE && typeof window.ARCHIVE === "object" ? window.ARCHIVE : {};

  var state = {
    mode: "chats",
    selectedId: null,
    chat: null,
    messages: [],
    renderStart: 0,
    cache: Object.create(null),
    loading: Object.create(null),
    // Each search and each opening takes a new ticket; a result that arrives under an older ticket
    // belongs to a request the user has already replaced and is dropped.
    searchTicket: 0,
    openTicket: 0,
    // Where the script itself last put the message area. Rendering and positioning fire scroll events
    // too; only a move above this, which only the user makes, pages back.
    scrollTop: 0
  };

  // Language and texts.

  function browserLanguage() {
    return typeof navigator !== "undefined" && navigator.language ? String(navigator.language) : "";
  }

  var localeTag = typeof archive.language === "string" && archive.language !== "" ? archive.language
    : browserLanguage() || "en";
  var portuguese = /^pt\b/i.test(localeTag);

  // Intl throws a RangeError for a tag it rejects (such as "pt_BR"); such a tag formats with the
  // browser's own locale for dates and as plain digits for counts.
  var intlTag = (function () {
    try {
      return Intl.getCanonicalLocales(localeTag)[0];
    } catch (error) {
      return undefined;
    }
  })();

  var texts = (function () {
    var table = {};
    var base = portuguese ? BUILT_IN_TEXTS["pt-BR"] : BUILT_IN_TEXTS.en;
    var key;
    for (key in base) table[key] = base[key];
    var strings = archive.strings && typeof archive.strings === "object" ? archive.strings : {};
    for (key in strings) {
      if (Object.prototype.hasOwnProperty.call(strings, key)) table[key] = strings[key];
    }
    return table;
  })();

  function t(key) {
    var value = texts[key];
    if (typeof value === "string" && value !== "") return value;
    value = BUILT_IN_TEXTS.en[key];
    if (typeof value === "string" && value !== "") return value;
    return key;
  }

  function formatCount(count) {
    var n = Number(count);
    if (typeof count === "boolean" || count === null || count === "" || !isFinite(n)) n = 0;
    if (intlTag === undefined) return String(n);
    try {
      return new Intl.NumberFormat(intlTag).format(n);
    } catch (error) {
      return String(n);
    }
  }

  function fillCount(template, count) {
    return template.replace("{n}", function () { return formatCount(count); });
  }

  // Dates and times, in the browser's time zone.

  var formatters = {};

  function formatter(name, options) {
    if (!formatters[name]) {
      try {
        formatters[name] = new Intl.DateTimeFormat(intlTag, options);
      } catch (error) {
        formatters[name] = new Intl.DateTimeFormat(undefined, options);
      }
    }
    return formatters[name];
  }

  function dateOf(ts) {
    if (typeof ts !== "number" || !isFinite(ts) || ts === 0) return null;
    var date = new Date(ts * 1000);
    return isNaN(date.getTime()) ? null : date;
  }

  function dayLine(ts) {
    var date = dateOf(ts);
    if (!date) return "";
    return formatter("day", { weekday: "short", day: "numeric", month: "short", year: "numeric" }).format(date);
  }

  function timeText(ts) {
    var date = dateOf(ts);
    if (!date) return "";
    var options = portuguese ? { hour: "2-digit", minute: "2-digit", hour12: false }
      : { hour: "numeric", minute: "2-digit", hour12: true };
    return formatter("time", options).format(date);
  }

  function listDate(ts) {
    var date = dateOf(ts);
    if (!date) return "";
    var now = new Date();
    if (date.getFullYear() === now.getFullYear() && date.getMonth() === now.getMonth() &&
        date.getDate() === now.getDate()) {
      return timeText(ts);
    }
    return formatter("list", { month: "short", day: "numeric" }).format(date);
  }

  // Paths.

  function basePath() {
    var base = typeof window.ARCHIVE_BASE === "string" ? window.ARCHIVE_BASE
      : typeof archive.base === "string" ? archive.base : "";
    if (base !== "" && base.charAt(base.length - 1) !== "/") base += "/";
    return base;
  }

  function mediaAddress(path) {
    if (typeof path !== "string" || path === "") return "";
    return basePath() + path.split("/").map(encodeURIComponent).join("/");
  }

  function chatFileAddress(id) {
    return basePath() + "_viewer/data/chat-" + id + ".js";
  }

  // Small DOM helpers: every text goes in through textContent.

  function $(id) {
    return document.getElementById(id);
  }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function statusLine(text) {
    return el("div", "empty", text);
  }

  function asText(value) {
    return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
  }

  function initial(name) {
    var trimmed = asText(name).trim();
    return trimmed === "" ? "?" : trimmed.charAt(0).toUpperCase();
  }

  function fillAvatar(node, chat) {
    clear(node);
    node.className = "avatar" + (chat && chat.group ? " group" : "");
    if (!chat) {
      node.textContent = "?";
      return node;
    }
    var address = typeof chat.avatar === "string" && chat.avatar !== "" ? mediaAddress(chat.avatar) : "";
    if (address !== "") {
      var image = document.createElement("img");
      image.alt = "";
      image.addEventListener("error", function () {
        if (image.parentNode === node) {
          clear(node);
          node.textContent = initial(chat.name);
        }
      });
      image.src = address;
      node.appendChild(image);
    } else {
      node.textContent = initial(chat.name);
    }
    return node;
  }

  function avatar(chat) {
    return fillAvatar(document.createElement("div"), chat);
  }

  function senderColour(name) {
    var text = asText(name);
    var hash = 0;
    for (var i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
    return SENDER_COLOURS[Math.abs(hash) % SENDER_COLOURS.length];
  }

  function findChat(id) {
    for (var i = 0; i < chats.length; i++) {
      if (chats[i] && chats[i].id === id) return chats[i];
    }
    return null;
  }

  // Loading a chat file.

  function loadMessages(id) {
    if (state.cache[id]) return Promise.resolve(state.cache[id]);
    if (state.loading[id]) return state.loading[id];
    var pending = new Promise(function (resolve, reject) {
      var script = document.createElement("script");
      script.addEventListener("load", function () {
        var payload = window.__CHAT_PAYLOAD;
        window.__CHAT_PAYLOAD = null;
        var messages = payload && Array.isArray(payload.messages) ? payload.messages : [];
        state.cache[id] = messages;
        delete state.loading[id];
        script.remove();
        resolve(messages);
      });
      script.addEventListener("error", function () {
        delete state.loading[id];
        script.remove();
        reject(new Error(t("couldNotLoad")));
      });
      script.src = chatFileAddress(id);
      document.head.appendChild(script);
    });
    state.loading[id] = pending;
    return pending;
  }

  // Chat list.

  function renderChatList() {
    var list = $("chat-list");
    var filter = $("search").value.trim().toLowerCase();
    clear(list);
    var fragment = document.createDocumentFragment();
    var shown = 0;
    chats.forEach(function (chat) {
      if (!chat) return;
      if (filter !== "" && asText(chat.name).toLowerCase().indexOf(filter) < 0 &&
          asText(chat.jid).toLowerCase().indexOf(filter) < 0) {
        return;
      }
      shown++;
      var row = el("button", "row");
      row.type = "button";
      row.setAttribute("role", "option");
      row.dataset.id = asText(chat.id);
      row.setAttribute("aria-selected", chat.id === state.selectedId ? "true" : "false");
      row.appendChild(avatar(chat));
      var main = el("div", "row-main");
      var name = el("div", "row-name");
      name.appendChild(el("span", "name", asText(chat.name)));
      if (chat.group) name.appendChild(el("span", "pill", t("group")));
      main.appendChild(name);
      main.appendChild(el("div", "row-preview", asText(chat.preview)));
      row.appendChild(main);
      row.appendChild(el("span", "row-date", listDate(chat.lastTs)));
      row.addEventListener("click", function () {
        openChat(chat.id);
      });
      fragment.appendChild(row);
    });
    if (shown === 0) fragment.appendChild(statusLine(chats.length > 0 ? t("noChatsMatch") : t("noChats")));
    list.appendChild(fragment);
  }

  function markSelectedRows() {
    var rows = $("chat-list").querySelectorAll(".row");
    for (var i = 0; i < rows.length; i++) {
      rows[i].setAttribute("aria-selected", rows[i].dataset.id === state.selectedId ? "true" : "false");
    }
  }

  // Modes.

  function setMode(mode) {
    state.mode = mode;
    var messageMode = mode === "messages";
    $("mode-chats").setAttribute("aria-selected", messageMode ? "false" : "true");
    $("mode-messages").setAttribute("aria-selected", messageMode ? "true" : "false");
    $("search").placeholder = messageMode ? t("searchMessages") : t("filterChats");
    $("search-results").hidden = !messageMode;
    $("chat-list").hidden = messageMode;
    if (messageMode) {
      if ($("search").value.trim() !== "") {
        runSearch();
      } else {
        state.searchTicket++;
        clear($("search-results"));
        $("search-results").appendChild(statusLine(t("searchHint")));
      }
    } else {
      state.searchTicket++;
      clear($("search-results"));
      renderChatList();
    }
  }

  // Message search.

  function snippet(text, lowered, query) {
    var at = lowered.indexOf(query);
    if (at < 0) return text.slice(0, SNIPPET_LENGTH);
    var start = Math.max(0, at - SNIPPET_BEFORE);
    var end = Math.min(text.length, at + query.length + SNIPPET_AFTER);
    return (start > 0 ? "\u2026" : "") + text.slice(start, end) + (end < text.length ? "\u2026" : "");
  }

  function renderHits(hits) {
    var results = $("search-results");
    clear(results);
    if (hits.length === 0) {
      results.appendChild(statusLine(t("noMessagesFound")));
      return;
    }
    var fragment = document.createDocumentFragment();
    hits.slice(0, SEARCH_HIT_LIMIT).forEach(function (hit) {
      var button = el("button", "hit");
      button.type = "button";
      button.appendChild(avatar(hit.chat));
      var main = el("div", "row-main");
      main.appendChild(el("div", "hit-name", asText(hit.chat.name)));
      main.appendChild(el("div", "hit-snip", snippet(hit.text, hit.lowered, hit.query)));
      button.appendChild(main);
      button.appendChild(el("span", "row-date", listDate(hit.message.ts)));
      button.addEventListener("click", function () {
        openChat(hit.chat.id, hit.message.id);
      });
      fragment.appendChild(button);
    });
    results.appendChild(fragment);
  }

  function runSearch() {
    var ticket = ++state.searchTicket;
    var results = $("search-results");
    var query = $("search").value.trim().toLowerCase();
    clear(results);
    if (query.length < MIN_SEARCH_LENGTH) {
      results.appendChild(statusLine(t("searchMinChars")));
      return;
    }
    results.appendChild(statusLine(t("searching")));
    var hits = [];
    var index = 0;
    var list = chats.filter(function (chat) { return !!chat; });

    function collect(chat, messages) {
      for (var i = 0; i < messages.length; i++) {
        var message = messages[i];
        if (!message || typeof message.text !== "string") continue;
        var lowered = message.text.toLowerCase();
        if (lowered.indexOf(query) >= 0) {
          hits.push({ chat: chat, message: message, text: message.text, lowered: lowered, query: query });
        }
      }
    }

    // One chat file at a time, in list order.
    function next() {
      if (ticket !== state.searchTicket) return;
      if (index >= list.length) {
        renderHits(hits);
        return;
      }
      var chat = list[index++];
      loadMessages(chat.id).then(function (messages) {
        if (ticket !== state.searchTicket) return;
        collect(chat, messages);
        next();
      }, function () {
        if (ticket !== state.searchTicket) return;
        clear(results);
        results.appendChild(statusLine(t("searchFailed")));
      });
    }
    next();
  }

  // The open conversation.

  function openChat(id, focusId) {
    var chat = findChat(id);
    if (!chat) return;
    var ticket = ++state.openTicket;
    state.chat = chat;
    state.selectedId = chat.id;
    state.messages = [];
    state.renderStart = 0;
    $("app").classList.add("open");
    $("thread-title").textContent = asText(chat.name);
    $("thread-sub").textContent = fillCount(chat.group ? t("groupCount") : t("messageCount"),
      chat.count === undefined ? 0 : chat.count);
    var threadAvatar = $("thread-avatar");
    fillAvatar(threadAvatar, chat);
    threadAvatar.hidden = false;
    markSelectedRows();
    var area = $("messages");
    loadMessages(chat.id).then(function (messages) {
      if (ticket !== state.openTicket) return;
      state.messages = messages;
      var focusIndex = -1;
      if (focusId !== undefined && focusId !== null) {
        for (var i = 0; i < messages.length; i++) {
          if (messages[i] && messages[i].id === focusId) {
            focusIndex = i;
            break;
          }
        }
      }
      state.renderStart = focusIndex >= 0 ? focusIndex : Math.max(0, messages.length - PAGE_SIZE);
      renderMessages();
      if (focusIndex >= 0) {
        var target = document.getElementById("m-" + messages[focusIndex].id);
        if (target) {
          target.classList.add("highlight");
          target.scrollIntoView({ block: "center" });
        }
      } else {
        area.scrollTop = area.scrollHeight;
      }
      state.scrollTop = area.scrollTop;
    }, function () {
      if (ticket !== state.openTicket) return;
      clear(area);
      area.appendChild(statusLine(t("couldNotOpen")));
      state.scrollTop = area.scrollTop;
    });
  }

  function placeholder(media, kind) {
    var notExported = media.exported === false;
    var key;
    if (kind === "photos") key = notExported ? "photoNotExported" : "missingImage";
    else if (kind === "videos") key = notExported ? "videoNotExported" : "missingVideo";
    else if (kind === "voiceNotes") key = notExported ? "voiceNoteNotExported" : "missingVoiceNote";
    else if (kind === "stickers") key = notExported ? "stickerNotExported" : "missingSticker";
    else key = notExported ? "documentNotExported" : "missingFile";
    return el("span", "placeholder", t(key));
  }

  function replaceOnError(node, media, kind) {
    node.addEventListener("error", function () {
      if (node.parentNode) node.parentNode.replaceChild(placeholder(media, kind), node);
    });
  }

  function mediaBlock(media) {
    var kind = asText(media.kind);
    var block = el("div", "media");
    if (media.exported !== true) {
      block.appendChild(placeholder(media, kind));
      return block;
    }
    var address = mediaAddress(media.path);
    var name = typeof media.name === "string" ? media.name : "";
    if (kind === "photos" || kind === "stickers") {
      var image = document.createElement("img");
      image.alt = name;
      replaceOnError(image, media, kind);
      image.addEventListener("click", function () {
        openLightbox(image.src, image.alt);
      });
      image.src = address;
      block.appendChild(image);
    } else if (kind === "videos") {
      var video = document.createElement("video");
      video.controls = true;
      video.preload = "metadata";
      replaceOnError(video, media, kind);
      video.src = address;
      block.appendChild(video);
    } else if (kind === "voiceNotes") {
      var audio = document.createElement("audio");
      audio.controls = true;
      audio.preload = "metadata";
      replaceOnError(audio, media, kind);
      audio.src = address;
      block.appendChild(audio);
      var download = el("a", "dl", t("downloadAudio"));
      download.href = address;
      download.download = name !== "" ? name : "audio";
      block.appendChild(el("div")).appendChild(download);
    } else {
      var link = el("a", "doc", name !== "" ? name : t("document"));
      link.href = address;
      block.appendChild(link);
    }
    return block;
  }

  function metaLine(message) {
    var time = timeText(message.ts);
    var meta = el("div", "meta");
    if (message.me) {
      var you = typeof archive.you === "string" && archive.you !== "" ? archive.you : portuguese ? "Voc\u00ea" : "You";
      meta.textContent = you + (time !== "" ? " \u00b7 " + time : "");
      return meta;
    }
    if (state.chat && state.chat.group) {
      var who = el("span", "who", asText(message.sender));
      who.style.color = senderColour(message.sender);
      meta.appendChild(who);
      if (time !== "") meta.appendChild(document.createTextNode(" \u00b7 " + time));
      return meta;
    }
    if (time === "") return null;
    meta.textContent = time;
    return meta;
  }

  function renderMessages() {
    var area = $("messages");
    clear(area);
    var fragment = document.createDocumentFragment();
    var lastDay = "";
    var rendered = 0;
    for (var i = state.renderStart; i < state.messages.length; i++) {
      var message = state.messages[i];
      if (!message) continue;
      var day = dayLine(message.ts);
      if (day !== "" && day !== lastDay) {
        fragment.appendChild(el("div", "day", day));
        lastDay = day;
      }
      var article = el("article", message.me ? "msg me" : "msg");
      article.id = "m-" + message.id;
      var bubble = el("div", "bubble");
      var meta = metaLine(message);
      if (meta) bubble.appendChild(meta);
      if (typeof message.text === "string" && message.text !== "") bubble.appendChild(el("p", "", message.text));
      if (message.media && typeof message.media === "object") bubble.appendChild(mediaBlock(message.media));
      article.appendChild(bubble);
      fragment.appendChild(article);
      rendered++;
    }
    if (rendered === 0) fragment.appendChild(statusLine(t("noMessages")));
    area.appendChild(fragment);
  }

  function scrollBackIfNeeded(byWheel) {
    var area = $("messages");
    var movedUp = byWheel === true || area.scrollTop < state.scrollTop;
    state.scrollTop = area.scrollTop;
    if (!movedUp || area.scrollTop > SCROLL_BACK_THRESHOLD || state.renderStart <= 0) return;
    var oldHeight = area.scrollHeight;
    var oldTop = area.scrollTop;
    state.renderStart = Math.max(0, state.renderStart - PAGE_SIZE);
    var highlighted = area.querySelector(".msg.highlight");
    var highlightId = highlighted ? highlighted.id : null;
    renderMessages();
    if (highlightId) {
      var again = document.getElementById(highlightId);
      if (again) again.classList.add("highlight");
    }
    area.scrollTop = area.scrollHeight - oldHeight + oldTop;
    state.scrollTop = area.scrollTop;
  }

  // Image viewer.

  function openLightbox(src, alt) {
    var image = $("lightbox-img");
    image.alt = asText(alt);
    image.src = src;
    $("lightbox").hidden = false;
    $("lightbox-close").focus();
  }

  function closeLightbox() {
    $("lightbox").hidden = true;
    var image = $("lightbox-img");
    image.removeAttribute("src");
    image.alt = "";
  }

  // Keyboard.

  function visibleRows() {
    return Array.prototype.slice.call($("chat-list").querySelectorAll(".row"));
  }

  function onKeyDown(event) {
    var search = $("search");
    if (event.key === "Escape") {
      if (!$("lightbox").hidden) closeLightbox();
      else $("app").classList.remove("open");
      return;
    }
    if (event.key === "/" && document.activeElement !== search) {
      event.preventDefault();
      search.focus();
      return;
    }
    if (state.mode === "messages") return;
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp" && event.key !== "Enter") return;
    if (event.key === "Enter" && document.activeElement === search) return;
    var rows = visibleRows();
    if (rows.length === 0) return;
    if (event.key === "Enter") {
      if (state.selectedId !== null) {
        event.preventDefault();
        openChat(state.selectedId);
      }
      return;
    }
    event.preventDefault();
    var current = -1;
    for (var i = 0; i < rows.length; i++) {
      if (rows[i].dataset.id === state.selectedId) current = i;
    }
    var target;
    if (current < 0) target = 0;
    else if (event.key === "ArrowDown") target = Math.min(rows.length - 1, current + 1);
    else target = Math.max(0, current - 1);
    openChat(rows[target].dataset.id);
    rows[target].scrollIntoView({ block: "nearest" });
  }

  // Start.

  function writeTexts() {
    document.documentElement.lang = localeTag;
    document.title = t("title");
    var heading = document.querySelector("#sidebar h1");
    if (heading) heading.textContent = t("title");
    $("mode-chats").textContent = t("chats");
    $("mode-messages").textContent = t("messages");
    var label = document.querySelector('label[for="search"]');
    if (label) label.textContent = t("search");
    $("chat-list").setAttribute("aria-label", t("chats"));
    $("back").textContent = t("back");
    if (state.selectedId === null) $("thread-title").textContent = t("selectChat");
    $("lightbox-close").textContent = t("close");
    if (state.mode !== "messages") $("search").placeholder = t("filterChats");
  }

  function start() {
    writeTexts();
    $("mode-chats").addEventListener("click", function () { setMode("chats"); });
    $("mode-messages").addEventListener("click", function () { setMode("messages"); });
    $("search").addEventListener("input", function () {
      if (state.mode === "messages") runSearch();
      else renderChatList();
    });
    var area = $("messages");
    area.addEventListener("scroll", function () { scrollBackIfNeeded(false); });
    // At the top already (a search hit rendered as the first message) a scroll event cannot fire.
    area.addEventListener("wheel", function (event) {
      if (event.deltaY < 0) scrollBackIfNeeded(true);
    }, { passive: true });
    $("back").addEventListener("click", function () { $("app").classList.remove("open"); });
    $("lightbox-close").addEventListener("click", closeLightbox);
    $("lightbox").addEventListener("click", function (event) {
      if (event.target === $("lightbox")) closeLightbox();
    });
    $("lightbox-img").addEventListener("error", function () {
      if (!$("lightbox").hidden && $("lightbox-img").getAttribute("src")) closeLightbox();
    });
    document.addEventListener("keydown", onKeyDown);
    renderChatList();
    var first = chats.filter(function (chat) { return !!chat; })[0];
    if (first) openChat(first.id);
  }

  start();
})();
