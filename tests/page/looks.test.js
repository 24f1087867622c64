'use strict';
// How the page looks: axe-core finds no WCAG 2 A/AA fault (contrast included) on any view in
// the light and the dark scheme, and every view is drawn in three languages, both schemes, at
// 900, 1180 and 1600 px and at text size Large (at 1180 and 900 px), with every control reachable. The screenshots
// land in PAGE_SHOTS for a person to look at.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, until, shot, front, write, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);
const AXE = require.resolve('axe-core/axe.min.js');

describe('looks', () => {
  let f;
  let browser;
  const ids = {};

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        ids.a = ws.task('处理 GitHub issue', { schedule: '每 30 分钟' });
        ids.b = ws.task('发版前检查', { enabled: false });
        ids.c = ws.task('一个名字很长很长的任务，侧栏放不下它的全名', { schedule: '每天 03:00' });
        ws.sheet('confirm', 'a.md', { task: ids.a, title: '重写登录模块', body: '## 方案\n\n改用 **OAuth**。\n\n- 一\n- 二\n', mtime: NOW - 600 });
        ws.sheet('confirm', 'b.md', { task: 't-gone', title: '没主的单子', mtime: NOW - 500 });
        ws.sheet('accept', 'c.md', { task: ids.a, title: '修好了导出', mtime: NOW - 400 });
        write(path.join(ws.root, '确认/已确认/d.md'), front({ 任务: ids.a, 标题: '已经决定的单子', 结果: '不做', 备注: '以后再说', 处理时间: '2026-12-01 10:00' }, '正文。\n'));
        write(path.join(ws.root, '项目', '青瓦.md'), front({ ID: 'p-00c0ffee' }, '青瓦的代码在这里。\n'));
        ws.history([
          { id: 1, task_id: ids.a, task: '处理 GitHub issue', summary: '修好了登录' },
          { id: 2, task_id: ids.c, task: '一个名字很长很长的任务，侧栏放不下它的全名', summary: '连不上仓库', status: 'failed' },
          { id: 3, task_id: ids.b, task: '发版前检查', summary: '手动停止', status: 'stopped' },
        ]);
      },
      settings: { paused: false, accept: true },
    });
    await f.api('delete_item', { kind: 'task', id: ids.b });
    // axe-core is put into the page as a script of its own, which the page's policy refuses.
    browser = await startBrowser({ bypassCSP: true });
  });
  after(() => stopAll(browser, f));

  const VIEWS = [
    ['confirm', '#/confirm/a.md', '.doc'],
    ['accept', '#/accept/c.md', '.doc'],
    ['decided', '#/decided/confirm/d.md', '.doc'],
    ['running', '#/running', '#listBody'],
    ['recent', '#/run/2', '.steps-head'],
    ['task', () => `#/task/${ids.a}/run/1`, '.steps-head'],
    ['editor', () => `#/task/${ids.a}/edit`, '#tk-name'],
    ['project', '#/project', '#projName'],
    ['settings', '#/settings', '.settings'],
    ['trash', '#/trash', '.trash-sum'],
  ];
  const addr = (a) => (typeof a === 'function' ? a() : a);

  async function show(page, address, ready) {
    await page.goto(`${f.origin}/${addr(address)}`);
    await page.waitForFunction(() => typeof S === 'object' && S.loaded);
    await page.locator(ready).first().waitFor();
  }

  for (const scheme of ['light', 'dark']) {
    it(`axe-core finds no WCAG A/AA fault on any view, ${scheme}`, async () => {
      const page = await openPage(browser.context, f, { colorScheme: scheme });
      const faults = [];
      for (const [name, address, ready] of VIEWS) {
        await show(page, address, ready);
        if (!(await page.evaluate(() => typeof axe === 'object'))) await page.addScriptTag({ path: AXE });
        const found = await page.evaluate(async () => {
          const r = await axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'], resultTypes: ['violations'] });
          return r.violations.map((v) => `${v.id}: ${v.nodes.slice(0, 3).map((n) => n.target.join(' ') + ' ' + (n.failureSummary || '').split('\n').slice(1, 2).join('')).join(' | ')}`);
        });
        for (const x of found) faults.push(`${name}: ${x}`);
      }
      assert.deepStrictEqual(faults, []);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
    });
  }

  it('draws every view in three languages, light and dark, at 900, 1180 and 1600 px and at text size Large at 1180 and 900 px', async () => {
    const sizes = [[900, 'w900'], [1180, 'w1180'], [1600, 'w1600'], [1180, 'large'], [900, 'large900']];
    const unreachable = [];
    for (const lang of ['zh', 'en', 'ja']) {
      await f.api('set_lang', { lang });
      for (const scheme of ['light', 'dark']) {
        const page = await openPage(browser.context, f, { colorScheme: scheme });
        for (const [width, label] of sizes) {
          await page.setViewportSize({ width, height: 760 });
          await page.evaluate((z) => setZoom(z), label === 'large' ? 1.25 : 1);
          for (const [name, address, ready] of VIEWS) {
            await show(page, address, ready);
            await shot(page, `looks-${name}-${lang}-${scheme}-${label}`);
            // Every control can be scrolled to: none lies outside its scrolling box.
            const lost = await page.evaluate(() => [...document.querySelectorAll('button, input, textarea, .nav-item, #brand, .switch-row')]
              .filter((e) => e.offsetParent !== null && !e.closest('#sheet, #toast') && !e.hidden)
              .filter((e) => {
                const r = e.getBoundingClientRect();
                let box = e.parentElement;
                while (box && box !== document.body && !/(auto|scroll)/.test(getComputedStyle(box).overflowY)) box = box.parentElement;
                const outer = box && box !== document.body ? box.getBoundingClientRect() : { top: 0, bottom: innerHeight, left: 0, right: innerWidth };
                const scrolls = box && box !== document.body;
                return r.left < -1 || r.right > innerWidth + 1 || (!scrolls && (r.top < outer.top - 1 || r.bottom > outer.bottom + 1));
              })
              .map((e) => e.outerHTML.slice(0, 60)));
            for (const x of lost) unreachable.push(`${name} ${lang} ${label}: ${x}`);
          }
        }
        await page.evaluate(() => setZoom(1));
        assert.deepStrictEqual(page.errors, []);
        await page.close();
      }
    }
    await f.api('set_lang', { lang: 'zh' });
    assert.deepStrictEqual(unreachable, []);
  });
});
