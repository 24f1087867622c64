'use strict';
/*
 * The page's own dialogs in place of the browser's confirm() and prompt(): they speak the
 * page's language, look like it, and do not freeze the page. Each is the dialog element #sheet
 * (so the refresh pauses while it is open); Escape or a click beside it counts as Cancel.
 */

/**
 * Asks `text` with `buttons` ([{ key, label, cls }], the last one focused unless one has
 * `focus`); resolves with the key of the button pressed, or null when the dialog was closed.
 */
function choose(text, buttons) {
  closeSheet();
  return new Promise((resolve) => {
    const scrim = document.createElement('div');
    scrim.id = 'sheet';
    scrim.className = 'scrim';
    scrim.innerHTML =
      `<div class="sheet ask-dialog" role="alertdialog" aria-modal="true" aria-describedby="dlgText">` +
      `<p id="dlgText" class="dlg-text">${esc(text)}</p><div class="sheet-foot">` +
      buttons.map((b) => `<button type="button" class="btn ${b.cls || ''}" data-dlg="${esc(b.key)}">${esc(b.label)}</button>`).join('') +
      '</div></div>';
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

/** Asks for a text (a folder's path) under `title`; resolves with it trimmed, or null. */
async function askText(title, value = '') {
  const wait = choose(title, [{ key: 'no', label: t('取消') }, { key: 'yes', label: t('确定'), cls: 'primary' }]);
  const input = document.createElement('input');
  input.type = 'text';
  input.id = 'dlgInput';
  input.value = value;
  input.autocomplete = 'off';
  $('dlgText').after(input);
  input.focus();
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) document.querySelector('[data-dlg=yes]').click();
  });
  const key = await wait;
  const text = input.value.trim();
  return key === 'yes' && text ? text : null;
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

/** The web mode's way to choose a workspace folder. */
const pickFolder = (title) => askText(title, (S.ov && S.ov.root) || '');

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
