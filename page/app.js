'use strict';
/*
 * The page shell: state, command bridge, refresh loop, drawing, navigation, clicks, keyboard,
 * zoom, the automatic-run switch and web sign-in. Views live in views/*.js.
 *
 * View registry (the contract between this file and views/*.js; also in page/README.md):
 *
 *   view(name, def)    registers a view. `name` is a view key ("confirm", "settings", ...) or a
 *                      prefix ending in ":" ("task:") that serves every key starting with it.
 *                      One view file may register several views sharing one definition.
 *   definition members, all optional:
 *     title()          text of the list title #listTitle (already translated; set as text).
 *     list()           HTML of the list pane #listBody, or an array with the HTML of each row
 *                      (one element each; faster for long lists). Redrawn by any refresh that
 *                      may change it, so it holds no input fields. Rows are focusable
 *                      (tabindex="0") and carry data-* click attributes.
 *     detail()         HTML of the detail pane #detailBody. Called only when the pane may be
 *                      redrawn (see `render`); it may set S.sel (e.g. to the first item shown).
 *     actions()        HTML of the header buttons #detailActions.
 *     drawn()          called after the detail pane was redrawn (focus, sizing of text areas).
 *     update()         called after every render, also when the detail pane was left alone
 *                      because the person works in it: brings its live parts up to date.
 *     load()           Promise; extra data for the view, awaited by `go` before its first refresh.
 *     refresh()        Promise; extra data, awaited by every `refresh` after the shared calls.
 *     opened()         called by `go` after the first refresh (e.g. open a task's newest run).
 *     on: { sel, chk, run, tab, tpl, dec, setmode }
 *                      click handlers for data-sel, data-chk, ... while this view is current:
 *                      fn(value, element, event); may return a Promise.
 *   onClick(attr, fn)  a handler for an attribute in every view (used when the current view's
 *                      definition has none for it), e.g. data-setmode in a dialog over any view.
 *   action(name, fn)   a handler for data-act="name" in every view; names are unique across
 *                      files (registering one twice throws), so prefix them: "sheet-", "task-".
 *   drawnFrom(fn)      registers a function giving an array of the file's own values its
 *                      drawing depends on beyond S (compared with Object.is): the timer's
 *                      refresh does not draw when none of them nor anything else changed.
 *                      Replace a drawn object rather than change it in place.
 *   hooks.navTask(row) HTML of a task entry in the sidebar (views/tasks.js provides it): one
 *                      focusable .nav-item element with data-view "task:" + id, class `on` when current.
 *
 * Click attributes are looked up from the clicked element upward, one attribute after the
 * other in this order: data-setmode, data-view, data-open, data-chk, data-run, data-sel,
 * data-tab, data-tpl, data-dec, data-act. So never nest an element with data-act inside one
 * with an earlier attribute (such as a row with data-sel). An error thrown by a handler shows
 * as a toast. Inputs with the attribute data-nodirty (switches that act at once) do not mark
 * the detail pane as edited.
 *
 * The sidebar and the list pane are updated by patchHTML, which keeps every child element whose
 * markup did not change: code that changes such an element directly (drag marks) undoes it.
 *
 * A dialog over the page is the element #sheet (class scrim); while it exists the refresh
 * pauses, and Escape or closeSheet() removes it.
 */

const REFRESH_MS = 2000;
const ZOOM_STEPS = [0.8, 0.9, 1, 1.1, 1.15, 1.25, 1.4];
const IS_WIN = /windows/i.test(navigator.userAgent);
const IS_MAC = /mac os x|macintosh/i.test(navigator.userAgent);
// The zoom keys use ⌘ on a Mac and Ctrl elsewhere; KEY_MOD is its label for hints.
const KEY_MOD = IS_MAC ? '⌘' : 'Ctrl ';

const S = {
  view: 'confirm',
  sel: null,
  checked: new Set(),
  deciding: new Set(),
  tab: 'runs',
  ov: null,
  tasks: [],
  pendingAll: { confirm: [], accept: [] },
  pending: [],
  projects: [],
  accounts: [],
  trash: [],
  runs: [],
  runId: null,
  steps: [],
  // The run whose steps S.steps holds once they were read (none read yet: null).
  stepsOf: null,
  dirty: false,
  drag: false,
  follow: false,
  asking: null,
  loaded: false,
  filter: '',
  taskFilter: '',
  decided: [],
};

const $ = (id) => document.getElementById(id);

