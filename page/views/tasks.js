'use strict';
// Task and run views: sidebar task entries, the task view (runs, transcript, editor), the
// "running" and "recent" views, the new-task dialog and the context menu.
// A first stand-in: each view shows its title only; the full views replace it.

hooks.navTask = (row) =>
  `<div class="nav-item task${row.state === 'off' ? ' off' : ''}${S.view === 'task:' + row.id ? ' on' : ''}" tabindex="0" data-view="task:${esc(row.id)}">` +
  `<span class="dot ${esc(row.state)}"></span><span class="label">${esc(row.name)}</span></div>`;

view('task:', {
  title: () => {
    const row = S.tasks.find((r) => 'task:' + r.id === S.view);
    return row ? row.name : '';
  },
});
view('running', { title: () => t('正在运行') });
view('recent', { title: () => t('运行记录') });

action('task-new', () => {});
