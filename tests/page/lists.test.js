'use strict';
// Long lists as a daily tool: the sidebar's task list scrolls on its own under an attention
// line, filters find tasks, sheets and runs, names cut short show whole in tooltips; lists are
// listboxes worked with the keyboard; batch selection; the tab's title counts what waits.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { startFerrule, startBrowser, openPage, until, refreshes, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);
const LONG = '一个名字非常非常长的任务，长到侧栏放不下它的全名';

describe('lists', () => {
  let f;
  let browser;
  let page;
  const ids = [];

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        // Task 004 (switched on) failed its last run.
        // Task 006 (switched on) runs daily at an hour that passed today: next, tomorrow.
        // An hour ago, or midnight in the day's first hour (an hour ago was yesterday then).
        const hour = `${String(Math.max(new Date().getHours() - 1, 0)).padStart(2, '0')}:00`;
        for (let i = 0; i < 200; i++) {
          const schedule = i === 6 ? '每天 ' + hour : '每 720 小时';
          ids.push(ws.task(i === 0 ? LONG : `任务 ${String(i).padStart(3, '0')}`, { enabled: i === 4 || i === 6, schedule }));
        }
        for (let i = 0; i < 30; i++) {
          ws.sheet('confirm', `s${String(i).padStart(2, '0')}.md`, { task: ids[1 + (i % 2)], title: `单子 ${i}`, mtime: NOW - 1000 + i });
        }
        ws.history([
          { id: 9, task_id: ids[5], task: '任务 005', summary: '前天的一次', start: new Date(Date.now() - 3 * 86400000),
            steps: [{ t: '09:00:01', kind: 'tool', text: 'Read\t/src/a.js' }, { t: '09:00:02', kind: 'tool', text: 'Bash\tls' }] },
          // Today even in the day's first minutes.
          { id: 1, task_id: ids[3], task: '任务 003', summary: '修好了登录', start: new Date(Math.max(Date.now() - 120000, new Date().setHours(0, 0, 0, 0))) },
          { id: 2, task_id: ids[4], task: '任务 004', summary: '连不上仓库', status: 'failed' },
        ]);
      },
      settings: { paused: false },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
    await page.evaluate(() => {
      UNDO_MS = 200;
    });
  });
  after(() => stopAll(browser, f));

  const inView = (sel) => page.locator(sel).first().evaluate((e) => {
    const r = e.getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight;
  });
  const rows = () => page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel));

  it('with 200 tasks the task list scrolls on its own; the rest of the sidebar and a failed run stay in view', async () => {
    await until(() => page.locator('#navTasks .nav-item.task').count().then((n) => n === 200), '200 entries');
    for (const sel of ['.nav-item[data-view=project]', '.nav-item[data-view=trash]', '.switch-row', '#brand', '#attention .attn', '.nav-item[data-view=confirm]']) {
      assert.ok(await inView(sel), `${sel} in view`);
    }
    assert.ok(await page.locator('#navTasks').evaluate((e) => e.scrollHeight > e.clientHeight), 'the task list scrolls');
    assert.strictEqual(await page.locator('#attention .attn-text').textContent(), '上次运行失败：任务 004');
    await page.locator('#attention .attn').click();
    await until(() => page.evaluate((id) => S.view === 'task:' + id && S.runId === 2, ids[4]), 'the failed run open');
  });

  it('one date format: today by its time, other days named; the Read tool is no shell command', async () => {
    const tag = await page.locator(`#nav [data-task="${ids[6]}"] .ttag`).textContent();
    assert.match(tag, /^明天 \d\d:00$/, 'a next run tomorrow says so');
    assert.match(await page.locator(`#nav [data-task="${ids[6]}"]`).getAttribute('title'), /下次运行 明天 \d\d:00$/);
    await page.goto(`${f.origin}/#/run/9`);
    await page.locator('.steps-head').waitFor();
    assert.match(await page.locator('[data-run="9"] .run-time').textContent(), /^ · \d+\/\d+周.( \d\d:\d\d)$/);
    assert.match(await page.locator('.steps-head').textContent(), /\d+\/\d+周. \d\d:\d\d 开始/);
    assert.deepStrictEqual(await page.locator('.step .sg').allTextContents(), ['◇', '$']);
    await page.locator('[data-run="1"]').click();
    assert.match(await page.locator('[data-run="1"] .run-time').textContent(), /^ · \d\d:\d\d$/, 'today: the time alone');
  });

  it('the tab title counts what waits, and the page has an icon', async () => {
    await until(async () => (await page.title()) === '(30) ferrule', 'title (30) ferrule');
    const icon = await page.locator('link[rel=icon]').getAttribute('href');
    const r = await page.evaluate(async (h) => (await fetch(h)).status, icon);
    assert.strictEqual(r, 200);
  });

  it('a filter finds tasks by name; a cut name shows whole in its tooltip', async () => {
    assert.ok((await page.locator(`#nav [data-task="${ids[0]}"]`).getAttribute('title')).startsWith(LONG));
    await page.locator('#taskFilter').fill('任务 17');
    await until(() => page.locator('#navTasks .nav-item.task').count().then((n) => n === 10), 'ten found');
    await page.locator('#taskFilter').fill('没有这种');
    assert.strictEqual(await page.locator('#navTasks .nav-none').textContent(), '没有名字里有「没有这种」的任务');
    await page.locator('#taskFilter').press('Escape');
    await until(() => page.locator('#navTasks .nav-item.task').count().then((n) => n === 200), 'all again');
  });

  it('filters of sheets and runs', async () => {
    await page.locator('.nav-item[data-view=confirm]').click();
    await page.locator('#listFilter').fill('单子 2');
    await until(async () => (await rows()).length === 11, 'sheets 2 and 20-29');
    await page.locator('#listFilter').fill('任务 002');
    await until(async () => (await rows()).length === 15, 'sheets of one task');
    await page.locator('.nav-item[data-view=recent]').click();
    assert.strictEqual(await page.locator('#listFilter').inputValue(), '', 'a new view starts unfiltered');
    await until(() => page.locator('#listBody .run-row').count().then((n) => n === 3), 'three runs');
    await page.locator('#listFilter').fill('登录');
    await until(() => page.locator('#listBody .run-row').count().then((n) => n === 1), 'one run');
    await page.locator('.nav-item[data-view=settings], #brand').first().click();
    assert.ok(await page.locator('#listFilter').isHidden(), 'no filter where there is no list');
  });

  it('lists are listboxes with one Tab stop, worked with arrows, j/k, Space and shortcuts', async () => {
    await page.locator('.nav-item[data-view=confirm]').click();
    await until(async () => (await rows()).length === 30, 'the sheets');
    assert.strictEqual(await page.locator('#listBody').getAttribute('role'), 'listbox');
    assert.strictEqual(await page.locator('#navTasks').getAttribute('role'), 'listbox');
    const roles = await page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => [x.getAttribute('role'), x.getAttribute('aria-selected'), x.tabIndex]));
    assert.deepStrictEqual(roles[0], ['option', 'true', 0]);
    assert.ok(roles.slice(1).every(([r, s, i]) => r === 'option' && s === 'false' && i === -1), 'one Tab stop');
    await page.locator('#listBody [data-sel="s00.md"]').focus();
    await page.keyboard.press('ArrowDown');
    await until(() => page.evaluate(() => S.sel === 's01.md'), 'ArrowDown');
    await page.keyboard.press('j');
    await until(() => page.evaluate(() => S.sel === 's02.md' && document.activeElement.dataset.sel === 's02.md'), 'j keeps the focus on the row');
    await page.keyboard.press('k');
    await until(() => page.evaluate(() => S.sel === 's01.md'), 'k');
    await page.keyboard.press('n');
    await until(() => page.evaluate(() => S.sel === 's02.md'), 'n: next sheet');
    // Tab leaves the list at once.
    await page.keyboard.press('Tab');
    assert.ok(!(await page.evaluate(() => document.getElementById('listBody').contains(document.activeElement))));
    await page.locator('#listBody [data-sel="s02.md"]').focus();
    const from = page.calls.length;
    await page.keyboard.press('a');
    await until(() => page.calls.slice(from).some((c) => c.cmd === 'decide'), 'a approves');
    assert.deepStrictEqual(page.calls.slice(from).find((c) => c.cmd === 'decide').args, { kind: 'confirm', files: ['s02.md'], decision: '同意做', note: '' });
    await page.keyboard.press('d');
    await until(() => page.calls.slice(from).filter((c) => c.cmd === 'decide').length === 2, 'd declines');
    assert.strictEqual(page.calls.slice(from).filter((c) => c.cmd === 'decide')[1].args.decision, '不做');
    await page.keyboard.press('?');
    await page.locator('#sheet .keys').waitFor();
    assert.ok((await page.locator('#sheet .keys').textContent()).includes('显示快捷键'));
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.locator('#sheet').count(), 0);
  });

  it('select all, Shift+click a range, Ctrl+A; deciding 25 says how many and which tasks in one line', async () => {
    await refreshes(page, 1);
    await page.locator('#listBody [data-sel]').first().focus();
    await page.keyboard.press('Control+a');
    await until(() => page.evaluate(() => S.checked.size === 28), 'Ctrl+A ticks all 28');
    await page.locator('.list-tools input').click();
    await until(() => page.evaluate(() => S.checked.size === 0), 'select all again unticks all');
    const files = await rows();
    await page.locator(`[data-chk="${files[2]}"]`).click();
    await page.locator(`[data-chk="${files[26]}"]`).click({ modifiers: ['Shift'] });
    await until(() => page.evaluate(() => S.checked.size === 25), 'Shift+click ticks 25');
    const from = page.calls.length;
    await page.locator('.decide [data-dec="同意做"]').click();
    const text = await page.locator('#toast .toast-text').textContent();
    assert.strictEqual(text, '25 张已记录「同意做」，「任务 001、任务 002」会接着处理');
    const box = await page.evaluate(() => {
      const t = document.querySelector('#toast .toast-text').getBoundingClientRect();
      const d = document.querySelector('.decide');
      const b = d ? d.getBoundingClientRect() : null;
      const lh = parseFloat(getComputedStyle(document.querySelector('#toast .toast-text')).lineHeight) || 20;
      return { oneLine: t.height <= lh * 1.5, covers: b ? t.top < b.bottom && t.bottom > b.top : false };
    });
    assert.deepStrictEqual(box, { oneLine: true, covers: false });
    await until(() => page.calls.slice(from).some((c) => c.cmd === 'decide'), 'decided');
    assert.strictEqual(page.calls.slice(from).find((c) => c.cmd === 'decide').args.files.length, 25);
    assert.deepStrictEqual(page.errors, []);
  });
  it('the list column widens by dragging its edge or with the arrow keys there, within bounds, and keeps its width on reload', async () => {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.goto(`${f.origin}/#/confirm`);
    await page.locator('#listBody [data-sel]').first().waitFor();
    const grip = page.locator('#listGrip');
    const width = () => page.locator('section.list').evaluate((e) => e.offsetWidth);
    const detail = () => page.locator('main.detail').evaluate((e) => e.offsetWidth);
    assert.strictEqual(await grip.getAttribute('role'), 'separator');
    assert.strictEqual(await grip.getAttribute('aria-valuenow'), String(await width()));

    // The pointer: 100 px to the right.
    const before = await width();
    const box = await grip.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 50, box.y + 200, { steps: 3 });
    await page.mouse.move(box.x + box.width / 2 + 100, box.y + 200, { steps: 3 });
    await page.mouse.up();
    assert.strictEqual(await width(), before + 100);
    assert.strictEqual(await page.evaluate(() => localStorage.getItem('listWidth')), String(before + 100));

    // The keyboard: Left narrows by 16 px, Shift+Left by 64, Home to the narrowest.
    await grip.focus();
    await page.keyboard.press('ArrowLeft');
    assert.strictEqual(await width(), before + 84);
    await page.keyboard.press('Shift+ArrowLeft');
    assert.strictEqual(await width(), before + 20);
    assert.strictEqual(await grip.getAttribute('aria-valuenow'), String(before + 20));
    await page.keyboard.press('Home');
    assert.strictEqual(await width(), 220);

    // Widest: the detail keeps 420 px, at 1180 px and at 900 px.
    await page.keyboard.press('End');
    assert.ok((await detail()) >= 420, `detail ${await detail()} px at 1180`);
    await page.setViewportSize({ width: 900, height: 760 });
    await until(async () => (await detail()) >= 420, 'detail kept usable at 900 px');
    assert.ok((await width()) >= 220);

    // Reload: the width asked for comes back.
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    await page.reload();
    await page.locator('#listBody [data-sel]').first().waitFor();
    assert.strictEqual(await width(), 236);
    assert.strictEqual(await page.locator('#listGrip').getAttribute('aria-valuenow'), '236');
    await page.evaluate(() => localStorage.removeItem('listWidth'));
    assert.deepStrictEqual(page.errors, []);
  });
});
