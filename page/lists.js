'use strict';
/*
 * Lists that behave like a mail client's: each list (the task list of the sidebar, the list
 * pane) is one listbox with one Tab stop; ↑/↓ or j/k move, Space or Enter open; filters;
 * shortcuts for the sheet and task views, and `?` lists them all.
 */

const ROW_SEL = '.row[data-sel], .row[data-run], .nav-item.task';

/** Gives a list's rows their roles: options, the current one selected and the one Tab stop. */
function listRoles(el) {
  const rows = [...el.children].filter((c) => c.matches(ROW_SEL));
  // A list without rows (empty, or all filtered away) holds a message, not a listbox.
  if (!rows.length) {
    el.removeAttribute('role');
    return;
  }
  el.setAttribute('role', 'listbox');
  const current = rows.find((r) => r.classList.contains('on')) || rows[0];
  for (const r of rows) {
    const on = r.classList.contains('on') ? 'true' : 'false';
    if (r.getAttribute('role') !== 'option') r.setAttribute('role', 'option');
    if (r.getAttribute('aria-selected') !== on) r.setAttribute('aria-selected', on);
    const tab = r === current ? '0' : '-1';
    if (r.getAttribute('tabindex') !== tab) r.setAttribute('tabindex', tab);
  }
  if (wantRowFocus && el.id === 'listBody' && el.contains(document.activeElement) === false) {
    wantRowFocus = false;
    current.focus({ preventScroll: false });
  }
}

// Set when the keyboard moved the selection: the row drawn as chosen takes the focus.
let wantRowFocus = false;

/** The list the keyboard works in: the one holding the focus, else the list pane. */
function activeList() {
  const a = document.activeElement;
  return (a instanceof Element && a.closest('#navTasks')) || $('listBody');
}

/** Moves to the next (dir 1) or previous (-1) row; in the list pane it also shows that row. */
function moveRow(dir) {
  const list = activeList();
  const rows = [...list.children].filter((c) => c.matches(ROW_SEL));
  if (!rows.length) return;
  const a = document.activeElement;
  let at = rows.indexOf(a instanceof Element ? a.closest(ROW_SEL) : null);
  if (at < 0) at = rows.findIndex((r) => r.classList.contains('on'));
  const next = rows[Math.min(rows.length - 1, Math.max(0, at < 0 ? 0 : at + dir))];
  for (const r of rows) r.tabIndex = r === next ? 0 : -1;
  next.focus();
  if (list.id === 'listBody' && !next.classList.contains('on')) {
    wantRowFocus = true;
    next.click();
  }
}

/** Ticks every sheet the list shows (or unticks them all when all are ticked). */
function tickAll() {
  const shown = visibleSheets();
  const all = shown.length && shown.every((p) => S.checked.has(p.file));
  for (const p of shown) {
    if (all) S.checked.delete(p.file);
    else S.checked.add(p.file);
  }
  render(true);
}

/** Ticks or unticks the sheets from the last one ticked to `file`, as shown. */
let lastTicked = null;
function tickRange(file, on) {
  const files = visibleSheets().map((p) => p.file);
  const a = files.indexOf(lastTicked);
  const b = files.indexOf(file);
  if (a < 0 || b < 0) return false;
  for (const f of files.slice(Math.min(a, b), Math.max(a, b) + 1)) {
    if (on) S.checked.add(f);
    else S.checked.delete(f);
  }
  return true;
}

const isSheetView = () => S.view === 'confirm' || S.view === 'accept';

/** Clicks the first element matching `sel` that can be clicked now; false when none. */
function pressFirst(sel) {
  const el = document.querySelector(sel);
  if (!el || el.disabled) return false;
  el.click();
  return true;
}

// key, label, what it does where it works; shown by `?` and in the README's guide.
const SHORTCUTS = [
  ['↑ ↓ / k j', '在列表里上下移动'],
  ['Space / Enter', '打开选中的一项'],
  ['a', '同意做 / 通过'],
  ['d', '不做 / 不通过'],
  ['n', '下一张单子'],
  ['x', '勾选 / 取消勾选'],
  [`${KEY_MOD}A`, '全选列表里的单子'],
  ['Shift + 点击', '勾选一段'],
  ['r', '立即执行（任务页）'],
  ['/', '筛选列表'],
  ['← →', '列表边缘：调宽调窄列表'],
  [`${KEY_MOD}S`, '保存'],
  ['?', '显示快捷键'],
];

function showShortcuts() {
  if ($('sheet')) return;
  const scrim = document.createElement('div');
  scrim.id = 'sheet';
  scrim.className = 'scrim';
  scrim.innerHTML =
    `<div class="sheet keys-dialog" role="dialog" aria-modal="true" aria-labelledby="keysTitle"><h2 id="keysTitle">${esc(t('快捷键'))}</h2>` +
    `<table class="keys">${SHORTCUTS.map(([k, what]) => `<tr><td><kbd>${esc(k)}</kbd></td><td>${esc(t(what))}</td></tr>`).join('')}</table>` +
    `<div class="sheet-foot"><button type="button" class="btn primary" data-act="keys-close">${esc(t('知道了'))}</button></div></div>`;
  scrim.addEventListener('click', (e) => {
    if (e.target === scrim) closeSheet();
  });
  document.body.appendChild(scrim);
  scrim.querySelector('button').focus();
}

action('keys-close', () => closeSheet());

