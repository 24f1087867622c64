'use strict';
// The decided sheets, read only: what was decided, the note and when, newest first.

// kind/file: a kind has no slash, and a file name none either.
const decidedKey = (d) => d.kind + '/' + d.file;
const shownDecided = () => (S.decided || []).find((d) => decidedKey(d) === S.sel) || null;
const YES = new Set(['同意做', '通过']);

function decisionTag(d) {
  const cls = YES.has(d.decision) ? 'ok' : d.decision.includes('不') ? 'bad' : 'blue';
  return `<span class="tag ${cls}">${esc(t(d.decision))}</span>`;
}

function decidedList() {
  const list = S.decided || [];
  if (!list.length) return `<div class="empty">${esc(t('还没有决定过的单子。'))}</div>`;
  if (!shownDecided()) S.sel = decidedKey(list[0]);
  const shown = list.filter((d) => hit(S.filter, d.title, d.task, t(d.decision)));
  if (!shown.length) return `<div class="empty">${esc(t('没有找到「{x}」', { x: S.filter }))}</div>`;
  return shown.map((d) => {
    const on = decidedKey(d) === S.sel ? ' on' : '';
    return (
      `<div class="row${on}" tabindex="0" data-sel="${esc(decidedKey(d))}" title="${esc(d.title)}">` +
      `<div class="row-main"><div class="row-title">${esc(d.title)}</div>` +
      `<div class="row-sub">${esc(d.task)} · ${esc(timeOf(d.modified))}</div></div>${decisionTag(d)}</div>`
    );
  });
}

function decidedDetail() {
  const d = shownDecided();
  if (!d) return `<div class="empty">${esc(t('还没有决定过的单子。'))}</div>`;
  const kind = t(d.kind === 'accept' ? '验收' : '确认');
  const note = d.note ? `<div class="decided-note"><b>${esc(t('备注'))}</b> ${esc(d.note)}</div>` : '';
  return (
    `<article class="doc decided"><h1>${esc(d.title)}</h1>` +
    `<div class="meta">${esc(kind)} · ${esc(t('来自「{x}」', { x: d.task }))} · ${esc(t('{d} 决定', { d: timeOf(d.modified) }))}</div>` +
    `<div class="decided-line">${decisionTag(d)}${note}</div>${md(d.body)}</article>`
  );
}

view('decided', {
  title: () => t('已决定'),
  filter: true,
  list: decidedList,
  detail: decidedDetail,
  load: async () => {
    S.decided = await call('list_decided', { limit: 200 });
  },
  refresh: async () => {
    S.decided = await call('list_decided', { limit: 200 });
  },
  on: { sel: selectRow },
});
