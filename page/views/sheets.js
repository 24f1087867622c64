'use strict';
// The two sheet views, "confirm" and "accept": Markdown rendering (md, mdBody), the sheet list
// and detail, deciding in batch and discussing a sheet with the agent.

// ---------------------------------------------------------------------------------------------
// Markdown. Sheets and transcripts come from the agent and from outside sources, so nothing in
// them may run or load: raw HTML shows as text, images as their alternative text, and links
// open only web addresses, through the page's click rule.

const MD = new marked.Marked({
  gfm: true,
  breaks: true,
  renderer: {
    html({ text, block }) {
      return block ? `<p class="raw">${esc(text.replace(/\s+$/, ''))}</p>\n` : esc(text);
    },
    link({ href, tokens }) {
      const inner = this.parser.parseInline(tokens);
      if (!isWebUrl(href)) return inner;
      return `<a href="#" data-open="${esc(href)}" title="${esc(href)}">${inner}</a>`;
    },
    image({ text }) {
      return `<span class="img-alt">${esc(text)}</span>`;
    },
  },
});

// Markdown from outside can also be hostile to the parser: deep nesting overflows its stack,
// and some runs of signs take time growing much faster than their length (a few KB of them
// freeze the page for seconds). So every text is drawn through mdGuard: at most MD_MAX
// characters are parsed, text of a shape known to be slow is shown as plain text, and a parser
// error falls back to plain text. A text cut short offers to show all of it, as plain text.
const MD_MAX = 16 * 1024;
const MD_LIMITS = {
  depth: 16, // quote markers (>) at the start of one line
  indent: 24, // leading columns of a line (nested lists)
  cost: 6e6, // estimated cost of the inline parsing, in units of some 50 ns (see mdTooHard)
};
// Weight of a sign in a paragraph: marked's time on a paragraph grows with its length times
// its signs, and brackets (links, images) cost far more than emphasis and code marks.
const MD_SIGN = new Map([['[', 40], ['*', 1], ['_', 1], ['~', 0.2], ['`', 0.2]]);
const LIST_ITEM = /^(?:[-*+]|1[.)])(?:[ \t]|$)/;
const TABLE_RULE = /^\|?[ \t]*:?-+:?[ \t]*(?:\|[ \t]*:?-+:?[ \t]*)+\|?[ \t]*$/;

/**
 * Whether marked would take too long on `src` or recurse too deep: one pass over the lines,
 * paragraph by paragraph (a list item and a table row start one), fenced code left out.
 */
function mdTooHard(src) {
  let cost = 0;
  let len = 0;
  let signs = 0;
  let fence = '';
  let table = false;
  const close = () => {
    cost += len * signs;
    len = 0;
    signs = 0;
  };
  for (const line of src.split('\n')) {
    const f = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (f && f[1][0] === fence[0] && f[1].length >= fence.length) fence = '';
      continue;
    }
    if (f) {
      close();
      fence = f[1];
      continue;
    }
    const lead = /^[ \t>]*/.exec(line)[0];
    let depth = 0;
    let indent = 0;
    for (const c of lead) {
      if (c === '>') depth++;
      else if (!depth) indent += c === '\t' ? 4 : 1;
    }
    if (depth > MD_LIMITS.depth || indent > MD_LIMITS.indent) return true;
    const rest = line.slice(lead.length);
    if (rest === '') table = false;
    else if (TABLE_RULE.test(rest)) table = true;
    if (rest === '' || table || LIST_ITEM.test(rest)) close();
    len += line.length;
    for (const c of rest) signs += MD_SIGN.get(c) || 0;
    if (cost + len * signs > MD_LIMITS.cost) return true;
  }
  return false;
}

const plainHTML = (text) => `<div class="md-plain">${esc(text)}</div>`;

// Texts cut short, by their number in data-md, and the numbers of those shown whole.
const MD_CUT = new Map();
const MD_WHOLE = new Set();
// Changes when a text is shown whole: drawings cached before are stale.
let mdEpoch = 0;

function cutNumber(src) {
  for (const [n, text] of MD_CUT) if (text === src) return n;
  const n = MD_CUT.size ? Math.max(...MD_CUT.keys()) + 1 : 1;
  if (MD_CUT.size >= 32) MD_CUT.delete(MD_CUT.keys().next().value);
  MD_CUT.set(n, src);
  return n;
}