document.addEventListener('keydown', (e) => {
  if (e.defaultPrevented || e.isComposing || $('sheet') || !(e.target instanceof Element)) return;
  const mod = IS_MAC ? e.metaKey : e.ctrlKey;
  const inField = e.target.matches('input:not([type=checkbox]), textarea, select, [contenteditable]');
  if (mod && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'a' && !inField && isSheetView()) {
    e.preventDefault();
    tickAll();
    return;
  }
  if (inField || mod || e.altKey || (IS_MAC ? e.ctrlKey : e.metaKey)) return;
  const row = e.target.closest(ROW_SEL);
  let done = true;
  switch (e.key) {
    case 'ArrowDown':
    case 'j':
      moveRow(1);
      break;
    case 'ArrowUp':
    case 'k':
      moveRow(-1);
      break;
    case ' ':
      if (row) row.click();
      else done = false;
      break;
    case 'n':
      if (isSheetView()) moveRow(1);
      else done = false;
      break;
    case 'a':
      done = isSheetView() && pressFirst('.decide [data-dec].primary');
      break;
    case 'd':
      done = isSheetView() && pressFirst('.decide [data-dec].danger');
      break;
    case 'x': {
      const box = (row || document.querySelector('#listBody .row.on') || document).querySelector('[data-chk]');
      if (box) box.click();
      else done = false;
      break;
    }
    case 'r':
      done = pressFirst('#detailActions [data-act=task-run]');
      break;
    case '/':
      if (!$('listFilter').hidden) $('listFilter').focus();
      else $('taskFilter').focus();
      break;
    case '?':
      showShortcuts();
      break;
    default:
      done = false;
  }
  if (done) e.preventDefault();
});

// Filters: the list pane's (sheets, runs) and the sidebar's (tasks), applied as typed.
document.addEventListener('input', (e) => {
  if (e.target === $('listFilter')) {
    S.filter = e.target.value.trim();
    render();
  } else if (e.target === $('taskFilter')) {
    S.taskFilter = e.target.value.trim();
    renderNav();
  }
});
// Escape in a filter empties it.
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape' || !(e.target instanceof HTMLInputElement) || !e.target.classList.contains('filter') || !e.target.value) return;
  e.target.value = '';
  e.target.dispatchEvent(new Event('input', { bubbles: true }));
});

// The list column's width: dragged at its right edge, or with the arrow keys on that edge
// (a focusable separator); kept between 220 and 640 px and narrow enough to leave the detail
// DETAIL_MIN px; remembered as the width asked for, which a wider window gives back.
const LIST_W = { min: 220, max: 640, step: 16, bigStep: 64 };
const DETAIL_MIN = 420;
let listWish = null; // none: the style sheet's width for the window

/** The widest the list may be now: the detail keeps DETAIL_MIN px beside the sidebar. */
function listMax() {
  const app = document.querySelector('.app');
  const side = document.querySelector('.app > .side');
  if (!app || !side || !app.offsetWidth) return LIST_W.max;
  return Math.max(LIST_W.min, Math.min(LIST_W.max, app.offsetWidth - side.offsetWidth - DETAIL_MIN));
}

/** Shows the list `px` wide within its bounds (none: the default width) and tells the separator. */
function setListWidth(px) {
  const max = listMax();
  const root = document.documentElement.style;
  if (px == null) root.removeProperty('--list-w');
  else root.setProperty('--list-w', Math.round(Math.min(max, Math.max(LIST_W.min, px))) + 'px');
  const grip = $('listGrip');
  const w = document.querySelector('section.list').offsetWidth;
  grip.setAttribute('aria-valuenow', String(w || Math.round(px ?? 0)));
  grip.setAttribute('aria-valuemin', String(LIST_W.min));
  grip.setAttribute('aria-valuemax', String(max));
  return w;
}

/** Fits the width asked for to the window again (after a resize or a zoom). */
const fitListWidth = () => setListWidth(listWish);

/** Sets and remembers the width asked for. */
function chooseListWidth(px) {
  listWish = Math.round(Math.min(listMax(), Math.max(LIST_W.min, px)));
  setListWidth(listWish);
  localStorage.setItem('listWidth', String(listWish));
}

(() => {
  const saved = parseFloat(localStorage.getItem('listWidth'));
  if (saved > 0) listWish = saved;
  const grip = $('listGrip');
  fitListWidth();
  window.addEventListener('resize', fitListWidth);
  grip.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    grip.setPointerCapture(e.pointerId);
    grip.classList.add('drag');
    const from = document.querySelector('section.list').offsetWidth;
    const x0 = e.clientX;
    // Pointer positions are in the window's pixels; widths in the page's, which zoom scales.
    const zoom = parseFloat(document.documentElement.style.zoom) || 1;
    const at = (ev) => from + (ev.clientX - x0) / zoom;
    const move = (ev) => setListWidth(at(ev));
    const up = (ev) => {
      grip.removeEventListener('pointermove', move);
      grip.removeEventListener('pointerup', up);
      grip.removeEventListener('pointercancel', up);
      grip.classList.remove('drag');
      chooseListWidth(at(ev));
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', up);
    grip.addEventListener('pointercancel', up);
  });
  grip.addEventListener('keydown', (e) => {
    const now = document.querySelector('section.list').offsetWidth;
    const step = e.shiftKey ? LIST_W.bigStep : LIST_W.step;
    const to = { ArrowLeft: now - step, ArrowRight: now + step, Home: LIST_W.min, End: LIST_W.max }[e.key];
    if (to === undefined) return;
    e.preventDefault();
    e.stopPropagation();
    chooseListWidth(to);
  });
})();
