'use strict';
// The task and run views in a real browser against ferrule in web mode: sidebar tags, drag
// reordering, the new-task dialog and its templates, the editor's timeout rule, run rows,
// transcripts, the context menu, and live runs of the real agent CLI answering through the
// scripted model server (run now, stop and pause from the header and from the menu).
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startAgent, startBrowser, openPage, until, sleep, refreshes, shot, front, write, stopAll } = require('./lib/harness');

const pad = (n) => String(n).padStart(2, '0');
/** A local time in RFC 3339 form with its offset, as the run history stores it. */
function rfc3339(d) {
  const off = -d.getTimezoneOffset();
  const sign = off >= 0 ? '+' : '-';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}` +
    `${sign}${pad(Math.floor(Math.abs(off) / 60))}:${pad(Math.abs(off) % 60)}`;
}
// A daily time three hours from now: never inside the ten minutes after an occurrence, so the
// scheduler leaves the task alone while automatic runs are on.
const LATER = (() => {
  const d = new Date(Date.now() + 3 * 3600 * 1000);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
})();
// How the page shows that next run: tomorrow's is named so.
const LATER_SHOWN = (new Date(Date.now() + 3 * 3600 * 1000).getDate() === new Date().getDate() ? '' : '明天 ') + LATER;

// The scripted agent: a few slow steps, then a long wait that only a stop ends.
const TURNS = [
  [{ text: '第一步：看看仓库。' }, { tool: 'Bash', input: { command: 'sleep 2', description: 'wait a little' } }],
  [{ text: '第二步：**修改**代码。' }, { tool: 'Bash', input: { command: 'sleep 2', description: 'wait a little' } }],
  // The agent refuses a long sleep; following a file that never grows waits as long.
  [{ text: '第三步：等发布。' }, { tool: 'Bash', input: { command: 'tail -f keep.txt', description: 'wait long', timeout: 600000 } }],
];

// Finished runs in the history, each with a summary that the run rows clean up.
const SUMMARIES = [
  { summary: '## 修好了 **#12**：`parse`\n- 发布 v1.2.3', want: '修好了 12：parse' },
  { summary: '> 引用 - 带横线 *强调*', want: '引用  带横线 强调' },
  { summary: '\n\n  ### 第一行\r\n第二行', want: '第一行' },
  { summary: '', status: 'failed', want: '失败' },
];

// Transcript steps of a finished run, stored in its log file.
const LOG_STEPS = [
  { t: '09:00:01', kind: 'say', text: '找到 **2** 个 issue：\n\n- 甲\n- 乙' },
  { t: '09:00:02', kind: 'tool', text: 'Bash\tgh issue list\t--state open' },
  { t: '09:00:03', kind: 'hook', text: '<img src=x onerror="window.__ran=1"> 其他' },
  { t: '09:00:04', kind: 'err', text: '<b>不是粗体</b>' },
  { t: '09:00:05', kind: 'done', text: '已发布 `v1.2.3`' },
  // Kinds named like members every object inherits: unknown kinds all the same.
  { t: '09:00:06', kind: '__proto__', text: '原型' },
  { t: '09:00:07', kind: 'constructor', text: '构造' },
];

describe('task and run views', () => {
  let f;
  let agent;
  let browser;
  let page;
  const ids = {};

  before(async () => {
    f = await startFerrule({
      async prepare(ws, { dir, home }) {
        ids.time = ws.task('甲 有时间', { schedule: '每天 ' + LATER });
        ids.off = ws.task('乙 关掉的', { schedule: '每天 ' + LATER, enabled: false });
        ids.bad = ws.task('丙 坏定时', { schedule: '每周三' });
        ids.failed = ws.task('丁 失败过', { schedule: '每天 ' + LATER });
        ids.live = ws.task('戊 长任务', { schedule: '每天 ' + LATER, body: '慢慢做。\n' });
        write(path.join(ws.root, '项目', '青瓦.md'), front({ ID: 'p-00c0ffee' }, '青瓦的代码在这里。\n'));
        writeHistory(ws.root);
        write(path.join(ws.root, 'keep.txt'), 'waiting\n');
        agent = await startAgent(dir, home, TURNS);
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f, agent));

  /** History lines: SUMMARIES for the task 丁 (the last one failed) and one run with a log. */
  function writeHistory(root) {
    const logs = path.join(root, '.workhand', 'logs');
    const log = path.join(logs, 'steps.jsonl');
    write(log, LOG_STEPS.map((s) => 'agent output line\n#workhand ' + JSON.stringify(s) + '\n').join(''));
    const start = Date.now() - 3600 * 1000;
    const lines = [{ id: 1000, task_id: ids.time, task: '甲 有时间', status: 'ok', summary: '日志里的运行', log }];
    SUMMARIES.forEach((s, i) => lines.push({ id: 1001 + i, task_id: ids.failed, task: '丁 失败过', status: s.status || 'ok', summary: s.summary, log: path.join(logs, 'none.jsonl') }));
    const text = lines.map((r, i) => JSON.stringify({
      id: r.id, task_id: r.task_id, task: r.task, start: rfc3339(new Date(start + i * 60000)),
      end: rfc3339(new Date(start + i * 60000 + 65000)), status: r.status, summary: r.summary, log: r.log,
    }) + '\n').join('');
    write(path.join(root, '.workhand', 'runs.jsonl'), text);
  }

  const toastText = () => page.locator('#toast.show').textContent().catch(() => '');
  const waitToast = (text) => until(async () => (await toastText()) === text, 'toast ' + text);
  const navOrder = () => page.evaluate(() => [...document.querySelectorAll('#nav .nav-item.task')].map((e) => e.getAttribute('data-task')));
  const callsSince = (from, cmd) => page.calls.slice(from).filter((c) => c.cmd === cmd);

  /** Opens a task's view and waits for its first refresh (its runs loaded). */
  async function openTask(id) {
    const seq = await page.evaluate(() => refreshSeq);
    await page.locator(`#nav [data-task="${id}"]`).click();
    await until(() => page.evaluate(([v, n]) => S.view === v && refreshSeq > n && !refreshing, ['task:' + id, seq]), 'task view ' + id);
  }

  // ---- Sidebar tags: the first rule that applies wins.
  const tagCases = [
    { task: 'time', paused: false, tag: () => LATER_SHOWN, tip: (row) => row.name + ' · 下次运行 ' + LATER_SHOWN },
    { task: 'off', paused: false, tag: () => '已暂停', tip: (row) => row.name + ' · 已暂停' },
    { task: 'bad', paused: false, tag: () => '定时有误', cls: 'red' },
    { task: 'failed', paused: false, tag: () => '失败', cls: 'red' },
    { task: 'time', paused: true, tag: () => '总开关关', cls: 'grey', tip: (row) => row.name },
    { task: 'off', paused: true, tag: () => '已暂停', cls: 'grey' },
    { task: 'bad', paused: true, tag: () => '总开关关' },
    { task: 'failed', paused: true, tag: () => '总开关关' },
  ];
  it('sidebar tags follow their order of rules, with and without automatic runs', async () => {
    for (const paused of [false, true]) {
      await f.api('set_paused', { paused });
      await refreshes(page, 1);
      for (const c of tagCases.filter((x) => x.paused === paused)) {
        const entry = page.locator(`#nav [data-task="${ids[c.task]}"]`);
        const row = await page.evaluate((id) => S.tasks.find((r) => r.id === id), ids[c.task]);
        const what = `${c.task} paused=${paused}`;
        assert.strictEqual(await entry.locator('.ttag').textContent(), c.tag(row), what);
        if (c.cls) assert.match(await entry.locator('.ttag').getAttribute('class'), new RegExp('\\b' + c.cls + '\\b'), what);
        if (c.tip) assert.strictEqual(await entry.getAttribute('title'), c.tip(row), what);
      }
    }
    assert.match(await page.locator(`#nav [data-task="${ids.off}"]`).getAttribute('class'), /\boff\b/);
    assert.match(await page.locator(`#nav [data-task="${ids.bad}"] .dot`).getAttribute('class'), /\bnew\b/);
  });

  // ---- Run rows: the summary without Markdown signs, up to its first line break.
  it('run rows list summaries without Markdown signs, cut at the first line break', async () => {
    await openTask(ids.failed);
    const subs = await page.locator('#listBody .run-row .row-sub').allTextContents();
    // Newest first: the history lists them oldest first.
    assert.deepStrictEqual(subs, SUMMARIES.map((s) => s.want).reverse());
    const tags = await page.locator('#listBody .run-row .tag').allTextContents();
    assert.deepStrictEqual(tags, ['失败', '已完成', '已完成', '已完成']);
    // These runs left no output: the transcript says so (and gives the summary) instead of
    // staying blank.
    for (const [i, s] of [[3, SUMMARIES[3]], [0, SUMMARIES[0]]]) {
      await page.locator(`[data-run="${1001 + i}"]`).click();
      const none = page.locator('.steps .steps-none');
      await until(async () => (await none.count()) === 1 && (await page.evaluate(() => S.stepsOf)) === 1001 + i, 'run ' + (1001 + i));
      assert.ok((await none.textContent()).endsWith('这次运行没有留下输出。'));
      const sum = await none.locator('.steps-none-sum').allTextContents();
      assert.deepStrictEqual(sum, s.summary ? [s.want] : [], 'run ' + (1001 + i));
    }
  });

  it('a task view opens its newest run; the transcript shows signs, Markdown and escaped text', async () => {
    await openTask(ids.time);
    await until(() => page.locator('.steps .step').count().then((n) => n === LOG_STEPS.length), 'steps from the log');
    assert.ok(await page.locator('.run-row.on').count(), 'the open run is highlighted');
    const signs = await page.locator('.steps .step .sg').allTextContents();
    assert.deepStrictEqual(signs, ['›', '$', '·', '✗', '✓', '·', '·']);
    const kinds = await page.locator('.steps .step').evaluateAll((els) => els.map((e) => e.className));
    assert.deepStrictEqual(kinds.slice(5), ['step k-other', 'step k-other']);
    const step = (i) => page.locator('.steps .step').nth(i).locator('.sx');
    assert.strictEqual(await step(0).locator('strong').textContent(), '2');
    assert.strictEqual(await step(0).locator('li').count(), 2);
    assert.strictEqual(await step(1).locator('b').textContent(), 'Bash');
    assert.strictEqual(await step(1).textContent(), 'Bash gh issue list --state open');
    assert.strictEqual(await step(2).textContent(), LOG_STEPS[2].text);
    assert.strictEqual(await step(2).locator('img').count(), 0);
    assert.strictEqual(await step(3).locator('b').count(), 0);
    assert.strictEqual(await step(4).locator('code').textContent(), 'v1.2.3');
    assert.deepStrictEqual([await step(5).textContent(), await step(6).textContent()], ['原型', '构造']);
    assert.strictEqual(await page.locator('.steps .step.live').count(), 0, 'no caret on a finished run');
    assert.strictEqual(await page.evaluate(() => window.__ran), undefined);
  });

  // ---- The new-task dialog.
  const templates = [
    { tpl: 'blank', name: '空白的任务', body: '自己写的内容。', project: true, want: { schedule: '每天 09:00', mode: 'confirm' } },
    { tpl: 'issue', want: { name: '处理 GitHub issue', schedule: '每 30 分钟', bodyStart: '检查 项目说明 里各开源仓库', lines: 4 } },
    { tpl: 'tb', want: { name: '处理 Teambition 任务', schedule: '每 10 分钟', bodyStart: '处理 Teambition 项目「自动化任务」', lines: 4 } },
    { tpl: 'tb', lang: 'en', name: 'TB in English', want: { name: 'Handle Teambition tasks', schedule: 'every 10 min', bodyStart: 'Handle the open tasks in the Teambition project', lines: 4 } },
    { tpl: 'issue', lang: 'ja', name: 'issue 日本語', mode: 'auto', want: { name: 'GitHub の issue を処理', schedule: '30 分ごと', bodyStart: 'プロジェクト説明にある', lines: 4, mode: 'auto' } },
  ];
  for (const c of templates) {
    it(`creates a task from the ${c.tpl} template${c.lang ? ' in ' + c.lang : ''}`, async () => {
      if (c.lang) await page.evaluate((l) => setLang(l), c.lang);
      try {
        await page.locator('#nav [data-act="task-new"]').click();
        await page.locator('#sheet .sheet[role=dialog]').waitFor();
        assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'nt-name');
        assert.match(await page.locator('[data-tpl=blank]').getAttribute('class'), /\bon\b/);
        assert.strictEqual(await page.locator('#nt-mode').getAttribute('data-mode'), 'confirm');
        await page.locator(`[data-tpl=${c.tpl}]`).click();
        assert.match(await page.locator(`[data-tpl=${c.tpl}]`).getAttribute('class'), /\bon\b/);
        if (c.want.name) assert.strictEqual(await page.locator('#nt-name').inputValue(), c.want.name);
        assert.strictEqual(await page.locator('#nt-sched').inputValue(), c.want.schedule);
        const body = await page.locator('#nt-body').inputValue();
        if (c.want.bodyStart) {
          assert.ok(body.startsWith(c.want.bodyStart), body);
          assert.strictEqual(body.split('\n').length, c.want.lines);
        }
        if (c.name) await page.locator('#nt-name').fill(c.name);
        if (c.body) await page.locator('#nt-body').fill(c.body);
        if (c.project) await page.locator('#sheet input[data-pid="p-00c0ffee"]').check();
        if (c.mode) await page.locator(`#nt-mode [data-setmode=${c.mode}]`).click();
        const from = page.calls.length;
        const prev = await page.evaluate(() => S.view);
        await page.locator('[data-act="task-create"]').click();
        await until(() => page.evaluate((p) => !document.getElementById('sheet') && S.view !== p && S.view.startsWith('task:') && S.tab === 'edit' && !refreshing, prev), 'the new task view');
        const [sent] = callsSince(from, 'save_task');
        const name = c.name || c.want.name;
        assert.deepStrictEqual(sent.args.task, {
          id: '', name, schedule: c.want.schedule, enabled: true, projects: c.project ? ['p-00c0ffee'] : [],
          timeout_min: 60, mode: c.want.mode || 'confirm', body: c.body || body,
        });
        const id = await page.evaluate(() => S.view.slice(5));
        assert.match(id, /^t-[0-9a-f]{8}$/);
        assert.strictEqual(await page.evaluate(() => S.tab), 'edit');
        assert.strictEqual(await page.locator('#tk-name').inputValue(), name);
        assert.strictEqual(await toastText(), c.lang === 'en' ? `Created “${name}”` : c.lang === 'ja' ? `「${name}」を作成しました` : `已创建「${name}」`);
        const file = fs.readFileSync(path.join(f.ws.root, '任务', name + '.md'), 'utf8');
        assert.ok(file.includes(`ID: ${id}\n`) && file.includes(`定时: ${c.want.schedule}\n`), file);
      } finally {
        if (c.lang) await page.evaluate(() => setLang('zh'));
      }
    });
  }

  it('a refused new task keeps the dialog open with the message; Escape closes it', async () => {
    await page.locator('#nav [data-act="task-new"]').click();
    await page.locator('#nt-name').fill('  ');
    await page.locator('[data-act="task-create"]').click();
    await until(() => page.locator('#nt-err').textContent(), 'the error line');
    assert.match(await page.locator('#nt-err').textContent(), /名称不能为空/);
    await page.locator('#nt-name').fill('a/b');
    await page.locator('#nt-sched').fill('每周三');
    await page.locator('[data-act="task-create"]').click();
    await until(() => page.locator('#nt-err').textContent().then((x) => x.includes('看不懂定时') || x.includes('名称')), 'the second error');
    assert.ok(await page.locator('#sheet').count());
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.locator('#sheet').count(), 0);
  });

  // ---- The editor: the timeout field saves 60 unless it holds a positive whole number.
  const timeouts = [
    { field: 'abc', want: 60 },
    { field: '0', want: 60 },
    { field: '', want: 60 },
    { field: '1.5', want: 60 },
    { field: ' 45 ', want: 45 },
    { field: '90', want: 90 },
  ];
  it('saving keeps a positive timeout and turns text, 0 or nothing into 60', async () => {
    await openTask(ids.time);
    await page.locator('[data-tab=edit]').click();
    await page.locator('#tk-timeout').waitFor();
    assert.strictEqual(await page.locator('.pchk input[data-pid="p-00c0ffee"]').isChecked(), false);
    for (const c of timeouts) {
      await page.locator('#tk-timeout').fill(c.field);
      const from = page.calls.length;
      await page.locator('[data-act="task-save"]').click();
      await waitToast('已保存');
      const [sent] = callsSince(from, 'save_task');
      assert.strictEqual(sent.args.task.timeout_min, c.want, JSON.stringify(c));
      assert.strictEqual(sent.args.task.id, ids.time);
      const file = fs.readFileSync(path.join(f.ws.root, '任务', '甲 有时间.md'), 'utf8');
      assert.ok(file.includes(`超时: ${c.want} 分钟\n`), file);
      await until(() => page.locator('#tk-timeout').inputValue().then((v) => v === String(c.want)), 'the field redrawn ' + JSON.stringify(c))
        .catch(async (e) => assert.fail(`${e.message}: field holds ${JSON.stringify(await page.locator('#tk-timeout').inputValue())}`));
      await page.evaluate(() => toast(''));
    }
  });

  it('the editor ticks the task\'s projects, saves the mode and shows the schedule error', async () => {
    // The previous save's refresh redraws the editor; edits start after it.
    await refreshes(page, 1);
    await page.locator('.pchk input[data-pid="p-00c0ffee"]').check();
    await page.locator('#tk-mode [data-setmode=auto]').click();
    await page.locator('#tk-body').fill('新的内容\n第二行');
    await refreshes(page, 1);
    assert.strictEqual(await page.locator('#tk-body').inputValue(), '新的内容\n第二行', 'the refresh left the edit alone');
    await page.locator('[data-act="task-save"]').click();
    await waitToast('已保存');
    await until(() => page.evaluate((id) => S.tasks.find((r) => r.id === id).mode === 'auto', ids.time), 'saved');
    const file = fs.readFileSync(path.join(f.ws.root, '任务', '甲 有时间.md'), 'utf8');
    assert.ok(file.includes('相关项目: [p-00c0ffee]\n') && file.includes('模式: 全自动\n') && file.endsWith('新的内容\n第二行\n'), file);
    assert.ok(await page.locator('.pchk input[data-pid="p-00c0ffee"]').isChecked());
    await openTask(ids.bad);
    await page.locator('[data-tab=edit]').click();
    assert.match(await page.locator('#tk-sched + .hint.bad').textContent(), /看不懂定时「每周三」/);
    assert.match(await page.locator('.tip').textContent(), /在原平台改成已完成，等人测试关闭/);
  });

  // ---- Dragging task entries into order.
  async function drag(id, toId, { dy = 0, half = 'top', steps = 8 } = {}) {
    const from = await page.locator(`#nav [data-task="${id}"]`).boundingBox();
    const x = from.x + from.width / 2;
    const y = from.y + from.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    if (toId) {
      const to = await page.locator(`#nav [data-task="${toId}"]`).boundingBox();
      const ty = to.y + (half === 'top' ? to.height * 0.25 : to.height * 0.75);
      await page.mouse.move(x, ty, { steps });
      const marks = await page.evaluate(() => ({
        drag: S.drag,
        dragging: document.querySelectorAll('#nav .dragging').length,
        before: [...document.querySelectorAll('#nav .drop-before')].map((e) => e.getAttribute('data-task')),
        after: [...document.querySelectorAll('#nav .drop-after')].map((e) => e.getAttribute('data-task')),
      }));
      await page.mouse.up();
      return marks;
    }
    await page.mouse.move(x, y + dy, { steps });
    await page.mouse.up();
    return null;
  }

  it('dragging the last task above the first sends the whole list with it first', async () => {
    await page.locator('#nav [data-view=recent]').click();
    await refreshes(page, 1);
    const order = await navOrder();
    const last = order[order.length - 1];
    const from = page.calls.length;
    const marks = await drag(last, order[0], { half: 'top' });
    assert.deepStrictEqual(marks, { drag: true, dragging: 1, before: [order[0]], after: [] });
    const want = [last, ...order.slice(0, -1)];
    await until(async () => String(await navOrder()) === String(want), 'reordered before the command answers', 1000);
    await until(() => callsSince(from, 'set_task_order').length, 'set_task_order');
    assert.deepStrictEqual(callsSince(from, 'set_task_order')[0].args, { names: want });
    await refreshes(page, 1);
    assert.deepStrictEqual(await navOrder(), want, 'kept after the refresh');
    assert.deepStrictEqual(JSON.parse(fs.readFileSync(path.join(f.ws.root, '.workhand', 'order.json'), 'utf8')), want);
    assert.strictEqual(await page.evaluate(() => S.view), 'recent', 'the click after the drag was swallowed');
    assert.strictEqual(await page.locator('#nav .dragging, #nav .drop-before, #nav .drop-after').count(), 0);
  });

  it('dropping in the lower half of an entry puts the task after it', async () => {
    const order = await navOrder();
    const from = page.calls.length;
    const marks = await drag(order[0], order[1], { half: 'bottom' });
    assert.deepStrictEqual(marks.after, [order[1]]);
    const want = [order[1], order[0], ...order.slice(2)];
    await until(() => callsSince(from, 'set_task_order').length, 'set_task_order');
    assert.deepStrictEqual(callsSince(from, 'set_task_order')[0].args, { names: want });
    await until(async () => String(await navOrder()) === String(want), 'reordered', 1000);
  });

  const noMoves = [
    { what: 'dropping a task on itself changes nothing and opens nothing', dy: 12, view: 'recent' },
    { what: 'a 4 px drag is a click: it opens the task and reorders nothing', dy: 4, opens: true },
  ];
  for (const c of noMoves) {
    it(c.what, async () => {
      await page.locator('#nav [data-view=recent]').click();
      const order = await navOrder();
      // The entry is 30 px high: 12 px down from its middle is still on it.
      const id = order[1];
      const from = page.calls.length;
      await drag(id, null, { dy: c.dy });
      await sleep(300);
      assert.deepStrictEqual(callsSince(from, 'set_task_order'), []);
      assert.deepStrictEqual(await navOrder(), order);
      assert.strictEqual(await page.evaluate(() => S.view), c.opens ? 'task:' + id : 'recent');
      assert.strictEqual(await page.evaluate(() => S.drag), false);
    });
  }

  it('the next click after a drag is not lost', async () => {
    await page.locator('#nav [data-view=recent]').click();
    const order = await navOrder();
    await drag(order[0], null, { dy: 12 });
    await page.locator(`#nav [data-task="${order[2]}"]`).click();
    await until(() => page.evaluate((v) => S.view === v, 'task:' + order[2]), 'the clicked task opened');
  });

  // ---- Context menu.
  it('the context menu of a task entry lists its actions, stays inside the window and closes', async () => {
    const entry = page.locator(`#nav [data-task="${ids.off}"]`);
    await entry.click({ button: 'right' });
    const items = await page.locator('#ctxmenu .mi').allTextContents();
    assert.deepStrictEqual(items, ['立即执行', '恢复此任务', '编辑任务内容', '删除任务…']);
    assert.strictEqual(await page.locator('#ctxmenu .msep').count(), 1);
    assert.match(await page.locator('#ctxmenu .mi').last().getAttribute('class'), /danger/);
    // Outside clicks, Escape and the window losing focus close it.
    for (const close of [() => page.mouse.click(700, 400), () => page.keyboard.press('Escape'), () => page.evaluate(() => window.dispatchEvent(new Event('blur')))]) {
      await entry.click({ button: 'right' });
      assert.strictEqual(await page.locator('#ctxmenu').count(), 1);
      await close();
      assert.strictEqual(await page.locator('#ctxmenu').count(), 0);
    }
    // Opened in the bottom right corner, it moves back inside, 6 px from the edges.
    const size = page.viewportSize();
    await page.evaluate(({ w, h }) => showMenu([{ label: '立即执行', fn() {} }, null, { label: '删除任务…', fn() {} }], w - 3, h - 3), { w: size.width, h: size.height });
    const box = await page.locator('#ctxmenu').boundingBox();
    assert.ok(Math.abs(box.x + box.width - (size.width - 6)) < 1 && Math.abs(box.y + box.height - (size.height - 6)) < 1, JSON.stringify(box));
    await page.keyboard.press('Escape');
  });

  it('right clicks elsewhere open no page menu; inputs keep the system menu', async () => {
    // Waits for the element first: the run list and the editor are drawn after their data came.
    const prevented = async (sel) => {
      await page.locator(sel).first().waitFor();
      return page.evaluate((s) => {
        const ev = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 10 });
        document.querySelector(s).dispatchEvent(ev);
        return ev.defaultPrevented;
      }, sel);
    };
    await openTask(ids.time);
    assert.strictEqual(await prevented('#listTitle'), true);
    assert.strictEqual(await page.locator('#ctxmenu').count(), 0);
    assert.strictEqual(await prevented('#listBody .run-row'), true, 'a run that is not running');
    assert.strictEqual(await page.locator('#ctxmenu').count(), 0);
    await page.locator('[data-tab=edit]').click();
    assert.strictEqual(await prevented('#tk-body'), false);
    assert.strictEqual(await prevented('#tk-name'), false);
  });

  it('pause and resume from the context menu, and its editor item', async () => {
    const entry = page.locator(`#nav [data-task="${ids.failed}"]`);
    for (const [item, toastWant, enabled] of [['暂停此任务', '已暂停', false], ['恢复此任务', '已恢复', true]]) {
      await entry.click({ button: 'right' });
      const from = page.calls.length;
      await page.locator('#ctxmenu .mi', { hasText: item }).click();
      await waitToast(toastWant);
      assert.deepStrictEqual(callsSince(from, 'set_enabled')[0].args, { id: ids.failed, enabled });
      await until(() => page.evaluate(([id, on]) => S.tasks.find((r) => r.id === id).enabled === on, [ids.failed, enabled]), 'switched');
    }
    await entry.click({ button: 'right' });
    await page.locator('#ctxmenu .mi', { hasText: '编辑任务内容' }).click();
    await until(() => page.evaluate((v) => S.view === v && S.tab === 'edit', 'task:' + ids.failed), 'the editor');
    await page.locator('#tk-name').waitFor();
  });

  it('header pause and resume switch the task with their toasts', async () => {
    await openTask(ids.failed);
    for (const [label, toastWant, enabled] of [['暂停此任务', '已暂停此任务', false], ['恢复此任务', '已恢复', true]]) {
      await page.locator('#detailActions [data-act="task-toggle"]', { hasText: label }).click();
      await waitToast(toastWant);
      await until(() => page.evaluate(([id, on]) => S.tasks.find((r) => r.id === id).enabled === on, [ids.failed, enabled]), 'switched');
    }
  });

  // ---- Live runs of the agent.
  const liveRunning = () => page.evaluate((id) => !!(S.ov && S.ov.current && S.ov.current.task_id === id), ids.live);
  async function waitRunning() {
    await until(liveRunning, 'the live run to start', 30000);
    const run = await page.evaluate(() => S.ov.current);
    return run;
  }
  async function waitEnded(runId) {
    await until(() => page.evaluate((rid) => !(S.ov && S.ov.current && S.ov.current.id === rid), runId), 'the run to end', 20000);
    const runs = await f.api('list_runs', { task: ids.live, limit: 10 });
    return runs.find((r) => r.id === runId);
  }

  it('a live run: the transcript grows, the running view shows it, the header stops it', async () => {
    await openTask(ids.live);
    assert.match(await page.locator('#listBody .empty').innerHTML(), /还没有运行过。<br>/);
    await page.locator('#detailActions [data-act="task-run"]').click();
    await waitToast('已开始，稍等几秒就能看到过程');
    const run = await waitRunning();
    // 1.5 s after the click the view opens the new run.
    await until(() => page.evaluate((rid) => S.runId === rid, run.id), 'the new run opened', 10000);
    assert.strictEqual(await page.locator('#detailActions .btn').first().textContent(), '停止并暂停');
    await until(() => page.locator('.steps .step.live .caret').count(), 'the live caret');
    const first = await until(() => page.evaluate(() => S.steps.length >= 2 && S.steps.length), 'first steps', 30000);
    await until(() => page.evaluate((n) => S.steps.length > n, first), 'more steps', 30000);
    await until(() => page.locator('.steps .step.k-tool b', { hasText: 'Bash' }).count(), 'a tool step');
    assert.strictEqual(await page.evaluate(() => S.follow), true);
    assert.match(await page.locator('#listBody .run-row.on .row-sub').textContent(), /正在处理…/);
    // The running view lists it with its name; opening it shows the same transcript.
    await page.locator('#nav [data-view=running]').click();
    await until(() => page.locator('#listBody .run-row').count(), 'the running row');
    assert.strictEqual(await page.locator('#listBody .run-row .run-name').textContent(), '戊 长任务');
    assert.strictEqual(await page.locator('.nav-item[data-view=running] .count').textContent(), '1');
    await page.locator('#listBody .run-row').click();
    await until(() => page.locator('.steps .step.k-say').count().then((n) => n >= 2), 'the transcript in the running view');
    const from = page.calls.length;
    await page.locator('#detailActions [data-act="task-stop-run"]').click();
    await waitToast('已停止并暂停，要继续点「恢复此任务」');
    const cmds = page.calls.slice(from).filter((c) => c.cmd === 'set_enabled' || c.cmd === 'stop');
    assert.deepStrictEqual(cmds.map((c) => c.cmd), ['set_enabled', 'stop']);
    assert.deepStrictEqual(cmds[0].args, { id: ids.live, enabled: false });
    assert.deepStrictEqual(cmds[1].args, { run: run.id }, 'the stop names the run it means');
    const ended = await waitEnded(run.id);
    assert.strictEqual(ended.status, 'stopped');
    await until(() => page.locator('.steps .step.live').count().then((n) => n === 0), 'the caret gone');
    assert.match(await page.locator('#listBody .empty').textContent(), /现在没有任务在跑。/);
    await page.locator('#nav [data-view=recent]').click();
    await until(() => page.locator(`#listBody .run-row[data-run="${run.id}"] .tag`).textContent().then((x) => x === '已停止'), 'the history row');
    assert.strictEqual(await page.locator(`#listBody .run-row[data-run="${run.id}"] .run-name`).textContent(), '戊 长任务');
    assert.strictEqual(await page.evaluate((id) => S.tasks.find((r) => r.id === id).enabled, ids.live), false);
  });

  it('run now from the context menu, stop and pause from the task header, resume', async () => {
    await openTask(ids.live);
    assert.strictEqual(await page.locator('#detailActions [data-act="task-toggle"]').textContent(), '恢复此任务');
    await page.locator(`#nav [data-task="${ids.live}"]`).click({ button: 'right' });
    await page.locator('#ctxmenu .mi', { hasText: '立即执行' }).click();
    await waitToast('已开始');
    const run = await waitRunning();
    await until(() => page.locator(`#nav [data-task="${ids.live}"] .ttag`).textContent().then((x) => x === '运行中'), 'the running tag');
    // A second start while it runs is refused.
    await page.locator(`#nav [data-task="${ids.live}"]`).click({ button: 'right' });
    assert.deepStrictEqual(await page.locator('#ctxmenu .mi').first().textContent(), '停止并暂停');
    await page.keyboard.press('Escape');
    await until(() => page.locator('#detailActions [data-act="task-stop"]').count(), 'the header stop button');
    const from = page.calls.length;
    await page.locator('#detailActions [data-act="task-stop"]').click();
    await waitToast('已停止并暂停，要继续点「恢复此任务」');
    assert.strictEqual((await waitEnded(run.id)).status, 'stopped');
    assert.deepStrictEqual(callsSince(from, 'stop').map((c) => c.args), [{ run: run.id }]);
    await page.locator('#detailActions [data-act="task-toggle"]', { hasText: '恢复此任务' }).click();
    await waitToast('已恢复');
  });

  it('run now from the header, stop from the menus of the task entry and of the current run row', async () => {
    for (const where of ['entry', 'row']) {
      await openTask(ids.live);
      await page.locator('#detailActions [data-act="task-run"]').click();
      const run = await waitRunning();
      // A second start while it runs is refused.
      assert.strictEqual(await f.api('run_now', { id: ids.live }), false);
      await until(() => page.locator(`#listBody .run-row[data-run="${run.id}"]`).count(), 'the run row');
      const target = where === 'entry' ? page.locator(`#nav [data-task="${ids.live}"]`) : page.locator(`#listBody .run-row[data-run="${run.id}"]`);
      await target.click({ button: 'right' });
      const items = await page.locator('#ctxmenu .mi').allTextContents();
      assert.strictEqual(items[0], '停止并暂停');
      if (where === 'row') assert.deepStrictEqual(items, ['停止并暂停']);
      const from = page.calls.length;
      await page.locator('#ctxmenu .mi').first().click();
      await waitToast('已停止并暂停，要继续点「恢复此任务」');
      assert.strictEqual((await waitEnded(run.id)).status, 'stopped');
      assert.deepStrictEqual(callsSince(from, 'set_enabled')[0].args, { id: ids.live, enabled: false });
      assert.deepStrictEqual(callsSince(from, 'stop').map((c) => c.args), [{ run: run.id }], where);
      await f.api('set_enabled', { id: ids.live, enabled: true });
    }
  });

  it('a task started while another runs waits in line: its place, its tag, the running view, out of the queue again', async () => {
    await f.api('run_now', { id: ids.live });
    await waitRunning();
    await openTask(ids.failed);
    for (const want of ['另一个任务正在运行，已排队：第 1 位', '已经在排队：第 1 位']) {
      await page.locator('#detailActions [data-act="task-run"]').click();
      await waitToast(want);
      await page.evaluate(() => toast(''));
    }
    await f.api('run_now', { id: ids.time });
    await until(() => page.locator(`#nav [data-task="${ids.failed}"] .ttag`).textContent().then((x) => x === '排队中'), 'the queued tag');
    await page.locator('#nav [data-view=running]').click();
    await until(() => page.locator('#listBody .queue-row').count().then((n) => n === 2), 'the queue rows');
    assert.deepStrictEqual(await page.locator('#listBody .queue-row .run-name').allTextContents(), ['丁 失败过', '甲 有时间']);
    assert.deepStrictEqual(await page.locator('#listBody .queue-row .place').allTextContents(), ['1', '2']);
    // Running and queued are counted apart.
    assert.deepStrictEqual(await page.locator('.nav-item[data-view=running] .count').allTextContents(), ['1', '+2 排队']);
    // Taken out of the queue, a task no longer waits.
    const from = page.calls.length;
    await page.locator('#listBody .queue-row', { hasText: '甲 有时间' }).locator('[data-act=task-dequeue]').click();
    await waitToast('已从队列中取出「甲 有时间」');
    assert.deepStrictEqual(callsSince(from, 'dequeue').map((c) => c.args), [{ id: ids.time }]);
    await until(() => page.locator('#listBody .queue-row').count().then((n) => n === 1), 'one queue row left');
    assert.deepStrictEqual(await page.locator('.nav-item[data-view=running] .count').allTextContents(), ['1', '+1 排队']);
    assert.strictEqual(await f.api('dequeue', { id: ids.time }), false, 'not queued any more');
    // Both runs end; the queued one starts when the first is stopped.
    await f.api('set_enabled', { id: ids.live, enabled: false });
    await f.api('stop');
    await until(() => page.evaluate((id) => !!(S.ov.current && S.ov.current.task_id === id), ids.failed), 'the queued task running', 30000);
    await f.api('stop');
    await until(() => page.evaluate(() => !S.ov.current), 'nothing running', 20000);
    await f.api('set_enabled', { id: ids.live, enabled: true });
    assert.ok(!(await page.evaluate(() => S.ov.queued.length)), 'the dequeued task never ran from the queue');
  });

  it('Run now from the editor switches to the transcript and opens the new run', async () => {
    await openTask(ids.live);
    await page.locator('[data-tab=edit]').click();
    await page.locator('#tk-name').waitFor();
    await page.locator('#detailActions [data-act="task-run"]').click();
    const run = await waitRunning();
    await until(() => page.evaluate((id) => S.tab === 'runs' && S.runId === id, run.id), 'the new run open in the transcript tab');
    await page.locator('.steps-head').waitFor();
    await f.api('set_enabled', { id: ids.live, enabled: false });
    await f.api('stop');
    await waitEnded(run.id);
    await f.api('set_enabled', { id: ids.live, enabled: true });
  });

  // ---- Two editors of one file: a save over a change made elsewhere since the form was drawn
  // is refused, writes nothing, and the form keeps what was typed until the person reloads.
  const conflicts = [
    {
      what: 'task editor',
      async open() {
        await openTask(ids.off);
        await page.locator('[data-tab=edit]').click();
        await page.locator('#tk-body').waitFor();
      },
      field: '#tk-body',
      file: () => path.join(f.ws.root, '任务', '乙 关掉的.md'),
      edit: (text) => text.replace(/(\n---\n)[\s\S]*$/, '$1手改的内容\n'),
      save: '[data-act="task-save"]',
      note: '#tk-note',
      reload: '[data-act="task-reload"]',
      shows: '手改的内容',
    },
    {
      what: 'project editor',
      async open() {
        await page.locator('.nav-item[data-view=project]').click();
        await page.locator('#projBody').waitFor();
      },
      field: '#projBody',
      file: () => path.join(f.ws.root, '项目', '青瓦.md'),
      edit: (text) => text.replace('青瓦的代码在这里。', '手改的说明。'),
      save: '[data-act=project-save]',
      note: '#projNote',
      reload: '[data-act=project-reload]',
      shows: '手改的说明。',
    },
  ];
  for (const c of conflicts) {
    it(`the ${c.what} refuses to save over a change made elsewhere and keeps what was typed`, async () => {
      await c.open();
      await refreshes(page, 1);
      const typed = '页面上写的\n第二行';
      await page.locator(c.field).fill(typed);
      const edited = c.edit(fs.readFileSync(c.file(), 'utf8'));
      fs.writeFileSync(c.file(), edited);
      await page.locator(c.save).click();
      await until(() => page.locator(c.note).isVisible(), 'the refusal');
      assert.strictEqual(await page.locator(`${c.note} span`).textContent(), '文件在别处改过了，请重新载入');
      await refreshes(page, 1);
      assert.strictEqual(await page.locator(c.field).inputValue(), typed, 'what was typed stays');
      assert.strictEqual(fs.readFileSync(c.file(), 'utf8'), edited, 'nothing written');
      await shot(page, `tasks-changed-elsewhere-${c.what.split(' ')[0]}`);
      await page.locator(c.reload).click();
      await until(() => page.locator(c.field).inputValue().then((v) => v.includes(c.shows)), 'the file as it is now');
      assert.strictEqual(await page.locator(c.note).isHidden(), true);
    });
  }

  // ---- Every view in three languages, light and dark (the running view with a live run).
  it('draws the task views in Chinese, English and Japanese, light and dark', async () => {
    await f.api('run_now', { id: ids.live });
    const run = await waitRunning();
    try {
      for (const lang of ['zh', 'en', 'ja']) {
        await f.api('set_lang', { lang });
        await page.reload();
        await page.waitForFunction((l) => LANG === l && S.ov !== null, lang);
        for (const scheme of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme: scheme });
          const name = (v) => `tasks-${v}-${lang}-${scheme}`;
          await openTask(ids.time);
          await until(() => page.locator('.steps .step').count(), 'a transcript');
          await shot(page, name('task-runs'));
          await page.locator('[data-tab=edit]').click();
          await page.locator('#tk-body').waitFor();
          await shot(page, name('task-edit'));
          await page.locator('#nav [data-view=running]').click();
          await page.locator(`#listBody .run-row[data-run="${run.id}"]`).click();
          await until(() => page.locator('.steps .step.live').count(), 'the live transcript');
          await shot(page, name('running'));
          await page.locator('#nav [data-view=recent]').click();
          await page.locator('#listBody .run-row[data-run="1003"]').click();
          await until(() => page.evaluate(() => S.runId === 1003), 'the recent run');
          await page.locator(`#nav [data-task="${ids.off}"]`).click({ button: 'right' });
          await shot(page, name('recent-menu'));
          await page.keyboard.press('Escape');
          await page.locator('#nav [data-act="task-new"]').click();
          await page.locator('[data-tpl=issue]').click();
          await sleep(250);
          await shot(page, name('new-task'));
          await page.keyboard.press('Escape');
          const overflow = await page.evaluate(() => [...document.querySelectorAll('#nav .nav-item.task')].filter((e) => e.scrollWidth > e.clientWidth + 1).length);
          assert.strictEqual(overflow, 0, 'sidebar entries fit');
        }
      }
    } finally {
      await f.api('set_lang', { lang: 'zh' });
      await f.api('set_enabled', { id: ids.live, enabled: false });
      await f.api('stop');
      await page.emulateMedia({ colorScheme: 'light' });
    }
    assert.deepStrictEqual(page.errors, []);
  });
});
