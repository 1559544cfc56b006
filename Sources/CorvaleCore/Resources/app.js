// Chat Archive viewer. Runs from disk without a server: data arrives only through script elements
// (chats.js on the page, one chat file per opened or searched chat), and every text that comes from the
// backup is put into the page as text, never as markup.
(function () {
  "use strict";

  var PAGE_SIZE = 80;
  // The conversation keeps at most this many messages rendered around the view: a few screens on either
  // side, so that scrolling seldom meets a missing page, and few enough that adding a page or switching
  // chats costs the same however far back the user has read.
  var RENDERED_LIMIT = 6 * PAGE_SIZE;
  // Rows of the chat list built beyond each edge of its view, so that a quick scroll finds them there.
  var LIST_OVERSCAN = 8;
  // How near the edge of the rendered messages has to come into view before the next page is added.
  var SCROLL_BACK_THRESHOLD = 64;
  var MIN_SEARCH_LENGTH = 2;
  var SEARCH_HIT_LIMIT = 200;
  var SNIPPET_LENGTH = 140;
  var SNIPPET_BEFORE = 36;
  var SNIPPET_AFTER = 48;
  // Group sender names take one of the style sheet's eight sender colours (--sender-0 to --sender-7), whose
  // shades differ by colour scheme so that each stays readable on the bubble.
  var SENDER_COLOUR_COUNT = 8;

  // The English and Brazilian Portuguese tables of archive-strings.json, put in when the program is
  // built. The archive's own text table overlays them; they are also the fallback for a missing entry.
  var BUILT_IN_TEXTS = /* texts:begin */ { "en": {}, "pt-BR": {} } /* texts:end */;

  var chats = Array.isArray(window.CHATS) ? window.CHATS : [];
  var archive = window.ARCHIVE && typeof window.ARCHIVE === "object" ? window.ARCHIVE : {};
  // Each chat's place in `chats` by id; of chats sharing an id, the first.
  var chatIndexById = Object.create(null);
  chats.forEach(function (chat, index) {
    if (chat && !(chat.id in chatIndexById)) chatIndexById[chat.id] = index;
  });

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
    // The rendered messages are state.messages[renderStart, renderEnd), in pages, oldest first: each
    // { node, from, to, lead, lastDay }, where `lead` is the day line in front of its first message (out of
    // the page while the page before it ends on that day) and `lastDay` the day of its newest dated message.
    renderEnd: 0,
    pages: [],
    // The message a search hit opened the chat at; it stays outlined when its page is rendered again.
    highlightId: null,
    // Until the user scrolls, the message area holds the place the chat opened at ("bottom", or the
    // search hit to centre) while pictures arriving later change the height of what is rendered.
    pin: null,
    pinnedTop: 0,
    // The empty markers before and after the rendered messages; either coming into view adds a page.
    topEdge: null,
    bottomEdge: null,
    // Where the focus goes back to when the image viewer closes.
    lightboxReturn: null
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

  // Whole characters (grapheme clusters) where the browser can tell them apart, else code points, which at
  // least never split a surrogate pair.
  var graphemes = typeof Intl === "object" && typeof Intl.Segmenter === "function"
    ? new Intl.Segmenter(undefined, { granularity: "grapheme" }) : null;

  function isLeadSurrogate(text, at) {
    var unit = text.charCodeAt(at);
    return unit >= 0xd800 && unit <= 0xdbff;
  }

  function isTrailSurrogate(text, at) {
    var unit = text.charCodeAt(at);
    return unit >= 0xdc00 && unit <= 0xdfff;
  }

  function splitsPair(text, at) {
    return at > 0 && at < text.length && isTrailSurrogate(text, at) && isLeadSurrogate(text, at - 1);
  }

  // The nearest start of a whole character at or before `at`, and at or after it.
  function boundaryBefore(text, at) {
    if (at >= text.length) return text.length;
    if (graphemes) return graphemes.segment(text).containing(at).index;
    return splitsPair(text, at) ? at - 1 : at;
  }

  function boundaryAfter(text, at) {
    if (at <= 0) return 0;
    if (at >= text.length) return text.length;
    if (graphemes) {
      var around = graphemes.segment(text).containing(at);
      return around.index === at ? at : around.index + around.segment.length;
    }
    return splitsPair(text, at) ? at + 1 : at;
  }

  function initial(name) {
    var trimmed = asText(name).trim();
    return trimmed === "" ? "?" : trimmed.slice(0, boundaryAfter(trimmed, 1)).toUpperCase();
  }

  // Text from the backup, in an element that takes its direction from the text itself: a Hebrew or Arabic
  // message reads right to left in a left-to-right page, and the other way round. Names, previews and
  // snippets still line up with the page (the style sheet aligns them); only message text aligns by it.
  function ownText(tag, className, text) {
    var node = el(tag, className, text);
    node.dir = "auto";
    return node;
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
    return "var(--sender-" + (Math.abs(hash) % SENDER_COLOUR_COUNT) + ")";
  }

  function findChat(id) {
    var index = chatIndexById[id];
    return index !== undefined && chats[index].id === id ? chats[index] : null;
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

  // Chat list. Only the rows in and near its view are in the page, each at its place in the whole list, so
  // that a keystroke in the filter or a scroll costs the same for 2,000 chats as for 50. A row once built
  // is kept, with its picture, for the life of the page. The list is one Tab stop: the focused row while
  // the focus is in it, else the selected chat's row (else the first); the arrow keys move the focus on.

  var list = {
    filter: null,
    // Places in `chats` of the chats the filter shows, in list order; for each place in `chats`, its
    // position among them (-1 when not shown).
    shown: [],
    positionOf: [],
    // Lower-cased name and identifier of each chat, made once.
    keys: null,
    // Built rows by place in `chats`, and the other way round.
    rows: [],
    indexOfRow: new WeakMap(),
    // The positions whose rows are in the page: [first, end) and the Tab stop's.
    first: 0,
    end: 0,
    // Measured from a laid-out row; every row has the same height.
    rowHeight: 60,
    sizer: null,
    status: null
  };

  function filterKeys() {
    if (!list.keys) {
      list.keys = chats.map(function (chat) {
        return chat ? { name: asText(chat.name).toLowerCase(), jid: asText(chat.jid).toLowerCase() } : null;
      });
    }
    return list.keys;
  }

  function renderChatList() {
    var node = $("chat-list");
    var filter = $("search").value.trim().toLowerCase();
    var keys = filterKeys();
    var shown = [];
    var positionOf = new Array(chats.length);
    for (var i = 0; i < chats.length; i++) {
      positionOf[i] = -1;
      var key = keys[i];
      if (!key) continue;
      if (filter === "" || key.name.indexOf(filter) >= 0 || key.jid.indexOf(filter) >= 0) {
        positionOf[i] = shown.length;
        shown.push(i);
      }
    }
    list.shown = shown;
    list.positionOf = positionOf;
    if (!list.sizer) {
      list.sizer = el("div", "list-size");
      list.sizer.setAttribute("aria-hidden", "true");
      node.appendChild(list.sizer);
    }
    if (list.status) {
      node.removeChild(list.status);
      list.status = null;
    }
    if (shown.length === 0) {
      list.status = statusLine(chats.length > 0 ? t("noChatsMatch") : t("noChats"));
      node.appendChild(list.status);
    }
    // Another filter shows its matches from the first.
    if (filter !== list.filter) node.scrollTop = 0;
    list.filter = filter;
    renderRows();
  }

  // After the list scrolled, changed size or changed what it shows.
  function renderRows() {
    var node = $("chat-list");
    var count = list.shown.length;
    list.sizer.style.height = count * list.rowHeight + "px";
    var top = node.scrollTop;
    list.first = Math.max(0, Math.min(count, Math.floor(top / list.rowHeight) - LIST_OVERSCAN));
    var last = Math.ceil((top + node.clientHeight) / list.rowHeight) + LIST_OVERSCAN;
    list.end = Math.max(list.first, Math.min(count, last));
    placeRows();
  }

  // Puts the rows of [first, end) and the Tab stop's row into the page in list order, and nothing else.
  // Rows that stay are never moved: a focused row taken out of the page, even for a moment, loses the focus.
  function placeRows() {
    var node = $("chat-list");
    var stop = tabStopPosition();
    var wanted = [];
    if (stop >= 0 && stop < list.first) wanted.push(stop);
    for (var position = list.first; position < list.end; position++) wanted.push(position);
    if (stop >= list.end) wanted.push(stop);
    var keep = [];
    var i;
    for (i = 0; i < wanted.length; i++) keep[list.shown[wanted[i]]] = true;
    var child = list.sizer.nextSibling;
    while (child) {
      var next = child.nextSibling;
      if (child !== list.status && !keep[list.indexOfRow.get(child)]) node.removeChild(child);
      child = next;
    }
    // What is left is in list order, as the wanted rows are.
    var cursor = list.sizer.nextSibling;
    for (i = 0; i < wanted.length; i++) {
      var row = rowFor(list.shown[wanted[i]]);
      updateRow(row, wanted[i], stop);
      if (row === cursor) cursor = cursor.nextSibling;
      else node.insertBefore(row, cursor);
    }
  }

  function updateRow(row, position, stop) {
    var index = list.shown[position];
    var top = position * list.rowHeight + "px";
    if (row.style.top !== top) row.style.top = top;
    row.setAttribute("aria-posinset", String(position + 1));
    row.setAttribute("aria-setsize", String(list.shown.length));
    row.setAttribute("aria-selected", chats[index].id === state.selectedId ? "true" : "false");
    row.tabIndex = position === stop ? 0 : -1;
  }

  function rowFor(index) {
    if (list.rows[index]) return list.rows[index];
    var chat = chats[index];
    var row = el("button", "row");
    row.type = "button";
    row.setAttribute("role", "option");
    row.dataset.id = asText(chat.id);
    row.appendChild(avatar(chat));
    var main = el("div", "row-main");
    var name = el("div", "row-name");
    name.appendChild(ownText("span", "name", asText(chat.name)));
    if (chat.group) name.appendChild(el("span", "pill", t("group")));
    main.appendChild(name);
    main.appendChild(ownText("div", "row-preview", asText(chat.preview)));
    row.appendChild(main);
    row.appendChild(el("span", "row-date", listDate(chat.lastTs)));
    row.addEventListener("click", function () {
      openChat(chat.id);
    });
    list.rows[index] = row;
    list.indexOfRow.set(row, index);
    return row;
  }

  function focusedRowPosition() {
    var active = document.activeElement;
    if (!active || active.parentNode !== $("chat-list")) return -1;
    var index = list.indexOfRow.get(active);
    return index === undefined ? -1 : list.positionOf[index];
  }

  function selectedPosition() {
    var index = state.selectedId === null ? undefined : chatIndexById[state.selectedId];
    return index === undefined ? -1 : list.positionOf[index];
  }

  function tabStopPosition() {
    if (list.shown.length === 0) return -1;
    var position = focusedRowPosition();
    if (position < 0) position = selectedPosition();
    return position < 0 ? 0 : position;
  }

  // Scrolls the list just enough to show the row at `position` whole.
  function revealRow(position) {
    var node = $("chat-list");
    var top = position * list.rowHeight;
    if (top < node.scrollTop) node.scrollTop = top;
    else if (top + list.rowHeight > node.scrollTop + node.clientHeight) {
      node.scrollTop = top + list.rowHeight - node.clientHeight;
    }
    renderRows();
  }

  // Text size and zoom set the rows' height; the list's own size sets how many are in view.
  function measureRows() {
    var row = list.shown.length > 0 ? list.rows[list.shown[list.first]] : null;
    var height = row && row.parentNode ? row.offsetHeight : 0;
    if (height > 0) list.rowHeight = height;
    renderRows();
  }

  function markSelectedRows() {
    placeRows();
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

  // Where a match in the lower-cased text lies in the text itself. Lower-casing can lengthen a character
  // ("\u0130" becomes "i" and a combining dot), after which the offsets of the two texts differ. Each code
  // point is lower-cased on its own here; the one rule that looks at the neighbours (a final sigma) keeps
  // the length, so the offsets agree with those of the whole text lower-cased.
  function matchInText(text, at, length) {
    var lowered = 0;
    var start = -1;
    for (var i = 0; i < text.length;) {
      var units = splitsPair(text, i + 1) ? 2 : 1;
      var next = lowered + text.slice(i, i + units).toLowerCase().length;
      if (start < 0 && at < next) start = i;
      if (start >= 0 && at + length <= next) return { start: start, end: i + units };
      lowered = next;
      i += units;
    }
    return { start: start < 0 ? text.length : start, end: text.length };
  }

  // Cut only between whole characters, so that no emoji is broken and no accent loses its letter: each cut
  // moves from its place toward the hit to the nearest character boundary.
  function snippet(text, lowered, query) {
    var at = lowered.indexOf(query);
    if (at < 0) return text.slice(0, boundaryBefore(text, SNIPPET_LENGTH));
    var match = matchInText(text, at, query.length);
    var first = boundaryBefore(text, match.start);
    var last = boundaryAfter(text, match.end);
    var start = Math.min(first, boundaryAfter(text, Math.max(0, match.start - SNIPPET_BEFORE)));
    var end = Math.max(last, boundaryBefore(text, Math.min(text.length, match.end + SNIPPET_AFTER)));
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
      main.appendChild(ownText("div", "hit-name", asText(hit.chat.name)));
      main.appendChild(ownText("div", "hit-snip", snippet(hit.text, hit.lowered, hit.query)));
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

  var edgeObserver = null;
  var pageSizeObserver = null;
  var narrowLayout = window.matchMedia ? window.matchMedia("(max-width: 720px)") : null;

  // Empties the message area for another chat: nothing of the previous one stays in view under the new
  // header, and nothing it had queued reaches the new one.
  function resetConversation() {
    var area = $("messages");
    if (edgeObserver) edgeObserver.disconnect();
    if (pageSizeObserver) pageSizeObserver.disconnect();
    state.topEdge = null;
    state.bottomEdge = null;
    releasePin();
    state.messages = [];
    state.renderStart = 0;
    state.renderEnd = 0;
    state.pages = [];
    state.highlightId = null;
    clear(area);
    return area;
  }

  function openChat(id, focusId) {
    var chat = findChat(id);
    if (!chat) return;
    var ticket = ++state.openTicket;
    state.chat = chat;
    state.selectedId = chat.id;
    $("app").classList.add("open");
    $("thread-title").textContent = asText(chat.name);
    $("thread-title").dir = "auto";
    $("thread-sub").textContent = fillCount(chat.group ? t("groupCount") : t("messageCount"),
      chat.count === undefined ? 0 : chat.count);
    var threadAvatar = $("thread-avatar");
    fillAvatar(threadAvatar, chat);
    threadAvatar.hidden = false;
    markSelectedRows();
    var area = resetConversation();
    // A large chat file takes a moment to load; until then the area is empty and marked busy.
    area.setAttribute("aria-busy", "true");
    loadMessages(chat.id).then(function (messages) {
      if (ticket !== state.openTicket) return;
      area.removeAttribute("aria-busy");
      showMessages(messages, focusId);
    }, function () {
      if (ticket !== state.openTicket) return;
      area.removeAttribute("aria-busy");
      area.appendChild(statusLine(t("couldNotOpen")));
    });
  }

  function indexOfMessage(messages, messageId) {
    if (messageId === undefined || messageId === null) return -1;
    for (var i = 0; i < messages.length; i++) {
      if (messages[i] && messages[i].id === messageId) return i;
    }
    return -1;
  }

  // Opens at the newest page, or at a window of a page on each side of a search hit, so that opening an
  // early hit in a long chat costs no more than opening the chat.
  function showMessages(messages, focusId) {
    var area = $("messages");
    state.messages = messages;
    var focusIndex = indexOfMessage(messages, focusId);
    if (focusIndex >= 0) {
      state.renderStart = Math.max(0, focusIndex - PAGE_SIZE);
      state.renderEnd = Math.min(messages.length, focusIndex + 1 + PAGE_SIZE);
    } else {
      state.renderStart = Math.max(0, messages.length - PAGE_SIZE);
      state.renderEnd = messages.length;
    }
    if (focusIndex >= 0) state.highlightId = messages[focusIndex].id;
    var page = buildPage(state.renderStart, state.renderEnd);
    if (page.rendered === 0) {
      area.appendChild(statusLine(t("noMessages")));
      return;
    }
    state.pages = [page];
    state.topEdge = edge();
    state.bottomEdge = edge();
    area.appendChild(state.topEdge);
    area.appendChild(page.node);
    area.appendChild(state.bottomEdge);
    watchPage(page.node);
    // A window resized while the pin holds moves the place too.
    watchPage(area);
    var target = focusIndex >= 0 ? document.getElementById("m-" + messages[focusIndex].id) : null;
    state.pin = target ? target : "bottom";
    area.classList.add("pinned");
    holdPin();
    watchEdges();
  }

  function edge() {
    var node = el("div", "edge");
    node.setAttribute("aria-hidden", "true");
    return node;
  }

  function buildPage(from, to) {
    var node = el("div", "page");
    var lead = null;
    var lastDay = "";
    var rendered = 0;
    for (var i = from; i < to; i++) {
      var message = state.messages[i];
      if (!message) continue;
      var day = dayLine(message.ts);
      if (day !== "" && day !== lastDay) {
        var line = el("div", "day", day);
        if (!node.firstChild) lead = line;
        node.appendChild(line);
        lastDay = day;
      }
      node.appendChild(messageNode(message));
      rendered++;
    }
    return { node: node, from: from, to: to, lead: lead, lastDay: lastDay, rendered: rendered };
  }

  function messageNode(message) {
    var article = el("article", message.me ? "msg me" : "msg");
    article.id = "m-" + message.id;
    if (state.highlightId !== null && message.id === state.highlightId) article.classList.add("highlight");
    var bubble = el("div", "bubble");
    var meta = metaLine(message);
    if (meta) bubble.appendChild(meta);
    if (typeof message.text === "string" && message.text !== "") bubble.appendChild(ownText("p", "", message.text));
    if (message.media && typeof message.media === "object") bubble.appendChild(mediaBlock(message.media));
    article.appendChild(bubble);
    return article;
  }

  // Paging. Each step adds one page before (or after) the rendered ones and leaves those alone, so a step
  // costs the same at any depth. Once more than RENDERED_LIMIT messages are rendered, pages well out of
  // view on the far side go, to be built again when the user comes back to them; a page with a voice
  // note or video that is playing stays, so that it keeps playing.

  function pageBack() {
    if (state.renderStart <= 0 || !state.topEdge) return;
    var first = state.pages[0];
    var page = buildPage(Math.max(0, state.renderStart - PAGE_SIZE), state.renderStart);
    var anchor = first.node.querySelector(".msg") || first.node;
    var anchorTop = anchor.getBoundingClientRect().top;
    $("messages").insertBefore(page.node, first.node);
    state.pages.unshift(page);
    fitLead(1);
    state.renderStart = page.from;
    keepInPlace(anchor, anchorTop);
    dropPagesBelow();
    watchPage(page.node);
    rearm(state.topEdge);
  }

  function pageForward() {
    if (state.renderEnd >= state.messages.length || !state.bottomEdge) return;
    var page = buildPage(state.renderEnd, Math.min(state.messages.length, state.renderEnd + PAGE_SIZE));
    $("messages").insertBefore(page.node, state.bottomEdge);
    state.pages.push(page);
    fitLead(state.pages.length - 1);
    state.renderEnd = page.to;
    dropPagesAbove();
    if (state.pin) holdPin();
    watchPage(page.node);
    rearm(state.bottomEdge);
  }

  // Browsers keep the view in place themselves when content changes above it, except at the very top
  // (and some not at all); this makes up whatever they left.
  function keepInPlace(anchor, anchorTop) {
    if (state.pin) {
      holdPin();
      return;
    }
    var moved = anchor.getBoundingClientRect().top - anchorTop;
    if (Math.abs(moved) >= 0.5) $("messages").scrollTop += moved;
  }

  // Out of view means more than a screen away, farther than the edges that add a page.
  function dropPagesBelow() {
    var area = $("messages");
    if (state.renderEnd - state.renderStart <= RENDERED_LIMIT) return;
    var limit = area.getBoundingClientRect().bottom + area.clientHeight;
    while (state.pages.length > 1 && state.renderEnd - state.renderStart > RENDERED_LIMIT) {
      var last = state.pages[state.pages.length - 1];
      if (last.node.getBoundingClientRect().top < limit || isPlaying(last.node)) break;
      removePage(last);
      state.pages.pop();
      state.renderEnd = state.pages[state.pages.length - 1].to;
    }
  }

  function dropPagesAbove() {
    var area = $("messages");
    if (state.renderEnd - state.renderStart <= RENDERED_LIMIT) return;
    var limit = area.getBoundingClientRect().top - area.clientHeight;
    var anchor = state.pages[state.pages.length - 1].node;
    var anchorTop = anchor.getBoundingClientRect().top;
    var dropped = false;
    while (state.pages.length > 1 && state.renderEnd - state.renderStart > RENDERED_LIMIT) {
      var first = state.pages[0];
      if (first.node.getBoundingClientRect().bottom > limit || isPlaying(first.node)) break;
      removePage(first);
      state.pages.shift();
      state.renderStart = state.pages[0].from;
      dropped = true;
    }
    if (!dropped) return;
    fitLead(0);
    keepInPlace(anchor, anchorTop);
  }

  function removePage(page) {
    if (pageSizeObserver) pageSizeObserver.unobserve(page.node);
    page.node.parentNode.removeChild(page.node);
  }

  function isPlaying(node) {
    var players = node.querySelectorAll("audio, video");
    for (var i = 0; i < players.length; i++) {
      if (!players[i].paused && !players[i].ended) return true;
    }
    return false;
  }

  // A page shows the day line in front of its first message unless the page before it ends on that day.
  function fitLead(index) {
    var page = state.pages[index];
    if (!page || !page.lead) return;
    var before = "";
    for (var i = index - 1; i >= 0 && before === ""; i--) before = state.pages[i].lastDay;
    var continues = before !== "" && before === page.lead.textContent;
    if (continues && page.lead.parentNode) page.node.removeChild(page.lead);
    else if (!continues && !page.lead.parentNode) page.node.insertBefore(page.lead, page.node.firstChild);
  }

  // An edge that is still in view after a step raises no new notice on its own; observing it again
  // reports where it is now.
  function rearm(node) {
    if (!edgeObserver || !node) return;
    edgeObserver.unobserve(node);
    edgeObserver.observe(node);
  }

  function watchEdges() {
    if (typeof IntersectionObserver !== "function") return;
    if (!edgeObserver) {
      edgeObserver = new IntersectionObserver(function (entries) {
        entries.forEach(function (entry) {
          if (!entry.isIntersecting) return;
          if (entry.target === state.topEdge) pageBack();
          else if (entry.target === state.bottomEdge) pageForward();
        });
      }, { root: $("messages"), rootMargin: SCROLL_BACK_THRESHOLD + "px 0px" });
    }
    edgeObserver.observe(state.topEdge);
    edgeObserver.observe(state.bottomEdge);
  }

  // Pictures and videos take their height only once loaded: while the pin holds, each page that grows
  // puts the view back where it belongs.
  function watchPage(node) {
    if (typeof ResizeObserver !== "function") return;
    if (!pageSizeObserver) {
      pageSizeObserver = new ResizeObserver(function () {
        if (state.pin) holdPin();
      });
    }
    pageSizeObserver.observe(node);
  }

  function holdPin() {
    var area = $("messages");
    if (state.pin === "bottom") {
      area.scrollTop = area.scrollHeight;
    } else if (state.pin && state.pin.isConnected) {
      var box = area.getBoundingClientRect();
      var target = state.pin.getBoundingClientRect();
      area.scrollTop += target.top - box.top - (area.clientHeight - target.height) / 2;
    }
    state.pinnedTop = area.scrollTop;
  }

  function releasePin() {
    state.pin = null;
    $("messages").classList.remove("pinned");
  }

  // While pinned, the browser's own scroll anchoring is off (the pin does that work), so the position
  // changes only by the pin, by the browser keeping it within a shrunken area, or by the user.
  function onMessagesScroll() {
    if (!state.pin) return;
    var area = $("messages");
    var atEnd = area.scrollHeight - area.scrollTop - area.clientHeight < 2;
    if (Math.abs(area.scrollTop - state.pinnedTop) > 1 && !atEnd) releasePin();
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
      // Reachable by keyboard too: Enter or Space opens it like a click, and the focus comes back to it.
      image.tabIndex = 0;
      replaceOnError(image, media, kind);
      image.addEventListener("click", function () {
        openLightbox(image);
      });
      image.addEventListener("keydown", function (event) {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        openLightbox(image);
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
      // In a tab of its own: the viewer stays where the user was reading.
      var link = ownText("a", "doc", name !== "" ? name : t("document"));
      link.href = address;
      link.target = "_blank";
      link.rel = "noopener";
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
      var who = ownText("span", "who", asText(message.sender));
      who.style.color = senderColour(message.sender);
      meta.appendChild(who);
      if (time !== "") meta.appendChild(document.createTextNode(" \u00b7 " + time));
      return meta;
    }
    if (time === "") return null;
    meta.textContent = time;
    return meta;
  }

  // Image viewer. While it is open the rest of the page is inert, so the focus and assistive technology
  // stay inside it.

  function openLightbox(photo) {
    var image = $("lightbox-img");
    image.alt = asText(photo.alt);
    image.src = photo.src;
    state.lightboxReturn = photo;
    $("lightbox").hidden = false;
    $("app").inert = true;
    $("lightbox-close").focus();
  }

  function closeLightbox() {
    $("lightbox").hidden = true;
    $("app").inert = false;
    var image = $("lightbox-img");
    image.removeAttribute("src");
    image.alt = "";
    var photo = state.lightboxReturn;
    state.lightboxReturn = null;
    if (photo && photo.isConnected) photo.focus({ preventScroll: true });
  }

  function lightboxOpen() {
    return !$("lightbox").hidden;
  }

  // The narrow layout slides the conversation away; a focus left in it would be lost off screen.
  function closeConversation() {
    var hadFocus = $("thread").contains(document.activeElement);
    $("app").classList.remove("open");
    if (!hadFocus || !narrowLayout || !narrowLayout.matches) return;
    var position = selectedPosition();
    if (position >= 0 && !$("chat-list").hidden) {
      revealRow(position);
      rowFor(list.shown[position]).focus();
    } else {
      $("search").focus();
    }
  }

  // Keyboard. Enter and Space are left to the focused control; the arrow keys walk the chat list only
  // while the focus is in the list (or its filter box) or on the page itself.

  function arrowsWalkChats() {
    var active = document.activeElement;
    return !active || active === document.body || active === document.documentElement ||
      active === $("search") || $("chat-list").contains(active);
  }

  function onKeyDown(event) {
    var search = $("search");
    if (event.key === "Escape") {
      if (lightboxOpen()) closeLightbox();
      else closeConversation();
      return;
    }
    if (lightboxOpen()) {
      // The close button is the viewer's one control: Tab stays on it.
      if (event.key === "Tab") {
        event.preventDefault();
        $("lightbox-close").focus();
      }
      return;
    }
    if (event.key === "/" && document.activeElement !== search) {
      event.preventDefault();
      // In the narrow layout the search box is hidden behind an open conversation: bring the list back.
      if (narrowLayout && narrowLayout.matches) $("app").classList.remove("open");
      search.focus();
      return;
    }
    if (state.mode === "messages") return;
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    if (event.altKey || event.ctrlKey || event.metaKey || !arrowsWalkChats()) return;
    var count = list.shown.length;
    if (count === 0) return;
    event.preventDefault();
    var focused = focusedRowPosition();
    var current = focused >= 0 ? focused : selectedPosition();
    var target;
    if (current < 0) target = 0;
    else if (event.key === "ArrowDown") target = Math.min(count - 1, current + 1);
    else target = Math.max(0, current - 1);
    var index = list.shown[target];
    openChat(chats[index].id);
    revealRow(target);
    if (focused >= 0) rowFor(index).focus({ preventScroll: true });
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
    area.addEventListener("scroll", onMessagesScroll, { passive: true });
    // Any sign of the user moving the view ends the pin to where the chat opened.
    ["wheel", "touchstart", "pointerdown", "keydown"].forEach(function (type) {
      area.addEventListener(type, releasePin, { passive: true });
    });
    $("back").addEventListener("click", closeConversation);
    $("lightbox-close").addEventListener("click", closeLightbox);
    $("lightbox").addEventListener("click", function (event) {
      if (event.target === $("lightbox")) closeLightbox();
    });
    $("lightbox-img").addEventListener("error", function () {
      if (lightboxOpen() && $("lightbox-img").getAttribute("src")) closeLightbox();
    });
    var chatList = $("chat-list");
    chatList.addEventListener("scroll", renderRows, { passive: true });
    // The Tab stop follows the focus in, and goes back to the selected chat when the focus leaves.
    chatList.addEventListener("focusin", placeRows);
    chatList.addEventListener("focusout", placeRows);
    if (typeof ResizeObserver === "function") new ResizeObserver(measureRows).observe(chatList);
    document.addEventListener("keydown", onKeyDown);
    document.addEventListener("focusin", function (event) {
      if (lightboxOpen() && !$("lightbox").contains(event.target)) $("lightbox-close").focus();
    });
    renderChatList();
    var first = chats.filter(function (chat) { return !!chat; })[0];
    if (first) openChat(first.id);
  }

  start();
})();
