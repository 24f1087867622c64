'use strict';
// The page shell in a real browser against ferrule in web mode: refresh loop, navigation,
// sidebar, unticking, the automatic-run switch, toast, zoom keys, the detail pane left alone
// while the user works in it, and the web transport's token and Host checks.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const { startFerrule, startBrowser, openPage, until, sleep, refreshes, stopAll } = require('./lib/harness');

const HOUR = 3600;
const NOW = Math.floor(Date.now() / 1000);

describe('page shell', () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        taskId = ws.task('整理 issue', { schedule: '每 30 分钟' });
        ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: '第一张单子。\n', mtime: NOW - 3 * HOUR });
        ws.sheet('confirm', 'b.md', { task: taskId, title: '乙单', body: '第二张单子。\n', mtime: NOW - 2 * HOUR });
      },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  it('starts in the confirm view and lists the sheets oldest first', async () => {
    assert.ok(!page.url().includes('token'), 'the token is gone from the address: ' + page.url());
    assert.strictEqual(await page.evaluate(() => S.view), 'confirm');
    await until(() => page.locator('#listBody .row').count().then((n) => n === 2), 'two rows');
    assert.deepStrictEqual(await page.locator('#listBody .row-title').allTextContents(), ['甲单', '乙单']);
    assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '2');
    assert.strictEqual(await page.locator('#listTitle').textContent(), '待确认');
  });

  it('refreshes every 2 s with the four shared calls', async () => {
    const from = page.calls.length;
    await refreshes(page, 2);
    const cmds = page.calls.slice(from).map((c) => c.cmd + (c.args && c.args.kind ? ':' + c.args.kind : ''));
    for (const want of ['overview', 'list_tasks', 'list_pending:confirm', 'list_pending:accept']) {
      assert.ok(cmds.filter((c) => c === want).length >= 2, `${want} twice in ${cmds}`);
    }
  });

  it('a refresh where nothing changed gets digests only, and the page still draws everything', async () => {
    const answered = await page.waitForResponse((r) => new URL(r.url()).pathname === '/batch', { timeout: 10000 });
    const items = await answered.json();
    assert.deepStrictEqual(items.map((a) => [a.status, 'body' in a]), [[200, false], [200, false], [200, false], [200, false]]);
    await refreshes(page, 1);
    assert.deepStrictEqual(await page.locator('#listBody .row-title').allTextContents(), ['甲单', '乙单']);
    assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '2');
  });

  it('an idle refresh does not draw; a change on disk, a list the page replaced and a new minute or day do', async () => {
    // The page's clock stands still unless moved here, and render counts its calls.
    await page.evaluate(() => {
      const Real = Date;
      window.__clock = { Real, at: Real.now(), render };
      window.Date = class extends Real {
        constructor(...a) {
          if (a.length) super(...a);
          else super(window.__clock.at);
        }
        static now() {
          return window.__clock.at;
        }
      };
      window.__renders = 0;
      window.render = (...a) => {
        window.__renders++;
        return window.__clock.render(...a);
      };
    });
    const drawn = () => page.evaluate(() => ({ renders: window.__renders, skips: idleSkips, list: $('listBody').__html, nav: $('navTasks').__html }));
    /** Waits for `n` refreshes; answers how many of them drew and how many did not. */
    const count = async (n) => {
      const a = await drawn();
      await refreshes(page, n);
      const b = await drawn();
      return { drew: b.renders - a.renders, skipped: b.skips - a.skips };
    };
    const taskFile = (name) => path.join(f.ws.root, '任务', name + '.md');
    const navLabels = () => page.locator('#navTasks .nav-item.task .label').allTextContents();
    try {
      // Settled: the frozen clock's minute drawn, the sheet shown and the settings read.
      await until(() => count(2).then((c) => c.skipped === 2), 'two idle refreshes', 30000);
      const calls = page.calls.length;
      const marks = await drawn();
      assert.deepStrictEqual(await count(3), { drew: 0, skipped: 3 });
      const asked = page.calls.slice(calls).filter((c) => c.cmd === 'overview').length;
      assert.ok(asked >= 3, `the overview was still asked for at every refresh (${asked})`);
      const still = await drawn();
      assert.strictEqual(still.list, marks.list);
      assert.strictEqual(still.nav, marks.nav);

      // A sheet written to disk shows, with its count.
      f.ws.sheet('confirm', 'd.md', { task: taskId, title: '丁单', mtime: NOW - HOUR });
      await until(() => page.locator('[data-sel="d.md"]').count(), 'the new sheet');
      assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '3');
      fs.unlinkSync(f.ws.sheetPath('confirm', 'd.md'));
      await until(() => page.locator('#listBody .row').count().then((k) => k === 2), 'the sheet gone');

      // A new task, then its file renamed: the sidebar follows both.
      const tid = f.ws.task('临时任务', { schedule: '每 30 分钟' });
      await until(() => navLabels().then((l) => l.includes('临时任务')), 'the new task');
      fs.renameSync(taskFile('临时任务'), taskFile('改了名的任务'));
      await until(() => navLabels().then((l) => l.includes('改了名的任务') && !l.includes('临时任务')), 'the renamed task');
      assert.strictEqual(await page.locator(`#navTasks [data-task="${tid}"] .label`).textContent(), '改了名的任务');

      fs.unlinkSync(taskFile('改了名的任务'));
      await until(() => navLabels().then((l) => !l.includes('改了名的任务')), 'the task gone');
      assert.deepStrictEqual(await count(2), { drew: 0, skipped: 2 });

      // A list the page replaced (as a reordering does before its call, which may fail) does
      // not outlive the next refresh, though the answer it came from did not change.
      const names = await navLabels();
      await page.evaluate(() => {
        S.tasks = S.tasks.map((r) => ({ ...r, name: r.name + '？' }));
        render();
      });
      assert.deepStrictEqual(await navLabels(), names.map((x) => x + '？'));
      assert.deepStrictEqual(await count(1), { drew: 1, skipped: 0 });
      assert.deepStrictEqual(await navLabels(), names);

      // A new minute draws at the next refresh, then idle again; a new day shows in the times.
      await page.evaluate(() => {
        window.__clock.at += 60000;
      });
      assert.deepStrictEqual(await count(1), { drew: 1, skipped: 0 });
      assert.deepStrictEqual(await count(1), { drew: 0, skipped: 1 });
      const sub = () => page.locator('[data-sel="a.md"] .row-sub').textContent();
      const today = await sub();
      await page.evaluate(() => {
        window.__clock.at += 86400000;
      });
      assert.deepStrictEqual(await count(1), { drew: 1, skipped: 0 });
      const tomorrow = await sub();
      assert.notStrictEqual(tomorrow, today);
      assert.strictEqual(tomorrow, await page.evaluate(() => `${S.pending[0].task} · ${timeOf(S.pending[0].modified)}`));
    } finally {
      await page.evaluate(() => {
        window.Date = window.__clock.Real;
        window.render = window.__clock.render;
      });
      await refreshes(page, 1);
    }
  });

  it('shows a sheet written to disk at the next refresh, with its count', async () => {
    f.ws.sheet('confirm', 'c.md', { task: taskId, title: '丙单', mtime: NOW - HOUR });
    await until(() => page.locator('#listBody .row').count().then((n) => n === 3), 'the new row');
    assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '3');
    fs.unlinkSync(f.ws.sheetPath('confirm', 'c.md'));
    await until(() => page.locator('#listBody .row').count().then((n) => n === 2), 'the row gone');
  });

  it('a refresh that changes the list keeps the keyboard focus on its row', async () => {
    await page.locator('[data-sel="b.md"]').focus();
    f.ws.sheet('confirm', 'c.md', { task: taskId, title: '丙单', mtime: NOW - HOUR });
    await until(() => page.locator('#listBody .row').count().then((n) => n === 3), 'the new row');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.sel), 'b.md');
    fs.unlinkSync(f.ws.sheetPath('confirm', 'c.md'));
    await until(() => page.locator('#listBody .row').count().then((n) => n === 2), 'the row gone');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.sel), 'b.md');
  });

  it('unticks a sheet that disappears from the list, keeps the others ticked', async () => {
    await page.locator('[data-chk="a.md"]').check();
    await page.locator('[data-chk="b.md"]').check();
    assert.deepStrictEqual(await page.evaluate(() => [...S.checked].sort()), ['a.md', 'b.md']);
    const saved = fs.readFileSync(f.ws.sheetPath('confirm', 'b.md'));
    fs.unlinkSync(f.ws.sheetPath('confirm', 'b.md'));
    await until(() => page.evaluate(() => S.checked.size === 1), 'b unticked');
    assert.deepStrictEqual(await page.evaluate(() => [...S.checked]), ['a.md']);
    assert.ok(await page.locator('[data-chk="a.md"]').isChecked());
    fs.writeFileSync(f.ws.sheetPath('confirm', 'b.md'), saved);
    fs.utimesSync(f.ws.sheetPath('confirm', 'b.md'), NOW - 2 * HOUR, NOW - 2 * HOUR);
    await page.locator('[data-chk="a.md"]').uncheck();
    await until(() => page.locator('#listBody .row').count().then((n) => n === 2), 'b back');
  });

  // Sidebar item "待验收": present when acceptance is on or acceptance sheets wait.
  const acceptCases = [
    { accept: false, sheets: 0, shown: false, count: null },
    { accept: false, sheets: 1, shown: true, count: '1' },
    { accept: true, sheets: 0, shown: true, count: null },
    { accept: true, sheets: 2, shown: true, count: '2' },
  ];
  for (const c of acceptCases) {
    it(`accept item with acceptance ${c.accept ? 'on' : 'off'} and ${c.sheets} sheets: ${c.shown ? 'shown' : 'absent'}`, async () => {
      await f.api('set_accept', { on: c.accept });
      for (let i = 0; i < 2; i++) {
        const p = f.ws.sheetPath('accept', `acc${i}.md`);
        if (i < c.sheets) f.ws.sheet('accept', `acc${i}.md`, { task: taskId });
        else if (fs.existsSync(p)) fs.unlinkSync(p);
      }
      await refreshes(page, 1);
      const item = page.locator('.nav-item[data-view=accept]');
      assert.strictEqual(await item.count(), c.shown ? 1 : 0);
      if (c.shown) {
        const badge = item.locator('.count');
        assert.strictEqual(await badge.count() ? await badge.textContent() : null, c.count);
      }
    });
  }

  // Opening a view: its item is marked, the list pane follows, and the data it needs is loaded.
  const viewCases = [
    { click: '.nav-item[data-view=recent]', view: 'recent', calls: [['list_runs', { task: null, limit: 100 }]] },
    { click: '.nav-item[data-view=running]', view: 'running', calls: [['list_runs', { task: null, limit: 100 }]] },
    { click: '.nav-item[data-view=project]', view: 'project', calls: [['list_projects', {}]] },
    { click: '.nav-item[data-view=trash]', view: 'trash', calls: [['list_trash', {}]] },
    { click: '#brand', view: 'settings', calls: [['list_accounts', {}]], wide: true },
    { click: '.nav-item.task', view: 'task:', calls: [['list_projects', {}], ['list_runs', { limit: 100 }]] },
    { click: '.nav-item[data-view=confirm]', view: 'confirm', calls: [] },
  ];
  for (const c of viewCases) {
    it(`opens the ${c.view} view from the sidebar and loads its data`, async () => {
      const from = page.calls.length;
      await page.locator(c.click).first().click();
      await refreshes(page, 1);
      const v = await page.evaluate(() => S.view);
      assert.ok(c.view.endsWith(':') ? v === c.view + taskId : v === c.view, v);
      assert.strictEqual(await page.locator(`.nav-item.on[data-view="${v}"]`).count(), c.view === 'settings' ? 0 : 1);
      assert.strictEqual(await page.locator('#brand.on').count(), c.view === 'settings' ? 1 : 0);
      assert.strictEqual(await page.locator('.app.wide').count(), c.wide ? 1 : 0);
      assert.strictEqual(await page.locator('.list').isVisible(), !c.wide);
      const sent = page.calls.slice(from);
      for (const [cmd, args] of c.calls) {
        const want = c.view === 'task:' && cmd === 'list_runs' ? { task: taskId, ...args } : args;
        assert.ok(sent.some((s) => s.cmd === cmd && JSON.stringify(s.args) === JSON.stringify(want)), `${cmd} ${JSON.stringify(want)} in ${JSON.stringify(sent)}`);
      }
      // A task view opens the task's newest run, if it has one; the other views open none.
      const runId = c.view === 'task:' ? await page.evaluate(() => (S.runs.length ? S.runs[0].id : null)) : null;
      assert.deepStrictEqual(await page.evaluate(() => [S.runId, S.dirty, S.tab]), [runId, false, 'runs']);
    });
  }

  it('Enter on a focused sidebar item opens its view', async () => {
    await page.locator('.nav-item[data-view=recent]').focus();
    await page.keyboard.press('Enter');
    await until(() => page.evaluate(() => S.view === 'recent'), 'recent view');
    await page.locator('.nav-item[data-view=confirm]').focus();
    await page.keyboard.press('Enter');
    await until(() => page.evaluate(() => S.view === 'confirm'), 'confirm view');
  });

  it('Escape closes a dialog, and the refresh waits while one is open', async () => {
    await page.evaluate(() => {
      const d = document.createElement('div');
      d.id = 'sheet';
      d.className = 'scrim';
      document.body.append(d);
    });
    const seq = await page.evaluate(() => refreshSeq);
    await sleep(2600);
    assert.strictEqual(await page.evaluate(() => refreshSeq), seq, 'no refresh under a dialog');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.locator('#sheet').count(), 0);
    await refreshes(page, 1);
  });

  it('the automatic-run switch pauses and resumes with a toast', async () => {
    for (const [paused, text, sub] of [
      [true, '自动运行已暂停', '已暂停，正在跑的会跑完'],
      [false, '自动运行已打开', '按各任务的定时执行'],
    ]) {
      const from = page.calls.length;
      await page.locator('.switch-row').click();
      await until(() => page.locator('#toast.show').textContent().then((x) => x === text), text);
      await until(() => page.locator('#autoSub').textContent().then((x) => x === sub), sub);
      assert.ok(page.calls.slice(from).some((c) => c.cmd === 'set_paused' && c.args.paused === paused));
      assert.strictEqual((await f.api('overview')).paused, paused);
      assert.strictEqual(await page.locator('#auto').isChecked(), !paused);
    }
  });

  it('a toast disappears 2.4 s after the last one; a new toast restarts the timer', async () => {
    await page.evaluate(() => toast('一'));
    await sleep(1500);
    await page.evaluate(() => toast('二'));
    await sleep(1500);
    assert.strictEqual(await page.locator('#toast').getAttribute('class'), 'toast show');
    assert.strictEqual(await page.locator('#toast').textContent(), '二');
    await sleep(1300);
    assert.strictEqual(await page.locator('#toast').getAttribute('class'), 'toast');
  });

  // Zoom keys: Ctrl here (no ⌘ key on Linux), steps 0.8 0.9 1 1.1 1.15 1.25 1.4.
  const zoomCases = [
    { keys: ['Control+0'], want: 1 },
    { keys: ['Control+='], want: 1.1 },
    { keys: ['Control+=', 'Control+=', 'Control+=', 'Control+=', 'Control+='], want: 1.4 },
    { keys: ['Control+=', 'Control+=', 'Control+=', 'Control+=', 'Control+=', 'Control+='], want: 1.4 },
    { keys: ['Control+0', 'Control+-', 'Control+-', 'Control+-'], want: 0.8 },
    { keys: ['Control+Shift+_'], want: 0.9 },
    { keys: ['Control+Shift++'], want: 1.1 },
    { keys: ['Control+Alt+='], want: 1 },
  ];
  for (const c of zoomCases) {
    it(`zoom keys ${c.keys.join(' ')} from 1 give ${c.want}`, async () => {
      await page.evaluate(() => setZoom(1));
      for (const k of c.keys) await page.keyboard.press(k);
      await until(async () => (await page.evaluate(() => localStorage.getItem('zoom'))) === String(c.want), `zoom ${c.want}`);
      assert.strictEqual(await page.evaluate(() => document.documentElement.style.zoom), String(c.want));
    });
  }

  it('keeps the zoom across a reload', async () => {
    await page.evaluate(() => setZoom(1.25));
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.ov !== null);
    assert.strictEqual(await page.evaluate(() => document.documentElement.style.zoom), '1.25');
    await page.evaluate(() => setZoom(1));
  });

  // The detail pane is left alone while the user works in it, and redrawn once they stop.
  const busyCases = [
    {
      what: 'text left in the discussion box',
      act: async () => {
        await page.locator('#ask').fill('我的问题');
        await page.locator('#ask').blur();
      },
      check: () => page.locator('#ask').inputValue(),
      want: '我的问题',
      stop: async () => {
        await page.locator('#ask').fill('');
        await page.locator('#ask').blur();
      },
    },
    {
      what: 'a note left in the decision bar',
      act: async () => {
        await page.locator('#note').fill('备注');
        await page.locator('#note').blur();
      },
      check: () => page.locator('#note').inputValue(),
      want: '备注',
      stop: async () => {
        await page.locator('#note').fill('');
        await page.locator('#note').blur();
      },
    },
    {
      what: 'a text selection in the sheet',
      act: () => page.locator('.doc h1').selectText(),
      check: () => page.evaluate(() => String(getSelection())),
      want: '甲单',
      stop: () => page.evaluate(() => getSelection().removeAllRanges()),
    },
    {
      what: 'focus in a field of the pane',
      act: () => page.locator('#note').focus(),
      check: () => page.evaluate(() => document.activeElement.id),
      want: 'note',
      stop: () => page.locator('#note').blur(),
    },
  ];
  for (const c of busyCases) {
    it(`leaves the detail pane alone during ${c.what}`, async () => {
      await page.locator('.nav-item[data-view=confirm]').click();
      await page.locator('[data-sel="a.md"]').click();
      await until(() => page.locator('.doc h1').textContent().then((x) => x === '甲单'), 'sheet a shown');
      await c.act();
      f.ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: '第一张单子。\n\n改过了。\n', mtime: NOW - 3 * HOUR });
      await refreshes(page, 2);
      assert.strictEqual(await page.locator('.doc').textContent().then((x) => x.includes('改过了')), false, 'not redrawn');
      assert.strictEqual(await c.check(), c.want);
      await c.stop();
      await until(() => page.locator('.doc').textContent().then((x) => x.includes('改过了')), 'redrawn after');
      f.ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: '第一张单子。\n', mtime: NOW - 3 * HOUR });
      await until(() => page.locator('.doc').textContent().then((x) => !x.includes('改过了')), 'restored');
    });
  }

  it('keeps the scroll position of the detail pane when it redraws the same sheet', async () => {
    const long = Array.from({ length: 120 }, (_, i) => `第 ${i} 行`).join('\n\n') + '\n';
    f.ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: long, mtime: NOW - 3 * HOUR });
    await until(() => page.locator('.doc').textContent().then((x) => x.includes('第 119 行')), 'long sheet');
    await page.evaluate(() => {
      $('detailBody').scrollTop = 900;
    });
    f.ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: long + '\n尾巴\n', mtime: NOW - 3 * HOUR });
    await until(() => page.locator('.doc').textContent().then((x) => x.includes('尾巴')), 'redrawn');
    assert.strictEqual(await page.evaluate(() => $('detailBody').scrollTop), 900);
    f.ws.sheet('confirm', 'a.md', { task: taskId, title: '甲单', body: '第一张单子。\n', mtime: NOW - 3 * HOUR });
  });

  it('refuses commands without the token and requests for another host', async () => {
    const port = new URL(f.origin).port;
    const post = (headers) =>
      new Promise((resolve, reject) => {
        const req = http.request({ host: '127.0.0.1', port, path: '/api/overview', method: 'POST', headers: { 'Content-Type': 'application/json', ...headers } }, (res) => {
          res.resume();
          resolve(res.statusCode);
        });
        req.on('error', reject);
        req.end('{}');
      });
    const good = 'Bearer ' + f.token;
    const cases = [
      [{}, 401],
      [{ Authorization: 'Bearer wrong' }, 401],
      [{ Authorization: good, Host: 'evil.example:' + port }, 403],
      [{ Authorization: good, Origin: 'http://evil.example' }, 403],
      [{ Authorization: good }, 200],
    ];
    for (const [headers, status] of cases) assert.strictEqual(await post(headers), status, JSON.stringify(headers));
  });

  it('raised no page errors', () => {
    assert.deepStrictEqual(page.errors, []);
  });
});