/** Escapes a text for markup: & < > and the double quote. null and undefined give "". */
function esc(s) {
  return String(s ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

/** The message text of a rejection, whatever shape it came in. */
function errText(e) {
  if (e == null) return '';
  if (typeof e === 'string') return e;
  return e.message != null ? String(e.message) : String(e);
}

/** True for an http:// or https:// address, the only kind the page ever opens in a browser. */
function isWebUrl(u) {
  return /^https?:\/\//i.test(String(u ?? ''));
}

// ---------------------------------------------------------------------------------------------
// Bridge: the desktop's script message handlers when present, else HTTP on the served address.

const HANDLERS = (window.webkit && window.webkit.messageHandlers) || null;
const DESKTOP = !!(HANDLERS && HANDLERS.ferrule);

// Web mode: the printed address carries a sign-in code good for one use in its fragment. The
// page takes it out of the address at once and trades it at /signin for the session cookie
// (HttpOnly, so no script can read it); the code is never stored. Commands then travel with
// the cookie.
let signinCode = takeCode();

/** The sign-in code of the address's fragment, taken out of the address; '' when none. */
function takeCode() {
  if (DESKTOP) return '';
  const m = /(?:^#|&)token=([^&]*)/.exec(location.hash);
  if (!m) return '';
  history.replaceState(null, '', location.pathname + location.search);
  try {
    return decodeURIComponent(m[1]);
  } catch (_) {
    return m[1];
  }
}

/**
 * Trades the address's sign-in code for the session cookie; a refused code shows the banner.
 * Resolves with whether a session was given.
 */
async function signIn() {
  const code = signinCode;
  signinCode = '';
  if (!code) return false;
  try {
    const r = await fetch('/signin', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code }),
      credentials: 'same-origin',
      cache: 'no-store',
    });
    if (r.ok) return true;
    if (r.status === 401 || r.status === 403) signedOut(true);
  } catch (e) {
    console.error('signin', e);
  }
  return false;
}

// A new address opened in a tab already showing the page changes only its fragment (no new
// page load): the page signs in with its code and starts afresh.
// Any other new address is one of the page's own (Back, Forward, one typed or pasted).
window.addEventListener('hashchange', async () => {
  if (!/(?:^#|&)token=/.test(location.hash)) {
    if (!addressReady) return;
    takeAddress();
    await openRoute(location.hash);
    return;
  }
  signinCode = takeCode();
  if (await signIn()) location.reload();
});

// Whether the back end refused the page's calls: no session (a new window, a bookmark) or one
// from before ferrule restarted. The page then shows how to get back in instead of its lists.
let outOfSession = false;

const signedOutText = () => t('没有登录，或 ferrule 已经重启：请打开 ferrule 最新打印的地址（ferrule web: http://…）');

function signedOut(out) {
  if (out === outOfSession) return;
  outOfSession = out;
  document.body.classList.toggle('signed-out', out);
  let el = $('signedOut');
  if (out && !el) {
    el = document.createElement('div');
    el.id = 'signedOut';
    el.className = 'signed-out-banner';
    el.setAttribute('role', 'alert');
    document.body.appendChild(el);
  }
  if (el) el.textContent = out ? signedOutText() : '';
}

/** Runs a back-end command; resolves with its result, rejects with an Error of its text. */
async function call(cmd, args = {}) {
  if (DESKTOP) {
    let text;
    try {
      text = await HANDLERS.ferrule.postMessage(JSON.stringify({ cmd, args }));
    } catch (e) {
      throw new Error(errText(e));
    }
    return JSON.parse(text);
  }
  const r = await post('/api/' + cmd, args);
  const text = await r.text();
  if (r.ok) return JSON.parse(text);
  throw callError(r.status, text);
}

function post(path, body) {
  return fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    credentials: 'same-origin',
    body: JSON.stringify(body),
  });
}

/** The Error of a failed call: the command's own text (400, 422) or the HTTP status. */
function callError(status, text) {
  if (status === 401) {
    signedOut(true);
    return new Error(signedOutText());
  }
  let msg = 'HTTP ' + status;
  if (status === 400 || status === 422) {
    try {
      const body = JSON.parse(text);
      if (typeof body === 'string') msg = body;
    } catch (_) {
      // keep the status text
    }
  }
  return new Error(msg);
}

// The last answer text of each call made through callAll, with its digest.
const LAST_ANSWER = new Map();

/**
 * Runs several commands ([cmd, args] each) together; resolves with their results in order, or
 * rejects with the first failure. They travel as one batch (POST /batch in web mode, the
 * "batch" message in the window), and an answer the page already holds comes back as its
 * digest only: the page parses its own copy again.
 */
async function callAll(calls) {
  return (await callAllTexts(calls)).map((text) => JSON.parse(text));
}

/**
 * callAll without the parsing: the text of each answer. An answer that came back as its digest
 * gives the very string kept from before, so a caller that holds what it made of that string
 * finds it unchanged at the cost of comparing two references.
 */
async function callAllTexts(calls) {
  const keys = calls.map(([cmd, args = {}]) => cmd + ' ' + JSON.stringify(args));
  const text = await sendBatch(calls.map(([cmd, args = {}], i) => {
    const last = LAST_ANSWER.get(keys[i]);
    return last ? { cmd, args, seen: last.etag } : { cmd, args };
  }));
  return JSON.parse(text).map((a, i) => {
    if (a.status !== 200) throw callError(a.status, a.body);
    const body = a.body ?? LAST_ANSWER.get(keys[i])?.body;
    if (body === undefined) throw new Error('HTTP 200');
    LAST_ANSWER.set(keys[i], { etag: a.etag, body });
    return body;
  });
}

/** Sends a batch of calls; resolves with the answer's text. */
async function sendBatch(batch) {
  if (DESKTOP) {
    try {
      return await HANDLERS.batch.postMessage(JSON.stringify(batch));
    } catch (e) {
      throw new Error(errText(e));
    }
  }
  const r = await post('/batch', batch);
  const text = await r.text();
  if (!r.ok) throw callError(r.status, text);
  signedOut(false);
  return text;
}

