'use strict';
/*
 * Addresses: every view, task, run and sheet has one in the fragment, so Reload stays where
 * the person was, Back and Forward move between views, and an address opens in a new tab.
 *
 *   #/confirm  #/confirm/FILE  #/accept/FILE  #/decided/KIND/FILE
 *   #/task/ID  #/task/ID/edit  #/task/ID/run/RUN
 *   #/running  #/running/RUN   #/recent  #/run/RUN
 *   #/project/ID  #/settings  #/trash/ID
 *
 * Opening another view adds a history entry; choosing a row inside a view replaces it.
 */

const ROUTE_VIEWS = new Set(['confirm', 'accept', 'running', 'recent', 'project', 'settings', 'trash', 'decided']);
const enc = encodeURIComponent;

function dec(s) {
  try {
    return decodeURIComponent(s);
  } catch (_) {
    return s;
  }
}

/** The address of what the page shows now. */
function routeOf() {
  const v = S.view;
  const id = taskIdOf(v);
  if (id != null) {
    if (S.tab === 'edit') return `#/task/${enc(id)}/edit`;
    return `#/task/${enc(id)}` + (S.runId != null ? `/run/${S.runId}` : '');
  }
  if (v === 'recent' && S.runId != null) return `#/run/${S.runId}`;
  if (v === 'running' && S.runId != null) return `#/running/${S.runId}`;
  if (S.sel != null && S.sel !== '' && v !== 'running' && v !== 'recent' && v !== 'settings') return `#/${v}/${String(S.sel).split('/').map(enc).join('/')}`;
  return `#/${v}`;
}

/** What an address names: { view, sel, run, tab }; null when it names nothing of the page. */
function parseRoute(hash) {
  const m = /^#\/(.*)$/.exec(String(hash ?? ''));
  if (!m) return null;
  const parts = m[1].split('/').map(dec);
  const [head, a, b, c] = parts;
  const run = (x) => (/^\d+$/.test(x ?? '') ? Number(x) : null);
  if (head === 'task' && a) {
    if (b === 'edit') return { view: 'task:' + a, tab: 'edit' };
    return { view: 'task:' + a, run: b === 'run' ? run(c) : null };
  }
  if (head === 'run') return run(a) != null ? { view: 'recent', run: run(a) } : { view: 'recent' };
  if (head === 'running') return { view: 'running', run: run(a) };
  if (!ROUTE_VIEWS.has(head)) return null;
  return { view: head, sel: a ? parts.slice(1).join('/') : null };
}

// The view the address was last written for: a new view means a new history entry.
let addressView = null;
// The address as the page last wrote or opened it. Another one in the address bar is one the
// person (or Back) went to whose hashchange has not been handled yet: the drawing of the view
// being left must not write over it.
let addressHash = null;

/** Writes `url` (this page's own address) to the address bar, as a new entry or in place. */
function writeAddress(url, push) {
  if (push) history.pushState(null, '', url);
  else history.replaceState(null, '', url);
  addressHash = location.hash;
}

/** Takes the address in the bar as the one the page now shows (a hashchange is handled). */
function takeAddress() {
  addressHash = location.hash;
}

/** Writes the address of what is shown (after every drawing). */
function syncAddress() {
  if (outOfSession) return;
  if (addressHash !== null && location.hash !== addressHash) return;
  const r = routeOf();
  if (location.hash === r) {
    addressView = S.view;
    addressHash = r;
    return;
  }
  writeAddress(location.pathname + location.search + r, addressView !== null && addressView !== S.view);
  addressView = S.view;
}

/** Shows what an address names (Back, Forward, an address typed or pasted). */
async function openRoute(hash) {
  const r = parseRoute(hash) || { view: 'confirm' };
  if (r.view === S.view && r.tab == null && (r.sel ?? null) === (S.sel ?? null) && (r.run ?? null) === S.runId) return;
  if (!(await leaveOk())) {
    // Staying: the address goes back to what is shown.
    writeAddress(location.pathname + location.search + routeOf(), false);
    return;
  }
  if (r.view === S.view && !r.tab) {
    if (r.run != null) return openRun(r.run);
    if (r.sel != null) {
      S.sel = r.sel;
      return render(true);
    }
  }
  await go(r.view, r);
}
