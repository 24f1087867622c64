'use strict';
// Task and run views: sidebar task entries (with drag to reorder), the task view (runs,
// transcript, editor), the "running" and "recent" views, the new-task dialog and the context
// menu of tasks and of the current run.

const taskOf = (id) => S.tasks.find((r) => r.id === id) || null;
const currentRun = () => (S.ov && S.ov.current) || null;
/** Whether the run now executing belongs to the task. */
const taskRunning = (id) => !!currentRun() && currentRun().task_id === id;

// ---------------------------------------------------------------------------------------------
// Sidebar entries

/** [class, text] of a task entry's tag; the first rule that applies wins. Empty text: none. */
function taskTag(row) {
  if (row.state === 'run') return ['blue', t('运行中')];
  if (row.state === 'queued') return ['blue', t('排队中')];
  if (row.state === 'off') return ['grey', t('已暂停')];
  if (S.ov && S.ov.paused) return ['grey', t('总开关关')];
  if (row.schedule_error) return ['red', t('定时有误')];
  if (row.state === 'bad') return ['red', t('失败')];
  if (row.next) return ['time', stampOf(row.next)];
  return ['', ''];
}

function taskTip(row) {
  if (row.state === 'off') return t('已暂停');
  return row.next ? t('下次运行') + ' ' + stampOf(row.next) : '';
}

hooks.navTask = (row) => {
  const v = 'task:' + row.id;
  const cls = (row.state === 'off' ? ' off' : '') + (S.view === v ? ' on' : '');
  const [tagCls, tag] = taskTag(row);
  const tip = [row.name, taskTip(row)].filter(Boolean).join(' · ');
  return (
    `<div class="nav-item task${cls}" tabindex="0" data-view="${esc(v)}" data-task="${esc(row.id)}"` +
    `${tip ? ` title="${esc(tip)}"` : ''}><span class="sign"><span class="dot ${esc(row.state)}"></span></span>` +
    `<span class="label">${esc(row.name)}</span>${tag ? `<span class="ttag ${tagCls}">${esc(tag)}</span>` : ''}</div>`
  );
};

/**
 * The attention line at the top of the sidebar: a task whose last run failed is seen without
 * scrolling the task list; a click opens its newest run.
 */
function drawAttention() {
  const el = $('attention');
  const bad = S.tasks.filter((r) => r.state === 'bad' && r.last_time);
  let html = '';
  if (bad.length) {
    const first = bad[0];
    html = `<button type="button" class="attn" data-view="task:${esc(first.id)}" title="${esc(ownText(first.last_summary, first.last_summary_key, first.last_summary_vars) || first.name)}">` +
      `<span class="attn-sign" aria-hidden="true">!</span><span class="attn-text">${esc(t('上次运行失败：{x}', { x: first.name }))}</span></button>`;
    if (bad.length > 1) html += `<div class="attn-more">${esc(t('还有 {n} 个任务上次运行失败', { n: bad.length - 1 }))}</div>`;
  }
  if (el.__html !== html) {
    el.innerHTML = html;
    el.__html = html;
  }
  el.hidden = !html;
}

// ---------------------------------------------------------------------------------------------
// Dragging task entries into a new order, with the mouse (the browser's drag and drop is not
// used: it would start on any text selection and shows a ghost image the sidebar cannot style).

const DRAG_PX = 5;
let press = null; // { el, id, y, started, target, after }

function onTaskPress(e) {
  if (e.button !== 0 || !(e.target instanceof Element)) return;
  const el = e.target.closest('#nav .nav-item.task');
  if (!el) return;
  press = { el, id: el.getAttribute('data-task'), y: e.clientY, started: false, target: null, after: false };
}

function clearDropMarks() {
  for (const x of document.querySelectorAll('#nav .drop-before, #nav .drop-after')) x.classList.remove('drop-before', 'drop-after');
}

function onTaskMove(e) {
  if (!press) return;
  if (!press.started) {
    if (Math.abs(e.clientY - press.y) < DRAG_PX) return;
    press.started = true;
    S.drag = true;
    // A refresh may have redrawn the sidebar since the press.
    press.el = document.querySelector(`#nav .nav-item.task[data-task="${CSS.escape(press.id)}"]`) || press.el;
    press.el.classList.add('dragging');
  }
  e.preventDefault();
  const hit = document.elementFromPoint(e.clientX, e.clientY);
  const over = hit ? hit.closest('#nav .nav-item.task') : null;
  clearDropMarks();
  press.target = over;
  if (!over || over === press.el) return;
  const box = over.getBoundingClientRect();
  press.after = e.clientY > box.top + box.height / 2;
  over.classList.add(press.after ? 'drop-after' : 'drop-before');
}