/** A facility of the shell: pick_folder, open_url, zoom, drag. */
async function shell(op, args = {}) {
  if (HANDLERS && HANDLERS.shell) {
    return JSON.parse(await HANDLERS.shell.postMessage(JSON.stringify({ op, ...args })));
  }
  switch (op) {
    case 'pick_folder':
      return pickFolder(args.title || '');
    case 'open_url':
      if (isWebUrl(args.url)) window.open(args.url, '_blank', 'noopener');
      return null;
    case 'zoom':
      throw new Error('no zoom facility');
    default:
      return null;
  }
}

/** Opens a data-open target: web addresses in the browser, workspace paths with open_path. */
async function openTarget(target) {
  const v = String(target ?? '');
  if (v.startsWith('http')) {
    if (isWebUrl(v)) await shell('open_url', { url: v });
    return;
  }
  // "#" marks a link that opens nothing (Markdown links to anything but the web).
  if (v === '' || v === '#') return;
  await call('open_path', { path: v });
}

// ---------------------------------------------------------------------------------------------
// View registry

// Without prototypes: a name looked up here never finds an object's inherited member.
const VIEWS = Object.create(null);
const ON = Object.create(null);
const ACTIONS = Object.create(null);
const hooks = {
  navTask: (row) =>
    `<div class="nav-item task${S.view === 'task:' + row.id ? ' on' : ''}" tabindex="0" data-view="task:${esc(row.id)}"><span class="dot ${esc(row.state)}"></span><span class="label">${esc(row.name)}</span></div>`,
};

function view(name, def) {
  VIEWS[name] = def;
}
function onClick(attr, fn) {
  ON[attr] = fn;
}
function action(name, fn) {
  if (ACTIONS[name]) throw new Error('action registered twice: ' + name);
  ACTIONS[name] = fn;
}

/** The definition serving a view key: exact name first, then its prefix up to the first ":". */
function viewOf(v) {
  if (VIEWS[v]) return VIEWS[v];
  const i = v.indexOf(':');
  return (i >= 0 && VIEWS[v.slice(0, i + 1)]) || {};
}
const curView = () => viewOf(S.view);

/** The list views' row click: show that row, once unsaved edits of the one shown are settled. */
async function selectRow(value) {
  if (value !== S.sel && !(await leaveOk())) return;
  S.sel = value;
  S.dirty = false;
  render(true);
}

/** The task id of a task view, else null. */
function taskIdOf(v) {
  return v.startsWith('task:') ? v.slice(5) : null;
}
const isRunView = (v) => v === 'running' || v === 'recent' || v.startsWith('task:');

// ---------------------------------------------------------------------------------------------
// Shared helpers for the views

// One formatter per locale: building one costs more than formatting with it, and the lists
// format a time per row on every refresh.
const TIME_FORMATS = {};
const formatter = (key, make) => (TIME_FORMATS[LOCALE + key] ||= make());
const DAY_MS = 86400000;

/**
 * The one way the page writes a time (RFC 3339 text, seconds since the epoch, or a Date):
 * "14:05" today; "yesterday 14:05" / "tomorrow 03:00" next to it; else the date with its
 * weekday named ("12/3 Wed 14:05").
 */
function timeOf(time) {
  if (time === '' || time == null) return '';
  const d = time instanceof Date ? time : typeof time === 'number' ? new Date(time * 1000) : new Date(time);
  if (isNaN(d.getTime())) return String(time);
  const hm = formatter('hm', () => new Intl.DateTimeFormat(LOCALE, { hour: '2-digit', minute: '2-digit', hour12: false })).format(d);
  const today = new Date();
  today.setHours(0, 0, 0, 0);
  const day = new Date(d);
  day.setHours(0, 0, 0, 0);
  const diff = Math.round((day - today) / DAY_MS);
  if (diff === 0) return hm;
  if (diff === 1 || diff === -1) {
    return formatter('rel', () => new Intl.RelativeTimeFormat(LOCALE, { numeric: 'auto' })).format(diff, 'day') + ' ' + hm;
  }
  const opts = { month: 'numeric', day: 'numeric', weekday: 'short' };
  if (day.getFullYear() !== today.getFullYear()) opts.year = 'numeric';
  return formatter(opts.year ? 'ymdw' : 'mdw', () => new Intl.DateTimeFormat(LOCALE, opts)).format(d) + ' ' + hm;
}

/**
 * A local time the back end writes without its year ("12-14 03:00", "12/14 03:00") as a Date,
 * in the year that puts it nearest to now; null when it is no such text.
 */
function stampDate(text) {
  const m = /^(\d{2})[-/](\d{2}) (\d{2}):(\d{2})$/.exec(String(text ?? ''));
  if (!m) return null;
  const now = new Date();
  let best = null;
  for (const y of [now.getFullYear() - 1, now.getFullYear(), now.getFullYear() + 1]) {
    const d = new Date(y, Number(m[1]) - 1, Number(m[2]), Number(m[3]), Number(m[4]));
    if (!best || Math.abs(d - now) < Math.abs(best - now)) best = d;
  }
  return best;
}

