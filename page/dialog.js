'use strict';
/*
 * The page's own dialogs in place of the browser's confirm() and prompt(): they speak the
 * page's language, look like it, and do not freeze the page. Each is the dialog element #sheet
 * (so the refresh pauses while it is open); Escape or a click beside it counts as Cancel.
 */

/** The dialog layer (not yet in the page) holding `html`; one at a time, as #sheet. */
function newScrim(html) {
  const scrim = document.createElement('div');
  scrim.id = 'sheet';
  scrim.className = 'scrim';
  scrim.innerHTML = html;
  return scrim;
}

/**
 * Asks `text` with `buttons` ([{ key, label, cls }], the last one focused unless one has
 * `focus`); resolves with the key of the button pressed, or null when the dialog was closed.
 */
function choose(text, buttons) {
  closeSheet();
  return new Promise((resolve) => {
    const scrim = newScrim(
      `<div class="sheet ask-dialog" role="alertdialog" aria-modal="true" aria-describedby="dlgText">` +
      `<p id="dlgText" class="dlg-text">${esc(text)}</p><div class="sheet-foot">` +
      buttons.map((b) => `<button type="button" class="btn ${b.cls || ''}" data-dlg="${esc(b.key)}">${esc(b.label)}</button>`).join('') +
      '</div></div>');
    const finish = (key) => {
      scrim.__close = null;
      scrim.remove();
      resolve(key);
    };
    scrim.__close = () => finish(null);
    scrim.addEventListener('click', (e) => {
      const b = e.target instanceof Element && e.target.closest('[data-dlg]');
      if (b) finish(b.getAttribute('data-dlg'));
      else if (e.target === scrim) finish(null);
    });
    document.body.appendChild(scrim);
    const focus = buttons.find((b) => b.focus) || buttons[buttons.length - 1];
    scrim.querySelector(`[data-dlg="${CSS.escape(focus.key)}"]`).focus();
  });
}

/** A yes-or-no question; resolves true for `ok`. `danger` marks an action that cannot be undone. */
async function askYes(text, ok, { danger = false } = {}) {
  const key = await choose(text, [
    { key: 'no', label: t('取消'), focus: danger },
    { key: 'yes', label: ok, cls: danger ? 'danger primary' : 'primary' },
  ]);
  return key === 'yes';
}

/**
 * Whether the page may leave what it shows: when an editor holds unsaved changes, the person
 * chooses to save them (the view's `save`), drop them, or stay.
 */
async function leaveOk() {
  if (!S.dirty || $('sheet')) return true;
  const def = curView();
  const canSave = !!(def.save && (!def.canSave || def.canSave()));
  const buttons = [{ key: 'stay', label: t('继续编辑') }, { key: 'drop', label: t('不保存'), cls: 'danger' }];
  if (canSave) buttons.push({ key: 'save', label: t('保存'), cls: 'primary' });
  const key = await choose(t('有改动还没保存。'), buttons);
  if (key === 'drop') {
    S.dirty = false;
    return true;
  }
  if (key !== 'save') return false;
  try {
    await def.save();
  } catch (e) {
    toast(errText(e));
    return false;
  }
  return !S.dirty;
}

/**
 * The web mode's way to choose a workspace folder: a browser of the server's folders starting
 * at the current workspace (list_folders); a path can be typed too. A folder that does not
 * exist is chosen only once the person agreed to have it created. Resolves with the path or null.
 */
function pickFolder(title) {
  closeSheet();
  return new Promise((resolve) => {
    const scrim = newScrim(
      `<div class="sheet folder-dialog" role="dialog" aria-modal="true" aria-labelledby="fdTitle"><h2 id="fdTitle">${esc(title)}</h2>` +
      `<div class="fd-path"><button type="button" class="btn" data-fd="up">${esc(t('上一级'))}</button>` +
      `<input type="text" id="fdPath" autocomplete="off" aria-label="${esc(t('文件夹路径'))}"></div>` +
      `<div id="fdList" class="fd-list"></div><div id="fdNote" class="fd-note" role="status"></div>` +
      `<div class="sheet-foot"><button type="button" class="btn" data-fd="cancel">${esc(t('取消'))}</button>` +
      `<button type="button" class="btn primary" data-fd="ok">${esc(t('用这个文件夹'))}</button></div></div>`);
    let cur = null;
    let creating = null; // the missing folder the person was asked about
    const note = (text) => {
      $('fdNote').textContent = text;
    };
    const finish = (value) => {
      scrim.__close = null;
      scrim.remove();
      resolve(value);
    };
    const show = async (path) => {
      try {
        cur = await call('list_folders', { path });
      } catch (e) {
        note(errText(e));
        return;
      }
      creating = null;
      $('fdPath').value = cur.path;
      scrim.querySelector('[data-fd=ok]').textContent = t('用这个文件夹');
      scrim.querySelector('[data-fd=up]').disabled = cur.parent == null;
      note(cur.exists ? '' : t('这个文件夹还不存在'));
      $('fdList').innerHTML = cur.folders.length
        ? cur.folders.map((n) => `<button type="button" class="fd-item" data-fd-open="${esc(n)}">▸ ${esc(n)}</button>`).join('')
        : `<div class="fd-empty">${esc(t(cur.exists ? '没有子文件夹' : '新建后才有内容'))}</div>`;
    };
    const choose = async () => {
      const typed = $('fdPath').value.trim();
      if (!cur || typed !== cur.path) {
        await show(typed);
        if (!cur || $('fdPath').value !== cur.path) return;
      }
      if (cur.exists || creating === cur.path) {
        finish(cur.path);
        return;
      }
      creating = cur.path;
      note(t('「{x}」还不存在：再点一次「新建并使用」就新建它', { x: cur.path }));
      scrim.querySelector('[data-fd=ok]').textContent = t('新建并使用');
    };
    scrim.__close = () => finish(null);
    scrim.addEventListener('click', (e) => {
      const el = e.target instanceof Element ? e.target : null;
      if (!el) return;
      if (el === scrim) return finish(null);
      const open = el.closest('[data-fd-open]');
      if (open && cur) return show(cur.path.replace(/\/+$/, '') + '/' + open.getAttribute('data-fd-open'));
      const b = el.closest('[data-fd]');
      if (!b) return;
      const what = b.getAttribute('data-fd');
      if (what === 'cancel') finish(null);
      else if (what === 'up' && cur && cur.parent != null) show(cur.parent);
      else if (what === 'ok') choose();
    });
    scrim.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing && e.target.id === 'fdPath') {
        e.preventDefault();
        show($('fdPath').value.trim());
      }
    });
    document.body.appendChild(scrim);
    show((S.ov && S.ov.root) || '~').then(() => $('fdPath') && $('fdPath').focus());
  });
}

/** Ctrl+S (⌘S on a Mac): saves the editor shown, when there is one. */
document.addEventListener('keydown', (e) => {
  if (!(IS_MAC ? e.metaKey : e.ctrlKey) || e.altKey || e.key.toLowerCase() !== 's') return;
  e.preventDefault();
  const def = curView();
  if ($('sheet') || !def.save || (def.canSave && !def.canSave())) return;
  def.save().catch((err) => toast(errText(err)));
});

/** Opens view `v` (a click on a view link) once unsaved changes are settled. */
async function goAsked(v) {
  if (await leaveOk()) await go(v);
}

// Closing the tab or reloading with unsaved changes: the browser asks.
window.addEventListener('beforeunload', (e) => {
  if (!S.dirty) return;
  e.preventDefault();
  e.returnValue = '';
});