/**
 * HTML of a text drawn by `draw` (one of the Markdown functions below), guarded: a long text is
 * cut at MD_MAX (with a button to show all), a slow shape and a parser error give plain text.
 */
function mdGuard(text, draw) {
  const src = String(text ?? '');
  let head = src;
  let tail = '';
  if (src.length > MD_MAX) {
    const nl = src.lastIndexOf('\n', MD_MAX);
    const at = nl > MD_MAX / 2 ? nl : MD_MAX;
    const n = cutNumber(src);
    if (MD_WHOLE.has(n)) return plainHTML(src);
    head = src.slice(0, at);
    tail =
      `<div class="md-cut"><span>${esc(t('只显示了开头 {n} KB，共 {m} KB', { n: Math.round(at / 1024), m: Math.ceil(src.length / 1024) }))}</span>` +
      `<button type="button" class="btn" data-act="md-all" data-md="${n}">${esc(t('显示全部（纯文本）'))}</button></div>`;
  }
  if (mdTooHard(head)) return plainHTML(head) + tail;
  try {
    return draw(head) + tail;
  } catch (e) {
    console.error('markdown', e);
    return plainHTML(head) + tail;
  }
}

action('md-all', (el) => {
  MD_WHOLE.add(Number(el.getAttribute('data-md')));
  mdEpoch++;
  MD_CACHE.clear();
  renderDetail();
});

/** HTML of Markdown text, without any folding. */
function mdRaw(text) {
  return MD.parse(String(text ?? ''));
}

const TECH_HEAD = /^(#{2,3})[^\S\n]*(?:技术细节|技術的な詳細|技術詳細|Technical details)[^\n]*$/im;

/** HTML of Markdown text whose technical-details section (## or ###) is folded away. */
function mdBody(text) {
  const src = String(text ?? '');
  const m = TECH_HEAD.exec(src);
  if (!m) return mdRaw(src);
  const before = src.slice(0, m.index);
  let rest = src.slice(m.index + m[0].length);
  // The fold ends at the next heading of the same level or higher (two hashes up to as many
  // as the found heading had); level 1 ("# ") and deeper levels stay inside.
  const end = new RegExp(`^#{2,${m[1].length}}[^\\S\\n]`, 'm').exec(rest);
  let after = '';
  if (end) {
    after = rest.slice(end.index);
    rest = rest.slice(0, end.index);
  }
  return mdRaw(before) + `<details class="tech"><summary>${esc(t('技术细节'))}</summary>${mdRaw(rest)}</details>` + mdRaw(after);
}

const CHAT_HEAD = /^##[^\S\n]*讨论[^\S\n]*$/m;
const CHAT_MSG = /^\*\*(我|AI)\*\*[^\S\n]*[（(]([^)）]*)[)）][^\S\n]*[:：][^\S\n]*/gm;

// The refresh redraws an unchanged sheet every 2 s; its HTML is kept for the last few texts.
const MD_CACHE = new Map();
const MD_CACHE_SIZE = 64;

/**
 * HTML of a text from outside (a sheet body, a transcript step), guarded by mdGuard: its
 * discussion section as chat bubbles, the rest through mdBody.
 */
function md(text) {
  const src = String(text ?? '');
  const key = LANG + '\u0000' + src;
  let html = MD_CACHE.get(key);
  if (html === undefined) {
    html = mdGuard(src, mdChat);
    if (MD_CACHE.size >= MD_CACHE_SIZE) MD_CACHE.delete(MD_CACHE.keys().next().value);
    MD_CACHE.set(key, html);
  }
  return html;
}