/** timeOf for a back-end stamp without its year; other text stays as it is. */
const stampOf = (text) => {
  const d = stampDate(text);
  return d ? timeOf(d) : String(text ?? '');
};

/** Duration of a run, to its end or to now while it runs. */
function dur(run) {
  const a = Date.parse(run.start);
  const b = run.end ? Date.parse(run.end) : Date.now();
  if (isNaN(a) || isNaN(b)) return '';
  const secs = Math.max(0, Math.floor((b - a) / 1000));
  const m = Math.floor(secs / 60);
  const s = secs % 60;
  return m >= 1 ? t('{m} 分 {s} 秒', { m, s }) : t('{s} 秒', { s });
}

const STATUS_MAP = {
  running: ['run', '处理中'],
  ok: ['ok', '已完成'],
  failed: ['bad', '失败'],
  timeout: ['bad', '超时'],
  stopped: ['off', '已停止'],
  limited: ['warn', '用量上限'],
  stalled: ['bad', '卡住了'],
  signin: ['warn', '需要登录'],
};
/** [style class, translated label] of a run status; an unknown status shows itself. */
function STATUS(status) {
  const s = Object.hasOwn(STATUS_MAP, status) ? STATUS_MAP[status] : null;
  return s ? [s[0], t(s[1])] : ['off', String(status ?? '')];
}

/**
 * Whether a save was refused because the file changed since the form loaded it (the back end
 * answers in the page's language; any of the three forms counts).
 */
function changedElsewhere(e) {
  const zh = '文件在别处改过了，请重新载入';
  const msg = errText(e);
  return msg === zh || msg === t(zh) || msg === I18N.en.get(zh) || msg === I18N.ja.get(zh);
}

/** Shows in the element `id` of a form that its save was refused, with a button `act` to reload. */
function showChangedElsewhere(id, act) {
  const box = $(id);
  if (!box) return;
  box.innerHTML =
    `<span>${esc(t('文件在别处改过了，请重新载入'))}</span>` +
    `<button type="button" class="btn" data-act="${esc(act)}">${esc(t('重新载入'))}</button>`;
  box.hidden = false;
}

// ---------------------------------------------------------------------------------------------
// Toast

let toastTimer = null;
/**
 * Shows a message in the line under the panes for 2.4 s, longer when it is long enough to need
 * it (up to 8 s), or for `ms`. `button` ({ label, fn }) adds a button that hides the message
 * and calls fn (Undo).
 */
function toast(text, { ms = 0, button = null } = {}) {
  const el = $('toast');
  el.textContent = '';
  const span = document.createElement('span');
  span.className = 'toast-text';
  span.textContent = text;
  // One line: a text cut short shows whole in its tooltip.
  span.title = text;
  el.append(span);
  if (button) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn';
    b.textContent = button.label;
    b.addEventListener('click', () => {
      hideToast();
      button.fn();
    });
    el.append(b);
  }
  el.classList.add('show');
  clearTimeout(toastTimer);
  const wait = ms || Math.min(8000, Math.max(2400, String(text).length * 70));
  toastTimer = setTimeout(hideToast, wait);
}

function hideToast() {
  clearTimeout(toastTimer);
  $('toast').classList.remove('show');
}

// ---------------------------------------------------------------------------------------------
// Refresh loop

// Sheets decided a moment ago: file -> number of the refresh that may last have read it before
// the decision finished. Such a refresh can still list the sheet; it must not bring it back.
const settled = new Map();
let refreshSeq = 0;
let refreshing = null;
let queued = null;

/**
 * Fetches the shared data and draws; resolves when done. A call made while a refresh is on its
 * way gets one that starts after it (callers want data newer than their action); several such
 * calls share it. Skipped while a dialog is open. `idle` (the timer's refresh) may leave the
 * screen as it is when nothing it shows changed (see `doRefresh`); every other one draws.
 */
function refresh(idle = false) {
  if ($('sheet')) return Promise.resolve();
  if (!refreshing) {
    refreshing = doRefresh(idle === true).finally(() => {
      refreshing = null;
    });
    return refreshing;
  }
  if (!queued) {
    queued = refreshing.then(() => {
      queued = null;
      return refresh();
    });
  }
  return queued;
}

/** The timer's refresh: skipped while one is still on its way. */
function tick() {
  return refreshing ? refreshing : refresh(true);
}

/** Called when a decision ends: refreshes already on their way may hold stale lists. */
function markSettled(files) {
  for (const f of files) settled.set(f, refreshSeq);
}

// The lists the last refresh put in S and the answer texts it made them of: the same texts give
// them again as long as nothing replaced them since (a drag that reordered the tasks, a
// decision). The page never changes these lists in place; it puts new ones in S.
const KEPT = { texts: [], ov: null, tasks: null, confirm: null, accept: null };

/** Whether S still holds the lists the last refresh made, with nothing hidden from them. */
const keptLists = () =>
  S.ov === KEPT.ov && S.tasks === KEPT.tasks && S.pendingAll.confirm === KEPT.confirm &&
  S.pendingAll.accept === KEPT.accept && !S.deciding.size && !settled.size;

/**
 * One refresh. When the four shared answers are the texts the last refresh parsed and S still
 * holds what it made of them, they are not parsed again; and an idle refresh that then finds
 * nothing the drawing depends on changed since the last render (drawState) does not draw: the
 * same markup would come out, only later.
 */
