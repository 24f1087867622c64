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

/** HTML of a sheet body: its discussion section as chat bubbles, the rest through mdBody. */
function md(text) {
  const src = String(text ?? '');
  const key = LANG + '\u0000' + src;
  let html = MD_CACHE.get(key);
  if (html === undefined) {
    html = mdChat(src);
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

/** The sheet shown in the detail pane: the selected one, else the first (then selected). */
function shownSheet() {
  const p = S.pending.find((x) => x.file === S.sel) || S.pending[0] || null;
  S.sel = p ? p.file : null;
  return p;
}

function sheetList() {
  if (!S.pending.length) {
    return `<div class="empty">${t(sheetKind() === 'accept'
      ? '没有等你验收的。<br>AI 做完并发布上线一件事，就会出现在这里。'
      : '没有要你确认的。<br>AI 遇到复杂、可能影响现有结构的任务，会先放在这里等你批量确认。')}</div>`;
  }
  shownSheet();
  const label = esc(t('勾选'));
  return S.pending.map((p) => {
    const on = p.file === S.sel ? ' on' : '';
    const ticked = S.checked.has(p.file) ? ' checked' : '';
    return (
      `<div class="row sheet-row${on}" tabindex="0" data-sel="${esc(p.file)}">` +
      `<input type="checkbox" aria-label="${label}" title="${label}" data-chk="${esc(p.file)}"${ticked}>` +
      `<div class="row-main"><div class="row-title">${esc(p.title)}</div>` +
      `<div class="row-sub">${esc(p.task)} · ${esc(timeOf(p.modified))}</div></div></div>`
    );
  });
}

function decideHint() {
  return S.checked.size > 1 ? esc(t('对勾选的 {n} 条：', { n: S.checked.size })) : '';
}

function decisionBar(p) {
  const opts = p.options || [];
  const buttons = opts
    .map((o, i) => {
      const cls = i === 0 ? 'primary' : o.includes('不') || i === opts.length - 1 ? 'danger' : '';
      return `<button class="btn ${cls}" data-dec="${esc(o)}">${esc(t(o))}</button>`;
    })
    .join('');
  const ph = t(sheetKind() === 'accept' ? '不通过时写清楚哪里不对，AI 会照着改' : '补充要求或不做的原因（可不填）');
  return (
    `<div class="decide"><span id="decideHint" class="decide-hint">${decideHint()}</span>${buttons}` +
    `<input type="text" id="note" autocomplete="off" placeholder="${esc(ph)}"></div>`
  );
}

function askBox(p) {
  let inner;
  if (S.asking === p.file && askingKind === sheetKind()) {
    inner = `<div class="ask-wait"><span class="spinner"></span>${esc(t('Claude Code 正在处理…（回复会显示在上面「讨论」里，做完会更新单子）'))}</div>`;
  } else {
    inner = `<textarea id="ask" rows="1" placeholder="${esc(t('跟 Claude Code 说话：提问、改方案，或直接下指令，例如「现在就发布」'))}"></textarea>`;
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
  return (
    `<div class="sheet-view">${decisionBar(p)}` +
    `<article class="doc"><h1>${esc(p.title)}</h1>` +
    `<div class="meta">${esc(t('来自「{x}」', { x: p.task }))} · ${esc(timeOf(p.modified))} ${esc(when)}</div>` +
    `${md(p.body)}</article>${askBox(p)}</div>`
  );
}

function sheetActions() {
  const p = S.pending.find((x) => x.file === S.sel);
  return p && p.link ? `<button class="btn" data-act="sheet-link">${esc(t('打开原始链接'))}</button>` : '';
}

function scrollDetailEnd() {
  const body = $('detailBody');
  body.scrollTop = body.scrollHeight;
}

/** Decides the ticked sheets, or the shown one, with an option word as stored. */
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
  const shown = S.pending.find((x) => x.file === S.sel);
  const files = S.checked.size ? [...S.checked] : shown ? [shown.file] : [];
  if (!files.length) return;
  if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  if (noteEl) noteEl.value = '';
  const gone = new Set(files);
  S.pendingAll[kind] = S.pendingAll[kind].filter((x) => !gone.has(x.file));
  S.pending = S.pendingAll[kind];
  S.checked.clear();
  S.sel = null;
  for (const f of files) S.deciding.add(f);
  render(true);
  let ok = false;
  try {
    const refs = await call('decide', { kind, files, decision: option, note });
    ok = true;
    let msg = t('已记录「{d}」', { d: t(option) });
    if (refs && refs.length) {
      // The back end names tasks by reference (usually the id); show their names.
      const names = refs.map((r) => (S.tasks.find((x) => x.id === r || x.name === r) || { name: r }).name);
      msg += t('，已让「{x}」接着处理', { x: names.join(t('、')) });
    }
    toast(msg);
  } catch (e) {
    toast(errText(e));
  } finally {
    for (const f of files) S.deciding.delete(f);
    if (ok) markSettled(files);
  }
  await refresh();
}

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
  box.value = '';
  let body = p.body;
  if (!body.includes('\n## 讨论')) body = body.replace(/\s+$/, '') + '\n\n## 讨论\n';
  const now = new Date();
  const hhmm = String(now.getHours()).padStart(2, '0') + ':' + String(now.getMinutes()).padStart(2, '0');
  p.body = body + '\n\n**我**（' + hhmm + '）：' + message + '\n';
  renderDetail();
  scrollDetailEnd();
  try {
    await call('discuss', { kind, file, message });
    toast(t('AI 回复了'));
  } catch (e) {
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
  list: sheetList,
  detail: sheetDetail,
  actions: sheetActions,
  on: {
    sel: selectRow,
    chk(file, el) {
      if (el.checked) S.checked.add(file);
      else S.checked.delete(file);
      const hint = $('decideHint');
      if (hint) hint.innerHTML = decideHint();
      render();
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