/** Swallows the click the browser sends right after a drag's release, and only that one. */
function swallowNextClick() {
  const eat = (ev) => {
    ev.stopPropagation();
    ev.preventDefault();
  };
  window.addEventListener('click', eat, { capture: true, once: true });
  setTimeout(() => window.removeEventListener('click', eat, { capture: true }), 0);
}

function onTaskRelease() {
  const p = press;
  press = null;
  if (!p || !p.started) return;
  swallowNextClick();
  p.el.classList.remove('dragging');
  clearDropMarks();
  S.drag = false;
  const target = p.target && p.target.getAttribute('data-task');
  if (!target || target === p.id) {
    render();
    return;
  }
  moveTask(p.id, target, p.after).catch((err) => toast(errText(err)));
}

/** Puts task `id` before (or after) task `target`, shows it at once and stores the order. */
async function moveTask(id, target, after) {
  // A refresh on its way holds the old order and would draw it over the new one.
  while (refreshing) await refreshing;
  const ids = S.tasks.map((r) => r.id).filter((x) => x !== id);
  const at = ids.indexOf(target);
  if (at < 0) return render();
  ids.splice(after ? at + 1 : at, 0, id);
  const byId = new Map(S.tasks.map((r) => [r.id, r]));
  S.tasks = ids.map((x) => byId.get(x));
  render();
  try {
    await call('set_task_order', { names: ids });
  } catch (err) {
    toast(errText(err));
  }
  await refresh();
}

document.addEventListener('mousedown', onTaskPress);
document.addEventListener('mousemove', onTaskMove);
document.addEventListener('mouseup', onTaskRelease);

// ---------------------------------------------------------------------------------------------
// Run rows and transcripts