async function doRefresh(idle) {
  const seq = ++refreshSeq;
  let kept = false;
  let ok = false;
  try {
    const answers = await callAllTexts([
      ['overview', {}],
      ['list_tasks', {}],
      ['list_pending', { kind: 'confirm', bodies: false }],
      ['list_pending', { kind: 'accept', bodies: false }],
    ]);
    kept = answers.every((text, i) => text === KEPT.texts[i]) && keptLists();
    if (!kept) takeLists(seq, answers);
    S.loaded = true;
    S.pending = pendingOf(S.view);
    if (S.checked.size) {
      const files = new Set(S.pending.map((p) => p.file));
      for (const f of [...S.checked]) if (!files.has(f)) S.checked.delete(f);
    }
    if (isRunView(S.view)) S.runs = await call('list_runs', { task: taskIdOf(S.view), limit: 100 });
    if (S.view === 'trash') S.trash = await call('list_trash');
    await loadSteps();
    const extra = curView().refresh;
    if (extra) await extra();
    ok = true;
  } catch (e) {
    console.error('refresh', e);
  }
  if (idle && kept && ok && drawnUpToDate()) {
    idleSkips++;
    return;
  }
  render();
}

/** Puts freshly parsed shared answers in S, without the sheets decided meanwhile. */
function takeLists(seq, texts) {
  const [ov, tasks, confirm, accept] = texts.map((text) => JSON.parse(text));
  const hidden = (f) => S.deciding.has(f) || (settled.has(f) && settled.get(f) >= seq);
  const pc = confirm.filter((p) => !hidden(p.file));
  const pa = accept.filter((p) => !hidden(p.file));
  if (pc.length !== confirm.length || pa.length !== accept.length || S.deciding.size) {
    ov.confirm = pc.length;
    ov.accept = pa.length;
  }
  for (const [f, s] of settled) if (s < seq) settled.delete(f);
  S.ov = ov;
  S.tasks = tasks;
  S.pendingAll = { confirm: pc, accept: pa };
  // An overview whose counts were changed above is no copy of its answer: parse it again.
  const whole = pc.length === confirm.length && pa.length === accept.length && !S.deciding.size;
  Object.assign(KEPT, whole ? { texts, ov, tasks, confirm: pc, accept: pa } : { texts: [], ov: null, tasks: null, confirm: null, accept: null });
}

function pendingOf(v) {
  return v === 'accept' ? S.pendingAll.accept : S.pendingAll.confirm;
}

/** Appends the steps of the open run that arrived since the last call. */
async function loadSteps() {
  if (S.runId == null) return;
  const id = S.runId;
  const from = S.steps.length;
  const more = await call('run_steps', { id, from });
  // Another run may have been opened meanwhile; its steps are loaded by whoever opened it.
  if (S.runId !== id) return;
  if (S.steps.length === from) S.steps.push(...more);
  S.stepsOf = id;
}

// ---------------------------------------------------------------------------------------------
// Drawing

function setHTML(el, html) {
  if (el.__html !== html) {
    el.innerHTML = html;
    el.__html = html;
  }
}

const markupOf = (n) => n.__h ?? (n.__h = n.nodeType === 1 ? n.outerHTML : n.nodeType + ':' + n.textContent);

/**
 * Like setHTML, but keeps every child whose markup did not change: a refresh that adds one
 * row lays out one row, and the row with the keyboard focus keeps it. `content` is the HTML,
 * or an array with the HTML of each child element (one element per entry), which spares
 * parsing the rows that did not change.
 */
function patchHTML(el, content) {
  const rows = Array.isArray(content) ? content : null;
  const whole = rows ? rows.join('') : content;
  if (el.__html === whole) return;
  const want = rows ? reuseRows(el, rows) : reuseNodes(el, whole);
  if (!want) {
    el.innerHTML = whole;
  } else {
    const keep = new Set(want);
    for (const c of [...el.childNodes]) if (!keep.has(c)) c.remove();
    want.forEach((n, i) => {
      if (el.childNodes[i] !== n) el.insertBefore(n, el.childNodes[i] || null);
    });
  }
  el.__html = whole;
}

/** Children by their markup, for reuse. */
function spareChildren(el) {
  const spare = new Map();
  for (const c of el.childNodes) {
    const k = markupOf(c);
    if (!spare.has(k)) spare.set(k, []);
    spare.get(k).push(c);
  }
  return spare;
}

function reuseNodes(el, html) {
  const spare = spareChildren(el);
  const tpl = document.createElement('template');
  tpl.innerHTML = html;
  return [...tpl.content.childNodes].map((n) => {
    const old = spare.get(markupOf(n));
    return old && old.length ? old.shift() : n;
  });
}

/** The nodes for `rows`, reusing unchanged children; null when a row is not one element. */
function reuseRows(el, rows) {
  const spare = spareChildren(el);
  const fresh = [];
  const want = rows.map((r) => {
    const old = spare.get(r);
    if (old && old.length) return old.shift();
    fresh.push(r);
    return r;
  });
  if (!fresh.length) return want;
  const tpl = document.createElement('template');
  tpl.innerHTML = fresh.join('');
  const nodes = tpl.content.childNodes;
  if (nodes.length !== fresh.length || [...nodes].some((n) => n.nodeType !== 1)) return null;
  let k = 0;
  return want.map((w) => {
    if (typeof w !== 'string') return w;
    const n = nodes[k++];
    n.__h = w;
    return n;
  });
}