function mdChat(src) {
  const h = CHAT_HEAD.exec(src);
  if (!h) return mdBody(src);
  const before = src.slice(0, h.index);
  let chat = src.slice(h.index + h[0].length);
  let after = '';
  const end = /^##[^\S\n]/m.exec(chat);
  if (end) {
    after = chat.slice(end.index);
    chat = chat.slice(0, end.index);
  }
  const found = [...chat.matchAll(CHAT_MSG)];
  let out = `<section class="chat"><h3>${esc(t('讨论'))}</h3>`;
  const lead = found.length ? chat.slice(0, found[0].index) : chat;
  if (lead.trim()) out += mdRaw(lead);
  found.forEach((f, i) => {
    const from = f.index + f[0].length;
    const to = i + 1 < found.length ? found[i + 1].index : chat.length;
    const me = f[1] === '我';
    out +=
      `<div class="msg ${me ? 'me' : 'ai'}"><div class="msg-h">${esc(me ? t('我') : 'AI')} · ${esc(f[2])}</div>` +
      `<div class="msg-b">${mdRaw(chat.slice(from, to).trim())}</div></div>`;
  });
  out += '</section>';
  return mdBody(before) + out + mdBody(after);
}

// ---------------------------------------------------------------------------------------------
// The sheet views

const sheetKind = () => (S.view === 'accept' ? 'accept' : 'confirm');
let askingKind = null;
drawnFrom(() => [askingKind, mdEpoch]);

/** The sheet shown in the detail pane: the selected one, else the first (then selected). */
function shownSheet() {
  const p = S.pending.find((x) => x.file === S.sel) || S.pending[0] || null;
  // Before the lists first arrive, the sheet an address names stays chosen.
  if (p || S.loaded) S.sel = p ? p.file : null;
  return p;
}

/** The sheets the list shows: all pending ones of the view, or those the filter finds. */
const visibleSheets = () => S.pending.filter((p) => hit(S.filter, p.title, p.task));

function sheetList() {
  if (!S.pending.length) {
    return `<div class="empty">${t(sheetKind() === 'accept'
      ? '没有等你验收的。<br>AI 做完并发布上线一件事，就会出现在这里。'
      : '没有要你确认的。<br>AI 遇到复杂、可能影响现有结构的任务，会先放在这里等你批量确认。')}</div>`;
  }
  shownSheet();
  const label = esc(t('勾选'));
  const shown = visibleSheets();
  if (!shown.length) return `<div class="empty">${esc(t('没有找到「{x}」', { x: S.filter }))}</div>`;
  return shown.map((p) => {
    const on = p.file === S.sel ? ' on' : '';
    const ticked = S.checked.has(p.file) ? 'true' : 'false';
    return (
      `<div class="row sheet-row${on}" tabindex="0" data-sel="${esc(p.file)}" title="${esc(p.title)}">` +
      `<span class="chk" role="checkbox" aria-checked="${ticked}" aria-label="${label}" title="${label}" data-chk="${esc(p.file)}"></span>` +
      `<div class="row-main"><div class="row-title">${esc(p.title)}</div>` +
      `<div class="row-sub">${esc(p.task)} · ${esc(timeOf(p.modified))}</div></div></div>`
    );
  });
}

/** Above the sheet list: select all (of the rows shown) and the hint for a range. */
function sheetTools() {
  const shown = visibleSheets();
  if (!shown.length) return '';
  const all = shown.every((p) => S.checked.has(p.file));
  return (
    `<label class="list-tools"><input type="checkbox" data-act="sheet-all"${all ? ' checked' : ''}>` +
    `<span>${esc(t('全选（{n}）', { n: shown.length }))}</span><small>${esc(t('Shift+点击勾选一段'))}</small></label>`
  );
}

action('sheet-all', () => tickAll());

// What the person typed about a sheet (the decision note, the message to the agent), kept until
// the call using it succeeds: neither a redraw nor a failed call throws it away.
const DRAFTS = new Map();
const draftKey = (kind, file) => kind + '\u0000' + file;
const draftOf = (kind, file, field) => (DRAFTS.get(draftKey(kind, file)) || {})[field] || '';

function setDraft(kind, file, field, value) {
  const key = draftKey(kind, file);
  const d = { note: '', ask: '', ...DRAFTS.get(key), [field]: value };
  if (d.note || d.ask) DRAFTS.set(key, d);
  else DRAFTS.delete(key);
}

document.addEventListener('input', (e) => {
  const el = e.target;
  if (!(el instanceof HTMLElement) || (el.id !== 'note' && el.id !== 'ask') || !el.dataset.file) return;
  setDraft(el.dataset.kind, el.dataset.file, el.id, el.value);
});

/** Whether a discussion turn on the sheet runs (the back end's word, or this page's own turn). */
const discussing = (kind, p) => p.discussing === true || (S.asking === p.file && askingKind === kind);