/** One line of a run's summary: Markdown signs removed, trimmed, cut at the first line break. */
function summaryLine(text) {
  return String(text ?? '').replace(/[#*`>-]/g, '').trim().split(/\r?\n|\r/)[0];
}

/** A run's summary in the page's language when it is one of ferrule's own texts. */
const runSummary = (run) => ownText(run.summary, run.summary_key, run.summary_vars);

function runRow(run, withName) {
  const [cls, label] = STATUS(run.status);
  const on = S.runId === run.id ? ' on' : '';
  const sum = summaryLine(runSummary(run) || (run.status === 'running' ? t('正在处理…') : label));
  const name = withName ? `<span class="run-name">${esc(run.task)}</span>` : '';
  return (
    `<div class="row run-row${on}" tabindex="0" data-run="${esc(run.id)}" title="${esc([run.task, sum].filter(Boolean).join(' · '))}"><span class="dot ${cls}"></span>` +
    `<div class="row-main"><div class="run-title">${name}<span class="run-time">${withName ? ' · ' : ''}${esc(timeOf(run.start))}</span></div>` +
    `<div class="row-sub">${esc(sum)}</div></div>` +
    `<div class="run-side"><span class="tag ${cls}">${esc(label)}</span><span class="run-dur">${esc(dur(run))}</span>${runCostSide(run)}</div></div>`
  );
}

/** The open run: among the listed runs, else the overview's current run. */
function openRunRecord() {
  if (S.runId == null) return null;
  const cur = currentRun();
  return S.runs.find((r) => r.id === S.runId) || (cur && cur.id === S.runId ? cur : null);
}

/** Opens a run's transcript: loads all its steps, then follows it while it runs. */
async function openRun(id) {
  const n = Number(id);
  S.runId = n;
  S.steps = [];
  S.stepsOf = null;
  S.follow = true;
  render(true);
  const steps = await call('run_steps', { id: n, from: 0 });
  // A refresh may have loaded the steps meanwhile; keep whichever list arrived first.
  if (S.runId === n && S.steps.length === 0) S.steps = steps;
  if (S.runId === n) S.stepsOf = n;
  render(true);
}

const SIGNS = { say: '›', tool: '⚙', done: '✓', err: '✗' };
// A tool's sign says what it does: only the shell gets the shell's sign.
const TOOL_SIGNS = { Bash: '$', Read: '◇', Glob: '◇', Grep: '◇', LS: '◇', Edit: '✎', MultiEdit: '✎', Write: '✎', NotebookEdit: '✎', WebFetch: '↗', WebSearch: '↗' };

// Drawn steps, by step object: a live transcript is redrawn every refresh, and parsing its
// Markdown again each time would grow with its length.
const STEP_HTML = new WeakMap();

function stepHTML(st) {
  if (!st || typeof st !== 'object') return drawStep({});
  let d = STEP_HTML.get(st);
  if (d === undefined || d.epoch !== mdEpoch) {
    d = { html: drawStep(st), epoch: mdEpoch };
    STEP_HTML.set(st, d);
  }
  return d.html;
}

function drawStep(st) {
  const kind = String(st.kind ?? '');
  const known = Object.hasOwn(SIGNS, kind);
  let sign = known ? SIGNS[kind] : '·';
  let body;
  if (kind === 'tool') {
    const [name, ...args] = String(st.text ?? '').split('\t');
    if (Object.hasOwn(TOOL_SIGNS, name)) sign = TOOL_SIGNS[name];
    body = `<b>${esc(name)}</b> ${esc(args.join(' '))}`;
  } else if (kind === 'say' || kind === 'done') {
    body = md(ownText(st.text, st.key, st.vars));
  } else {
    body = esc(ownText(st.text, st.key, st.vars));
  }
  const k = known ? kind : 'other';
  return `<div class="step k-${k}"><span class="st">${esc(st.t)}</span><span class="sg">${sign}</span><div class="sx">${body}</div></div>`;
}

function transcript(run) {
  const live = run.status === 'running';
  // Only a live run keeps the pane at its end; a finished one is left to the user's scrolling.
  S.follow = live;
  const head = [esc(run.task), esc(t('{x} 开始', { x: timeOf(run.start) })), esc(dur(run)), ...runCostHead(run)].join(' · ');
  let h = `<div class="steps"><div class="steps-head">${head}</div>`;
  h += S.steps.map(stepHTML).join('');
  // A run that ended before the agent said anything (it could not start, it was stopped at
  // once) would leave the pane blank: its outcome is said here instead.
  if (!live && !S.steps.length && S.stepsOf === run.id) {
    const sum = summaryLine(runSummary(run));
    h += `<div class="steps-none">${sum ? `<p class="steps-none-sum">${esc(sum)}</p>` : ''}<p>${esc(t('这次运行没有留下输出。'))}</p></div>`;
  }
  if (live) h += '<div class="step live"><span class="st"></span><span class="sg">●</span><div class="sx"><span class="caret"></span></div></div>';
  return h + '</div>';
}

const pickRunText = () => `<div class="empty">${esc(t('在左边选一次运行查看过程。'))}</div>`;

/** The header button that stops the open run, when it is the one executing. */
function stopOpenRunButton() {
  const run = openRunRecord();
  const cur = currentRun();
  if (!run || !cur || cur.id !== run.id) return '';
  return `<button class="btn danger" data-act="task-stop-run">${esc(t('停止并暂停'))}</button>`;
}

// ---------------------------------------------------------------------------------------------
// Mode segment (dialog and editor)

function modeSegment(mode, id) {
  const m = mode === 'auto' ? 'auto' : 'confirm';
  const b = (v, label) => `<button type="button" class="${m === v ? 'on' : ''}" data-setmode="${v}">${esc(label)}</button>`;
  return (
    `<div class="seg mode-seg" id="${id}" data-mode="${m}">${b('auto', t('全自动'))}${b('confirm', t('敏感的需确认'))}</div>` +
    `<div class="hint">${esc(t('全自动：什么都直接做，不写待确认｜敏感的需确认：删数据、计费、安全权限、对外不可撤回的才等你确认'))}</div>`
  );
}

onClick('setmode', (mode, el) => {
  const seg = el.closest('.mode-seg');
  if (!seg) return;
  seg.setAttribute('data-mode', mode);
  for (const b of seg.querySelectorAll('button')) b.classList.toggle('on', b.getAttribute('data-setmode') === mode);
  if (document.querySelector('main.detail').contains(seg)) S.dirty = true;
});

/** A labelled row of a form (the label already translated). */
const field = (label, inner, id) =>
  `<div class="field"><label${id ? ` for="${id}"` : ''}>${esc(label)}</label><div class="fval">${inner}</div></div>`;

/** Checkboxes of the projects, ticked when `chosen` holds the project's id or its name. */
function projectChecks(chosen) {
  const has = new Set(chosen || []);
  const boxes = S.projects
    .map((p) => {
      const on = has.has(p.id) || has.has(p.name) ? ' checked' : '';
      return `<label class="pchk"><input type="checkbox" data-pid="${esc(p.id)}"${on}><span>${esc(p.name)}</span></label>`;
    })
    .join('');
  return `<div class="pchks">${boxes}</div><div class="hint">${esc(t('不选 = 全部'))}</div>`;
}

const tickedProjects = (root) => [...root.querySelectorAll('input[data-pid]:checked')].map((x) => x.getAttribute('data-pid'));

// ---------------------------------------------------------------------------------------------
// Task actions, shared by the header and the context menu

/**
 * Place of a task in the queue (1 = next) behind another task's run, or 0 when it does not
 * wait for one (a task queued while nothing runs starts at once).
 */
function queuePlace(id) {
  const cur = currentRun();
  if (!cur || cur.task_id === id) return 0;
  const q = (S.ov && S.ov.queued) || [];
  return q.indexOf(id) + 1;
}

/**
 * Starts a task now, or queues it behind the run that works: the toast says which, and where
 * it waits. From the task's header the view shows its transcript and opens the new run.
 */
async function runNow(id, fromHeader) {
  if (!(await heldRunAllowed())) return;
  if (fromHeader && S.tab !== 'runs') {
    if (!(await leaveOk())) return;
    S.tab = 'runs';
    renderDetail();
  }
  const started = await call('run_now', { id });
  await refresh();
  const place = queuePlace(id);
  if (place) toast(t(started ? '另一个任务正在运行，已排队：第 {n} 位' : '已经在排队：第 {n} 位', { n: place }));
  else toast(t(started ? (fromHeader ? '已开始，稍等几秒就能看到过程' : '已开始') : '已经在跑了'));
  if (!fromHeader || place) return;
  const v = S.view;
  await new Promise((r) => setTimeout(r, 1500));
  await refresh();
  if (S.view === v && S.runs.length && S.runs[0].id !== S.runId) await openRun(S.runs[0].id);
}

/** Takes a task out of the queue before it starts. */
async function dequeue(id) {
  const removed = await call('dequeue', { id });
  toast(t(removed ? '已从队列中取出「{x}」' : '「{x}」已经不在队列里了', { x: (taskOf(id) || { name: id }).name }));
  await refresh();
}

action('task-dequeue', (el) => dequeue(el.getAttribute('data-task')));

/**
 * Disables the task first (so the scheduler does not start it again), then stops the run `run`
 * (its id): the back end stops nothing when another run has started meanwhile.
 */
async function stopAndPause(key, run) {
  try {
    await call('set_enabled', { id: key, enabled: false });
  } catch (_) {
    // The run is stopped even when the task can no longer be switched off.
  }
  await call('stop', { run });
  toast(t('已停止并暂停，要继续点「恢复此任务」'));
  await refresh();
}

async function toggleTask(row, fromHeader) {
  await call('set_enabled', { id: row.id, enabled: !row.enabled });
  if (fromHeader) toast(t(row.enabled ? '已暂停此任务' : '已恢复'));
  else toast(t(row.enabled ? '已暂停' : '已恢复'));
  await refresh();
}

async function deleteTask(row) {
  if (!(await askYes(t('删除任务「{x}」？可在回收站恢复。', { x: row.name }), t('删除')))) return;
  await call('delete_item', { kind: 'task', id: row.id });
  toast(t('已删除，可在回收站恢复'));
  await go('confirm');
}

let wantTab = null;
/** Opens a task's view on its editor tab. */
function openEditor(id) {
  wantTab = 'edit';
  return go('task:' + id);
}

const viewTask = () => taskOf(taskIdOf(S.view) || '');

action('task-run', () => {
  const row = viewTask();
  return row && runNow(row.id, true);
});
action('task-stop', () => {
  const row = viewTask();
  const cur = currentRun();
  return row && cur && cur.task_id === row.id && stopAndPause(row.id, cur.id);
});
action('task-toggle', () => {
  const row = viewTask();
  return row && toggleTask(row, true);
});
action('task-stop-run', () => {
  const run = openRunRecord();
  return run && stopAndPause(run.task_id || run.task, run.id);
});
action('task-save', () => saveTask());
// Drops what was typed and draws the task as it is now.
action('task-reload', async () => {
  S.dirty = false;
  await refresh();
  renderDetail();
});
action('task-delete', () => {
  const row = viewTask();
  return row && deleteTask(row);
});

// ---------------------------------------------------------------------------------------------
// The task view: runs in the list pane; transcript and editor as two tabs of the detail pane

/** The runs the list shows: all, or those whose task or summary holds the filter text. */
const visibleRuns = () => S.runs.filter((r) => hit(S.filter, r.task, runSummary(r), STATUS(r.status)[1]));
const noRunFound = () => `<div class="empty">${esc(t('没有找到「{x}」', { x: S.filter }))}</div>`;

function taskList() {
  if (!S.runs.length) return `<div class="empty">${t('还没有运行过。<br>点右上角「立即执行」试一次。')}</div>`;
  const runs = visibleRuns();
  const rows = runs.length ? runs.map((r) => runRow(r, false)) : [noRunFound()];
  return [costTotals(viewTask() && viewTask().id), ...rows].filter(Boolean);
}

function taskActions() {
  const row = viewTask();
  if (!row) return '';
  const first = taskRunning(row.id)
    ? `<button class="btn danger" data-act="task-stop">${esc(t('停止并暂停'))}</button>`
    : `<button class="btn primary" data-act="task-run">${esc(t('立即执行'))}</button>`;
  return first + `<button class="btn" data-act="task-toggle">${esc(t(row.enabled ? '暂停此任务' : '恢复此任务'))}</button>`;
}

function tabs() {
  const b = (v, label) => `<button class="tab${S.tab === v ? ' on' : ''}" data-tab="${v}">${esc(label)}</button>`;
  return `<div class="tabs">${b('runs', t('运行过程'))}${b('edit', t('任务内容'))}</div>`;
}

function taskIdle(row) {
  let line = esc(row.schedule);
  if (row.next) line += ' · ' + esc(t('下次')) + ' ' + esc(stampOf(row.next));
  const sub = t(S.runs.length ? '在左边选一次运行查看过程。' : '还没有运行过。');
  return `<div class="empty"><div class="idle-line">${line}</div>${esc(sub)}</div>`;
}

function taskDetail() {
  const row = viewTask();
  if (!row) return '';
  if (S.tab === 'edit') return tabs() + editor(row);
  const run = openRunRecord();
  return tabs() + (run ? transcript(run) : taskIdle(row));
}

function editor(row) {
  const schedHint = row.schedule_error
    ? `<div class="hint bad">${esc(row.schedule_error)}</div>`
    : `<div class="hint">${esc(t('每 N 分钟 / 每 N 小时 / 每天 09:00 / 工作日 每天 18:30'))}</div>`;
  const done = t(S.ov && S.ov.accept_on ? '交到「待验收」' : '在原平台改成已完成，等人测试关闭');
  // The tip is a catalogue text with markup of its own; {done} is one too.
  const tip = t('<b>任务内容也是一段提示词。</b>写清楚去哪里找新任务、做完怎么发布、报告发给谁。AI 会自己分流：不明确的直接回复对方补充；能重现的 bug 和清楚的需求直接做完上线，{done}；复杂、可能影响现有结构的先放「待确认」，等你确认了再做。', { done });
  return (
    // The version the form was drawn from goes back with the save: a file changed since is refused.
    `<div class="form" id="tk-form" data-version="${esc(row.version ?? '')}">` +
    `<div class="form-note" id="tk-note" role="alert" hidden></div>` +
    field(t('名称'), `<input type="text" id="tk-name" value="${esc(row.name)}" autocomplete="off">`, 'tk-name') +
    field(t('ID'), `<code class="tid">${esc(row.id)}</code><div class="hint">${esc(t('固定不变，改名不影响定时、运行记录和待确认单'))}</div>`) +
    field(t('多久跑一次'), `<input type="text" id="tk-sched" class="w180" value="${esc(row.schedule)}" autocomplete="off">${schedHint}`, 'tk-sched') +
    field(t('超时'), `<input type="text" id="tk-timeout" class="w80" inputmode="numeric" value="${esc(row.timeout_min)}" autocomplete="off"> <span class="unit">${esc(t('分钟'))}</span>`, 'tk-timeout') +
    field(t('模式'), modeSegment(row.mode, 'tk-mode')) +
    field(t('相关项目'), projectChecks(row.projects)) +
    `<div class="tip">${tip}</div>` +
    `<textarea id="tk-body" class="code-area" spellcheck="false" aria-label="${esc(t('任务内容'))}">${esc(row.body)}</textarea>` +
    `<div class="form-foot"><button class="btn primary" data-act="task-save">${esc(t('保存'))}</button>` +
    `<button class="btn danger" data-act="task-delete">${esc(t('删除任务'))}</button></div></div>`
  );
}

/** The timeout field as minutes: 60 when it is empty, not a whole number, or 0. */
function timeoutOf(text) {
  const s = String(text ?? '').trim();
  if (!/^\d+$/.test(s)) return 60;
  const n = Number(s);
  return n > 0 && Number.isSafeInteger(n) ? n : 60;
}

async function saveTask() {
  const row = viewTask();
  const form = $('tk-form');
  if (!row || !form) return;
  const task = {
    id: row.id,
    name: $('tk-name').value.trim(),
    schedule: $('tk-sched').value.trim(),
    enabled: row.enabled,
    projects: tickedProjects(form),
    timeout_min: timeoutOf($('tk-timeout').value),
    mode: $('tk-mode').getAttribute('data-mode'),
    body: $('tk-body').value,
  };
  const version = form.getAttribute('data-version');
  if (version) task.version = version;
  try {
    await call('save_task', { task });
  } catch (e) {
    // What was typed stays in the form: the person decides what to keep.
    if (changedElsewhere(e)) showChangedElsewhere('tk-note', 'task-reload');
    throw e;
  }
  S.dirty = false;
  toast(t('已保存'));
  await refresh();
  renderDetail();
}

view('task:', {
  title: () => {
    const row = viewTask();
    return row ? row.name : '';
  },
  list: taskList,
  filter: true,
  detail: taskDetail,
  actions: taskActions,
  update: () => viewTask() && refreshCosts(viewTask().id),
  save: saveTask,
  canSave: () => S.tab === 'edit' && !!$('tk-form'),
  load: async () => {
    if (wantTab) S.tab = wantTab;
    wantTab = null;
  },
  opened: async () => {
    if (S.tab === 'runs' && S.runs.length && S.runId == null) await openRun(S.runs[0].id);
  },
  on: {
    run: (id) => openRun(id),
    async tab(v) {
      if (v !== S.tab && !(await leaveOk())) return;
      S.tab = v === 'edit' ? 'edit' : 'runs';
      S.dirty = false;
      renderDetail();
      if (S.tab === 'edit') {
        S.projects = await call('list_projects');
        if (S.tab === 'edit' && !S.dirty) renderDetail();
      } else if (S.runId == null && S.runs.length) {
        await openRun(S.runs[0].id);
      }
    },
  },
});

// ---------------------------------------------------------------------------------------------
// The running and recent views

function runningList() {
  const cur = currentRun();
  const ids = (S.ov && S.ov.queued) || [];
  if (!cur && !ids.length) return `<div class="empty">${esc(t('现在没有任务在跑。'))}</div>`;
  let h = cur ? runRow(cur, true) : '';
  if (ids.length) h += `<div class="list-head">${esc(t('排队中（按顺序）'))}</div>`;
  ids.forEach((id, i) => {
    const name = (taskOf(id) || { name: id }).name;
    h += `<div class="row queue-row" title="${esc(name)}"><span class="place">${i + 1}</span><div class="row-main"><div class="run-title">` +
      `<span class="run-name">${esc(name)}</span></div></div>` +
      `<button type="button" class="btn small" data-act="task-dequeue" data-task="${esc(id)}">${esc(t('移出队列'))}</button></div>`;
  });
  return h;
}

function recentList() {
  if (!S.runs.length) return `<div class="empty">${esc(t('还没有运行过。'))}</div>`;
  const runs = visibleRuns();
  const rows = runs.length ? runs.map((r) => runRow(r, true)) : [noRunFound()];
  return [costTotals(null), ...rows].filter(Boolean);
}

function runViewDetail() {
  const run = openRunRecord();
  return run ? transcript(run) : pickRunText();
}

view('running', { title: () => t('正在运行'), list: runningList, detail: runViewDetail, actions: stopOpenRunButton, on: { run: (id) => openRun(id) } });
view('recent', { title: () => t('运行记录'), filter: true, list: recentList, detail: runViewDetail, actions: stopOpenRunButton, update: () => refreshCosts(null), on: { run: (id) => openRun(id) } });

// ---------------------------------------------------------------------------------------------
// The new-task dialog. Template texts are translated as wholes, so a template reads naturally
// in every language (and its schedule stays one the schedule reader understands).

const TEMPLATES = {
  blank: () => ({ name: '', schedule: t('每天 09:00'), body: '' }),
  issue: () => ({
    name: t('处理 GitHub issue'),
    schedule: t('每 30 分钟'),
    body: t('检查 项目说明 里各开源仓库在 GitHub 上新的 issue（用 gh），先分析、能重现的先重现。\n- 修复发布后在 issue 下回复已修复的版本，请对方验收。\n- 处理报告用邮件发给负责人（写上发件邮箱和收件人）。\n- 验收通过后关闭 issue。'),
  }),
  tb: () => ({
    name: t('处理 Teambition 任务'),
    schedule: t('每 10 分钟'),
    body: t('处理 Teambition 项目「自动化任务」里未完成的任务（用 teambition 命令行）。\n- 任务标题以 [仓库名] 开头，按 项目说明 找到代码；判断不了就在任务下评论「需要人工」。\n- 直接修改、测试、发布上线，在任务下评论改了什么和版本号，并 @ 任务创建人验收。\n- 验收通过后把任务改成「已解决」。'),
  }),
};

function templateButtons() {
  const b = (key, title, sub) =>
    `<button type="button" class="tpl${key === 'blank' ? ' on' : ''}" data-tpl="${key}"><b>${esc(title)}</b><small>${esc(sub)}</small></button>`;
  return (
    `<div class="tpls">${b('blank', t('空白'), t('自己写'))}${b('issue', t('处理 GitHub issue'), t('自动修复发版'))}` +
    `${b('tb', t('处理 Teambition 任务'), t('自动修复发版'))}</div>`
  );
}

function newTaskSheet() {
  return (
    `<div class="sheet new-task" role="dialog" aria-modal="true" aria-labelledby="nt-title">` +
    `<h2 id="nt-title">${esc(t('新任务'))}</h2>${templateButtons()}<div class="form">` +
    field(t('名称'), `<input type="text" id="nt-name" autocomplete="off" placeholder="${esc(t('例如：处理青瓦 issue'))}">`, 'nt-name') +
    field(t('多久跑一次'), `<input type="text" id="nt-sched" class="w180" autocomplete="off" value="${esc(t('每天 09:00'))}">` +
      `<div class="hint">${esc(t('每 N 分钟 / 每 N 小时 / 每天 09:00'))}</div>`) +
    field(t('模式'), modeSegment('confirm', 'nt-mode')) +
    field(t('相关项目'), projectChecks([])) +
    `<textarea id="nt-body" class="code-area" spellcheck="false" placeholder="${esc(t('用大白话写：去哪找新任务、做完怎么发布、通知谁。'))}"></textarea>` +
    `</div><div class="sheet-foot"><span id="nt-err" class="err"></span>` +
    `<button class="btn" data-act="task-new-cancel">${esc(t('取消'))}</button>` +
    `<button class="btn primary" data-act="task-create">${esc(t('创建'))}</button></div></div>`
  );
}

action('task-new', async () => {
  if ($('sheet')) return;
  try {
    S.projects = await call('list_projects');
  } catch (err) {
    console.error('list_projects', err);
  }
  if ($('sheet')) return;
  const scrim = document.createElement('div');
  scrim.id = 'sheet';
  scrim.className = 'scrim';
  scrim.innerHTML = newTaskSheet();
  document.body.appendChild(scrim);
  $('nt-name').focus();
});

action('task-new-cancel', () => closeSheet());

onClick('tpl', (key, el) => {
  const tpl = Object.hasOwn(TEMPLATES, key) ? TEMPLATES[key] : null;
  const box = el.closest('.sheet');
  if (!tpl || !box) return;
  for (const b of box.querySelectorAll('[data-tpl]')) b.classList.toggle('on', b === el);
  const v = tpl();
  $('nt-name').value = v.name;
  $('nt-sched').value = v.schedule;
  $('nt-body').value = v.body;
});

action('task-create', async (el) => {
  const box = el.closest('.sheet');
  const task = {
    id: '',
    name: $('nt-name').value.trim(),
    schedule: $('nt-sched').value.trim(),
    enabled: true,
    projects: tickedProjects(box),
    timeout_min: 60,
    mode: $('nt-mode').getAttribute('data-mode'),
    body: $('nt-body').value,
  };
  let id;
  try {
    id = await call('save_task', { task });
  } catch (err) {
    $('nt-err').textContent = errText(err);
    return;
  }
  closeSheet();
  toast(t('已创建「{x}」', { x: task.name }));
  await openEditor(id);
});

// ---------------------------------------------------------------------------------------------
// Context menu: the page's own on task entries and on the current run's row; the system's in
// inputs, text areas, documents and transcripts (for copying); none anywhere else.

const MENU_MARGIN = 6;
let menuItems = [];

function closeMenu() {
  const m = $('ctxmenu');
  if (m) m.remove();
  menuItems = [];
}

function taskMenu(row) {
  // The run shown as running when the menu opened is the one its stop means.
  const cur = currentRun();
  return [
    cur && cur.task_id === row.id
      ? { label: t('停止并暂停'), fn: () => stopAndPause(row.id, cur.id) }
      : { label: t('立即执行'), fn: () => runNow(row.id, false) },
    { label: t(row.enabled ? '暂停此任务' : '恢复此任务'), fn: () => toggleTask(row, false) },
    { label: t('编辑任务内容'), fn: () => openEditor(row.id) },
    null,
    { label: t('删除任务…'), fn: () => deleteTask(row), danger: true },
  ];
}

/** Menu items for the element right-clicked, or null when it has no menu of the page. */
function menuFor(target) {
  const entry = target.closest('#nav .nav-item.task');
  if (entry) {
    const row = taskOf(entry.getAttribute('data-task'));
    return row ? taskMenu(row) : null;
  }
  const runEl = target.closest('.run-row[data-run]');
  const cur = currentRun();
  if (runEl && cur && Number(runEl.getAttribute('data-run')) === cur.id) {
    return [{ label: t('停止并暂停'), fn: () => stopAndPause(cur.task_id || cur.task, cur.id) }];
  }
  return null;
}

function showMenu(items, x, y) {
  closeMenu();
  menuItems = items;
  const m = document.createElement('div');
  m.id = 'ctxmenu';
  m.className = 'ctxmenu';
  m.setAttribute('role', 'menu');
  m.innerHTML = items
    .map((it, i) => it
      ? `<button type="button" role="menuitem" class="mi${it.danger ? ' danger' : ''}" data-act="task-menu" data-i="${i}">${esc(it.label)}</button>`
      : '<div class="msep"></div>')
    .join('');
  m.style.left = x + 'px';
  m.style.top = y + 'px';
  document.body.appendChild(m);
  const box = m.getBoundingClientRect();
  if (box.right > window.innerWidth - MENU_MARGIN) m.style.left = Math.max(0, window.innerWidth - MENU_MARGIN - box.width) + 'px';
  if (box.bottom > window.innerHeight - MENU_MARGIN) m.style.top = Math.max(0, window.innerHeight - MENU_MARGIN - box.height) + 'px';
  const first = m.querySelector('button');
  if (first) first.focus({ preventScroll: true });
}

action('task-menu', async (el) => {
  const it = menuItems[Number(el.getAttribute('data-i'))];
  closeMenu();
  if (it) await it.fn();
});

document.addEventListener('contextmenu', (e) => {
  const target = e.target instanceof Element ? e.target : e.target.parentElement;
  if (!target) return;
  if (target.closest('input, textarea, [contenteditable], .doc, .steps')) {
    closeMenu();
    return;
  }
  e.preventDefault();
  const items = menuFor(target);
  if (items) showMenu(items, e.clientX, e.clientY);
  else closeMenu();
});
// A press anywhere outside the menu closes it (a choice closes it itself).
document.addEventListener('mousedown', (e) => {
  if (!(e.target instanceof Element) || !e.target.closest('#ctxmenu')) closeMenu();
}, true);
window.addEventListener('blur', closeMenu);
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') closeMenu();
});