// What the drawing depends on besides the shared lists: each view file adds its own state.
const DRAW_INPUTS = [];
/** Registers `fn`, giving an array of values (compared with Object.is) the drawing uses. */
function drawnFrom(fn) {
  DRAW_INPUTS.push(fn);
}

/**
 * Everything render() draws from, as values compared one by one: the same values give the
 * same markup. Lists count by identity (a refresh or an action that changes one puts a new one
 * in S); the minute is there for the texts that depend on the time (today/yesterday, the next
 * run).
 */
function drawState(now = Date.now()) {
  const st = [
    S.view, S.sel, S.tab, S.runId, S.filter, S.taskFilter, S.dirty, S.follow, S.drag, S.asking, S.loaded,
    S.ov, S.tasks, S.pendingAll, S.pendingAll.confirm, S.pendingAll.accept, S.pending, S.runs, S.trash,
    S.steps, S.steps.length, S.stepsOf, S.projects, S.accounts, S.decided,
    [...S.checked].join('\u0000'), [...S.deciding].join('\u0000'), settled.size,
    LANG, outOfSession, Math.floor(now / 60000),
  ];
  for (const fn of DRAW_INPUTS) st.push(...fn());
  return st;
}

const sameState = (a, b) => !!a && !!b && a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

// drawState() after the last render, and after the last render that drew the detail pane too
// (one that left it to the person working in it may have left it behind).
let drawnState = null;
let detailState = null;
// Idle refreshes that did not draw (for the tests).
let idleSkips = 0;

/** Whether the screen shows the state now: the last render drew it, detail pane included. */
function drawnUpToDate() {
  const now = drawState();
  return sameState(now, drawnState) && sameState(now, detailState);
}

const TEXT_FIELD = 'textarea, input:not([type=checkbox]):not([type=radio]):not([type=button]):not([type=submit])';
let drawnKey = null;
const detailKey = () => [S.view, S.sel, S.tab, S.runId].join('\u0000');

/** Whether the user is working in the detail pane, which the refresh must then leave alone. */
function detailBusy() {
  const pane = document.querySelector('main.detail');
  if (S.dirty) return true;
  const a = document.activeElement;
  if (a && pane.contains(a) && a.matches(TEXT_FIELD)) return true;
  const sel = window.getSelection();
  if (sel && sel.rangeCount && !sel.isCollapsed && sel.toString() !== '' && pane.contains(sel.getRangeAt(0).startContainer)) return true;
  const note = $('note');
  const ask = $('ask');
  return !!((note && note.value !== '') || (ask && ask.value !== ''));
}

/**
 * Draws the sidebar and the list pane, and the detail pane unless the user works in it.
 * `force` redraws the detail pane anyway (a view opened, a row selected).
 */
function render(force = false) {
  // The time the texts are drawn for: a minute that ends while drawing is drawn again.
  const at = Date.now();
  renderNav();
  const def = curView();
  const title = def.title ? def.title() : '';
  if ($('listTitle').textContent !== title) $('listTitle').textContent = title;
  const lb = $('listBody');
  const listTop = lb.scrollTop;
  patchHTML(lb, drawSafely(def.list, ''));
  listRoles(lb);
  lb.scrollTop = listTop;
  setHTML($('listTools'), drawSafely(def.tools, ''));
  $('listFilter').hidden = !def.list || !def.filter;
  setHTML($('detailActions'), drawSafely(def.actions, ''));
  const drawAll = force || detailKey() !== drawnKey || !detailBusy();
  if (drawAll) {
    if (force) forgetDetail();
    drawDetail(def);
  }
  if (def.update) def.update();
  if (addressReady) syncAddress();
  drawnState = drawState(at);
  if (drawAll) detailState = drawnState;
}

/**
 * The markup a view's function draws, or an error line in its place: a fault in one view's
 * drawing must not stop the rest of the page from being drawn.
 */
function drawSafely(fn, none) {
  if (!fn) return none;
  try {
    return fn();
  } catch (e) {
    console.error('draw', e);
    return `<div class="empty">${esc(errText(e))}</div>`;
  }
}

function drawDetail(def) {
  const body = $('detailBody');
  const sameKey = detailKey() === drawnKey;
  const top = body.scrollTop;
  const areas = {};
  for (const ta of body.querySelectorAll('textarea[id]')) areas[ta.id] = ta.scrollTop;
  setHTML(body, drawSafely(def.detail, ''));
  // detail() may have chosen the selection; the actions can depend on it.
  setHTML($('detailActions'), drawSafely(def.actions, ''));
  const key = detailKey();
  if (S.follow && S.tab === 'runs' && S.runId != null) {
    body.scrollTop = body.scrollHeight;
  } else if (sameKey && key === drawnKey) {
    body.scrollTop = top;
    for (const [id, y] of Object.entries(areas)) {
      const ta = document.getElementById(id);
      if (ta && body.contains(ta)) ta.scrollTop = y;
    }
  } else {
    body.scrollTop = 0;
  }
  drawnKey = key;
  if (def.drawn) def.drawn();
}