/** The sheets the decision bar acts on: the ticked ones, else the one shown. */
function decideTargets() {
  if (S.checked.size) return S.pending.filter((p) => S.checked.has(p.file));
  const p = S.pending.find((x) => x.file === S.sel);
  return p ? [p] : [];
}

/** The decision bar's state: blocked while a sheet it acts on is being discussed, and its hint. */
function decideState() {
  const kind = sheetKind();
  if (decideTargets().some((p) => discussing(kind, p))) {
    return { blocked: true, hint: t('这张单子正在讨论，等 AI 回复后再决定') };
  }
  return { blocked: false, hint: S.checked.size > 1 ? t('对勾选的 {n} 条：', { n: S.checked.size }) : '' };
}

function decisionBar(p) {
  const kind = sheetKind();
  const state = decideState();
  const off = state.blocked ? ' disabled' : '';
  const opts = p.options || [];
  const buttons = opts
    .map((o, i) => {
      const cls = i === 0 ? 'primary' : o.includes('不') || i === opts.length - 1 ? 'danger' : '';
      return `<button class="btn ${cls}" data-dec="${esc(o)}"${off}>${esc(t(o))}</button>`;
    })
    .join('');
  const ph = t(kind === 'accept' ? '不通过时写清楚哪里不对，AI 会照着改' : '补充要求或不做的原因（可不填）');
  const file = esc(p.file);
  return (
    `<div class="decide${state.blocked ? ' blocked' : ''}"><span id="decideHint" class="decide-hint">${esc(state.hint)}</span>${buttons}` +
    `<input type="text" id="note" autocomplete="off" data-kind="${kind}" data-file="${file}" placeholder="${esc(ph)}" value="${esc(draftOf(kind, p.file, 'note'))}"></div>`
  );
}

const askWaiting = (p) => S.asking === p.file && askingKind === sheetKind();

function askBox(p) {
  let inner;
  if (askWaiting(p)) {
    inner = `<div class="ask-wait"><span class="spinner"></span>${esc(t('Claude Code 正在处理…（回复会显示在上面「讨论」里，做完会更新单子）'))}</div>`;
  } else {
    const kind = sheetKind();
    inner =
      `<textarea id="ask" rows="1" data-kind="${kind}" data-file="${esc(p.file)}" placeholder="${esc(t('跟 Claude Code 说话：提问、改方案，或直接下指令，例如「现在就发布」'))}">` +
      `${esc(draftOf(kind, p.file, 'ask'))}</textarea>`;
  }
  return (
    `<div class="ask"><div class="ask-line"><span class="ask-sign">❯</span>${inner}</div>` +
    `<div class="ask-hint">${esc(t('Enter 发送 · Shift+Enter 换行 · 直接交给本机 Claude Code 执行'))}</div></div>`
  );
}

function sheetDetail() {
  const p = shownSheet();
  if (!p) return `<div class="empty">${esc(t(sheetKind() === 'accept' ? '都验收完了。' : '没有要确认的。'))}</div>`;
  const when = t(sheetKind() === 'accept' ? '提交验收' : '等你确认');
  const html = sheetBodyHTML(sheetKind(), p);
  if (html === null) needSheetBody(sheetKind(), p);
  const shown = html ?? `<div class="md-loading">${esc(t('正在读取…'))}</div>`;
  return (
    `<div class="sheet-view">${decisionBar(p)}` +
    `<article class="doc"><h1>${esc(p.title)}</h1>` +
    `<div class="meta">${esc(t('来自「{x}」', { x: p.task }))} · ${esc(timeOf(p.modified))} ${esc(when)}</div>` +
    (p.task_id ? '' : `<div class="meta warn-line">${esc(t(p.task ? '找不到任务「{x}」：决定后没有任务会接着处理' : '这张单子没写来自哪个任务：决定后没有任务会接着处理', { x: p.task }))}</div>`) +
    `${shown}</article>${askBox(p)}</div>`
  );
}

function sheetActions() {
  const p = S.pending.find((x) => x.file === S.sel);
  return p && p.link ? `<button class="btn" data-act="sheet-link">${esc(t('打开原始链接'))}</button>` : '';
}