/** Draws the detail pane now, whatever the user is doing in it (after an action of theirs). */
function renderDetail() {
  forgetDetail();
  drawDetail(curView());
}

// A forced drawing replaces the pane even when its markup did not change: the user's typing
// (a field still holding text that a save has just corrected) lives in the elements, not in it.
function forgetDetail() {
  $('detailBody').__html = null;
}

function navItem(v, sign, label, count, hot) {
  const on = S.view === v ? ' on' : '';
  const badge = count > 0 ? `<span class="count${hot ? ' hot' : ''}">${count}</span>` : '';
  return `<div class="nav-item${on}" tabindex="0" data-view="${esc(v)}" title="${esc(t(label))}"><span class="sign">${sign}</span><span class="label">${esc(t(label))}</span>${badge}</div>`;
}

/** The running view's entry: how many run and how many wait, apart. */
function runningItem(running, queued) {
  const on = S.view === 'running' ? ' on' : '';
  let badge = running ? `<span class="count" title="${esc(t('正在运行'))}">${running}</span>` : '';
  if (queued) badge += `<span class="count q" title="${esc(t('排队中'))}">${esc(t('+{n} 排队', { n: queued }))}</span>`;
  return `<div class="nav-item${on}" tabindex="0" data-view="running" title="${esc(t('正在运行'))}"><span class="sign">▶</span><span class="label">${esc(t('正在运行'))}</span>${badge}</div>`;
}

function renderNav() {
  if (S.drag) return;
  const ov = S.ov || {};
  const nc = S.pendingAll.confirm.length;
  const na = S.pendingAll.accept.length;
  const running = ov.current ? 1 : 0;
  const queued = ov.queue ? ov.queue.length : 0;
  // Three parts, each patched on its own; the task list between them scrolls on its own.
  const top = [navItem('confirm', '◇', '待确认', nc, true)];
  if (ov.accept_on || na > 0) top.push(navItem('accept', '◉', '待验收', na, true));
  top.push(navItem('decided', '✓', '已决定', 0, false));
  top.push(runningItem(running, queued), navItem('recent', '☰', '运行记录', 0, false));
  patchHTML($('navTop'), top);
  const shown = S.tasks.filter((row) => hit(S.taskFilter, row.name));
  const tasks = shown.map((row) => hooks.navTask(row));
  if (S.taskFilter && !shown.length) tasks.push(`<div class="nav-none">${esc(t('没有名字里有「{x}」的任务', { x: S.taskFilter }))}</div>`);
  patchHTML($('navTasks'), tasks);
  patchHTML($('navEnd'), [
    `<div class="nav-item add" tabindex="0" data-act="task-new"><span class="sign">＋</span><span class="label">${esc(t('新任务'))}</span></div>`,
    `<div class="nav-head">${esc(t('工作区'))}</div>`,
    navItem('project', '▤', '项目', 0, false),
    navItem('trash', '⌫', '回收站', 0, false),
  ]);
  listRoles($('navTasks'));
  drawAttention();
  drawSideState(ov);
  const paused = !!ov.paused;
  $('auto').checked = !paused;
  const sub = t(paused ? '已暂停，正在跑的会跑完' : '按各任务的定时执行');
  if ($('autoSub').textContent !== sub) $('autoSub').textContent = sub;
  $('brand').classList.toggle('on', S.view === 'settings');
  const waiting = nc + na;
  const title = waiting ? `(${waiting}) ferrule` : 'ferrule';
  if (document.title !== title) document.title = title;
}

/** Whether any of `texts` holds the filter text `q` (case folded); an empty filter holds all. */
function hit(q, ...texts) {
  if (!q) return true;
  const want = q.toLocaleLowerCase();
  return texts.some((x) => String(x ?? '').toLocaleLowerCase().includes(want));
}

// ---------------------------------------------------------------------------------------------
// Navigation

// Whether the page writes its address: not before the first view is chosen.
let addressReady = false;

/**
 * Opens a view: clears the selection and the open run (or sets those of `at`: { sel, run, tab },
 * as an address names them), loads what the view needs, refreshes.
 */
async function go(v, at = {}) {
  S.view = v;
  S.sel = at.sel ?? null;
  S.runId = at.run ?? null;
  S.steps = [];
  S.stepsOf = null;
  S.dirty = false;
  S.follow = S.runId != null;
  S.tab = at.tab === 'edit' ? 'edit' : 'runs';
  S.pending = pendingOf(v);
  S.filter = '';
  $('listFilter').value = '';
  if (!isRunView(v)) S.runs = [];
  document.querySelector('.app').classList.toggle('wide', v === 'settings');
  render(true);
  const def = curView();
  try {
    if (v === 'project' || v === 'trash' || v.startsWith('task:')) S.projects = await call('list_projects');
    if (v === 'settings') S.accounts = await call('list_accounts');
    if (def.load) await def.load();
  } catch (e) {
    console.error('load', e);
  }
  if (S.view !== v) return;
  await refresh();
  if (S.view !== v) return;
  if (def.opened) await def.opened();
}

// ---------------------------------------------------------------------------------------------
// Clicks

const CLICK_ATTRS = ['setmode', 'view', 'open', 'chk', 'run', 'sel', 'tab', 'tpl', 'dec', 'act'];

async function onDocClick(ev) {
  const start = ev.target instanceof Element ? ev.target : ev.target.parentElement;
  if (!start) return;
  for (const attr of CLICK_ATTRS) {
    const el = start.closest(`[data-${attr}]`);
    if (!el) continue;
    const value = el.getAttribute('data-' + attr);
    if (el.tagName === 'A') ev.preventDefault();
    try {
      if (attr === 'view') await goAsked(value);
      else if (attr === 'open') await openTarget(value);
      else if (attr === 'act') {
        const fn = ACTIONS[value];
        if (fn) await fn(el, ev);
      } else {
        const on = curView().on;
        const fn = (on && on[attr]) || ON[attr];
        if (fn) await fn(value, el, ev);
      }
    } catch (e) {
      toast(errText(e));
    }
    return;
  }
}

/** Removes the dialog over the page, if any. */
function closeSheet() {
  const s = $('sheet');
  if (!s) return;
  // A question of dialog.js answers "closed" to whoever waits for it.
  if (s.__close) s.__close();
  else s.remove();
}

// ---------------------------------------------------------------------------------------------
// Keyboard and zoom

function zoomNow() {
  const z = parseFloat(localStorage.getItem('zoom'));
  return z > 0 ? z : 1;
}

/** Sets the page zoom: clamped to 0.8..1.4, two decimals, stored, applied. */
async function setZoom(z) {
  const f = Math.round(Math.min(1.4, Math.max(0.8, Number(z) || 1)) * 100) / 100;
  localStorage.setItem('zoom', String(f));
  await applyZoom(f);
  if (S.view === 'settings') renderDetail();
}

async function applyZoom(f) {
  try {
    await shell('zoom', { factor: f });
    document.documentElement.style.zoom = '';
  } catch (_) {
    document.documentElement.style.zoom = String(f);
  }
  if (typeof fitListWidth === 'function') fitListWidth(); // lists.js: the list keeps the detail usable
}

function stepZoom(dir) {
  const z = zoomNow();
  const next = dir > 0 ? ZOOM_STEPS.find((s) => s > z + 1e-9) : [...ZOOM_STEPS].reverse().find((s) => s < z - 1e-9);
  return setZoom(next ?? z);
}

function onKey(e) {
  if (e.key === 'Enter' && !e.isComposing && e.target instanceof Element && e.target.hasAttribute('tabindex') &&
      !e.target.matches('input, textarea, select, button, a')) {
    e.preventDefault();
    e.target.click();
    return;
  }
  if (e.key === 'Escape' && $('sheet')) {
    closeSheet();
    return;
  }
  const mod = IS_MAC ? e.metaKey : e.ctrlKey;
  if (!mod || e.altKey) return;
  if (e.key === '=' || e.key === '+') stepZoom(1);
  else if (e.key === '-' || e.key === '_') stepZoom(-1);
  else if (e.key === '0') setZoom(1);
  else return;
  e.preventDefault();
}

// ---------------------------------------------------------------------------------------------
// Automatic-run switch

async function onAuto() {
  const on = $('auto').checked;
  try {
    await call('set_paused', { paused: !on });
    toast(t(on ? '自动运行已打开' : '自动运行已暂停'));
  } catch (e) {
    toast(errText(e));
  }
  await refresh();
}

// ---------------------------------------------------------------------------------------------
// Start-up

function onMouseDown(e) {
  if (e.button !== 0 || !(e.target instanceof Element)) return;
  if (!e.target.closest('[data-drag-region]') || e.target.closest('button, input, textarea, select, a, [data-act]')) return;
  shell('drag').catch(() => {});
}

function onInput(e) {
  const el = e.target;
  if (!(el instanceof Element) || el.id === 'note' || el.id === 'ask' || el.hasAttribute('data-nodirty')) return;
  if (document.querySelector('main.detail').contains(el)) S.dirty = true;
}

const browserLang = () => (navigator.language || 'zh').slice(0, 2).toLowerCase();

async function start() {
  document.addEventListener('click', onDocClick);
  document.addEventListener('keydown', onKey);
  document.addEventListener('mousedown', onMouseDown);
  document.addEventListener('input', onInput);
  $('auto').addEventListener('change', onAuto);
  applyZoom(zoomNow());
  await signIn();
  try {
    const ov = await call('overview');
    S.ov = ov;
    // "System" in web mode is the system of the person's browser, not of the server.
    setLang(!DESKTOP && !ov.lang_pref ? browserLang() : ov.lang);
  } catch (_) {
    setLang(browserLang());
  }
  applyStatic();
  // The banner was written before the language was known.
  if (outOfSession) $('signedOut').textContent = signedOutText();
  const back = sessionStorage.getItem('back');
  if (back) sessionStorage.removeItem('back');
  // The address names where the person was (a reload, a bookmark, a new tab).
  const at = parseRoute(location.hash) || { view: back || 'confirm' };
  addressReady = true;
  setInterval(tick, REFRESH_MS);
  await go(at.view, at);
}

document.addEventListener('DOMContentLoaded', start);