/**
 * Brings the decision bar and the discussion box of the shown sheet up to date when the detail
 * pane was not redrawn (the person is typing there): a turn that started or ended elsewhere
 * blocks or frees the bar, and the box comes back (with its draft) when this page's turn ends.
 */
function syncSheet() {
  const p = S.pending.find((x) => x.file === S.sel);
  const bar = document.querySelector('#detailBody .decide');
  if (!p || !bar) return;
  const state = decideState();
  if (bar.classList.contains('blocked') !== state.blocked) {
    bar.classList.toggle('blocked', state.blocked);
    for (const b of bar.querySelectorAll('button[data-dec]')) b.disabled = state.blocked;
  }
  const hint = $('decideHint');
  if (hint && hint.textContent !== state.hint) hint.textContent = state.hint;
  const ask = document.querySelector('#detailBody .ask');
  if (ask && !!ask.querySelector('.ask-wait') !== askWaiting(p)) {
    const focused = document.activeElement;
    ask.outerHTML = askBox(p);
    if (focused && focused.isConnected) focused.focus();
  }
}

function scrollDetailEnd() {
  const body = $('detailBody');
  body.scrollTop = body.scrollHeight;
}

// A decision waits UNDO_MS before it is sent, so its toast can offer Undo; a page that is
// closing sends the waiting ones at once.
let UNDO_MS = 5000;
const HELD = new Map();
let heldSeq = 0;

/** The toast of a decision: what was decided, how many sheets, which tasks will act on it. */
function decidedText(option, sheets) {
  const names = [...new Set(sheets.filter((p) => p.task_id).map((p) => p.task))];
  let msg = sheets.length > 1
    ? t('{n} 张已记录「{d}」', { n: sheets.length, d: t(option) })
    : t('已记录「{d}」', { d: t(option) });
  if (names.length) msg += t('，「{x}」会接着处理', { x: names.join(t('、')) });
  return msg;
}

/** Decides the ticked sheets, or the shown one, with an option word as stored (after UNDO_MS). */
async function decideSheets(option) {
  const kind = sheetKind();
  const noteEl = $('note');
  const note = noteEl ? noteEl.value : '';
  if (option === '不通过' && !note.trim()) {
    if (noteEl) {
      noteEl.classList.add('need');
      noteEl.placeholder = t('先写一句哪里不对，再点「不通过」');
      noteEl.focus();
      noteEl.addEventListener('input', () => noteEl.classList.remove('need'), { once: true });
    }
    toast(t('写一句哪里不对，AI 才知道怎么改'));
    return;
  }
  const state = decideState();
  if (state.blocked) {
    toast(state.hint);
    return;
  }
  const shown = S.pending.find((x) => x.file === S.sel);
  const files = S.checked.size ? [...S.checked] : shown ? [shown.file] : [];
  if (!files.length) return;
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  const gone = new Set(files);
  const sheets = S.pendingAll[kind].filter((x) => gone.has(x.file));
  S.pendingAll[kind] = S.pendingAll[kind].filter((x) => !gone.has(x.file));
  S.pending = S.pendingAll[kind];
  S.checked.clear();
  S.sel = null;
  for (const f of files) S.deciding.add(f);
  render(true);
  const n = ++heldSeq;
  // The sheet shown instead, unless the person picks another meanwhile.
  HELD.set(n, { kind, files, option, note, shown: shown ? shown.file : null, picked: S.sel, timer: setTimeout(() => sendHeld(n), UNDO_MS) });
  toast(decidedText(option, sheets), { ms: UNDO_MS, button: { label: t('撤销'), fn: () => undoHeld(n) } });
}

const heldArgs = (h) => ({ kind: h.kind, files: h.files, decision: h.option, note: h.note });

/** Sends a decision that waited for its Undo time. */
async function sendHeld(n) {
  const h = HELD.get(n);
  if (!h) return;
  HELD.delete(n);
  clearTimeout(h.timer);
  try {
    await call('decide', heldArgs(h));
    // The note was used: it is no draft any more.
    if (h.shown) setDraft(h.kind, h.shown, 'note', '');
  } catch (e) {
    // Refused in whole or in part (the message names the sheets skipped): the refresh shows
    // what is still pending, and the sheet shown before comes back with its note.
    toast(errText(e));
    if (h.shown && S.view === h.kind && S.sel === h.picked) S.sel = h.shown;
  } finally {
    for (const f of h.files) S.deciding.delete(f);
    // Refreshes already on their way read the lists before the decision ended.
    markSettled(h.files);
  }
  await refresh();
}

/** Takes back a decision not sent yet: its sheets come back, the one shown before with its note. */
async function undoHeld(n) {
  const h = HELD.get(n);
  if (!h) return;
  HELD.delete(n);
  clearTimeout(h.timer);
  for (const f of h.files) S.deciding.delete(f);
  if (h.shown && S.view === h.kind) S.sel = h.shown;
  await refresh();
  render(true);
}

// A closing page sends the decisions still waiting, without waiting for their answers.
window.addEventListener('pagehide', () => {
  for (const [n, h] of HELD) {
    HELD.delete(n);
    clearTimeout(h.timer);
    if (DESKTOP) call('decide', heldArgs(h)).catch(() => {});
    else fetch('/api/decide', { method: 'POST', headers: { 'Content-Type': 'application/json' }, credentials: 'same-origin', body: JSON.stringify(heldArgs(h)), keepalive: true }).catch(() => {});
  }
});

/** Sends the discussion box's text about the shown sheet and waits for the agent's answer. */
async function sendAsk() {
  const box = $('ask');
  const p = S.pending.find((x) => x.file === S.sel);
  if (!box || !p) return;
  const message = box.value;
  if (!message.trim() || S.asking) return;
  const kind = sheetKind();
  const file = p.file;
  S.asking = file;
  askingKind = kind;
  setDraft(kind, file, 'ask', message);
  let body = sheetBody(kind, p) ?? '';
  if (!body.includes('\n## 讨论')) body = body.replace(/\s+$/, '') + '\n\n## 讨论\n';
  const now = new Date();
  const hhmm = String(now.getHours()).padStart(2, '0') + ':' + String(now.getMinutes()).padStart(2, '0');
  setSheetBody(kind, p, body + '\n\n**我**（' + hhmm + '）：' + message + '\n');
  renderDetail();
  scrollDetailEnd();
  try {
    await call('discuss', { kind, file, message });
    // Sent and answered: the message is in the sheet now, no draft any more.
    if (draftOf(kind, file, 'ask') === message) setDraft(kind, file, 'ask', '');
    toast(t('AI 回复了'));
  } catch (e) {
    // The message stays in the box (its draft) for another try.
    toast(errText(e));
  }
  S.asking = null;
  askingKind = null;
  await refresh();
  if (S.view === kind && S.sel === file) scrollDetailEnd();
}

function growAsk(box) {
  box.style.height = 'auto';
  box.style.height = Math.min(box.scrollHeight, 200) + 'px';
}

document.addEventListener('keydown', (e) => {
  if (!(e.target instanceof HTMLTextAreaElement) || e.target.id !== 'ask') return;
  // Enter while an input method composes belongs to the input method.
  if (e.key !== 'Enter' || e.shiftKey || e.isComposing || e.keyCode === 229) return;
  e.preventDefault();
  sendAsk().catch((err) => toast(errText(err)));
});
document.addEventListener('input', (e) => {
  if (e.target instanceof HTMLTextAreaElement && e.target.id === 'ask') growAsk(e.target);
});

const SHEETS = {
  title: () => t(sheetKind() === 'accept' ? '待验收' : '待确认'),
  filter: true,
  list: sheetList,
  tools: sheetTools,
  detail: sheetDetail,
  actions: sheetActions,
  update: syncSheet,
  refresh: () => {
    const p = shownSheet();
    return p ? loadSheetBody(sheetKind(), p) : undefined;
  },
  on: {
    sel: selectRow,
    chk(file, el, ev) {
      const on = !S.checked.has(file);
      if (!(ev && ev.shiftKey && tickRange(file, on))) {
        if (on) S.checked.add(file);
        else S.checked.delete(file);
      }
      lastTicked = file;
      render(true);
    },
    dec: (option) => decideSheets(option),
  },
};
view('confirm', SHEETS);
view('accept', SHEETS);

action('sheet-link', async () => {
  const p = S.pending.find((x) => x.file === S.sel);
  // The link comes from outside content: only web addresses open.
  if (p && isWebUrl(p.link)) await shell('open_url', { url: p.link });
});
