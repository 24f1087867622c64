'use strict';
// Markdown that the parser cannot take (deep nesting overflows its stack, some runs of signs
// take seconds) in a real browser: a sheet or a transcript step holding it is drawn as plain
// text, the views keep working, and a long text shows its start with a way to see all of it.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, until, refreshes, shot, write, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);

const nestedList = (n) => Array.from({ length: n }, (_, i) => ' '.repeat(i * 2) + '- x').join('\n');
const LONG = Array.from({ length: 900 }, (_, i) => `第 ${i} 段，有**粗体**和 \`代码\`。`).join('\n\n') + '\n\n最后一段。';
const LONG_STEP = LONG.replace('最后一段。', '最后一步。');

// Texts that break or freeze marked, and what of them must show.
const HOSTILE = [
  { what: '8 KB of >', text: '>'.repeat(8192), shows: '>>>>' },
  { what: '8 KB of "> "', text: '> '.repeat(4096), shows: '> > >' },
  { what: '24 KB of "*a "', text: '*a '.repeat(8192), shows: '*a *a' },
  { what: '2 KB of "[a]("', text: '[a]('.repeat(512), shows: '[a]([a](' },
  { what: '2 KB of "![a]("', text: '![a]('.repeat(410), shows: '![a](![a](' },
  { what: 'a list nested 500 deep', text: nestedList(500), shows: '- x' },
];

describe('Markdown that the parser cannot take', () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        taskId = ws.task('修 bug');
        // One finished run whose transcript holds every hostile text, then the long one.
        const logs = path.join(ws.root, '.workhand', 'logs');
        const log = path.join(logs, 'hostile.jsonl');
        const steps = HOSTILE.map((c, i) => ({ t: `09:00:0${i}`, kind: 'say', text: c.text }));
        steps.push({ t: '09:00:08', kind: 'say', text: LONG_STEP }, { t: '09:00:09', kind: 'done', text: '**做完了**' });
        write(log, steps.map((s) => '#workhand ' + JSON.stringify(s) + '\n').join(''));
        const at = (d) => new Date(Date.now() - d).toISOString().replace(/\.\d+Z$/, '+00:00');
        write(path.join(ws.root, '.workhand', 'runs.jsonl'), JSON.stringify({
          id: 7, task_id: taskId, task: '修 bug', start: at(3600e3), end: at(3500e3), status: 'ok', summary: '做完了', log,
        }) + '\n');
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  for (const c of HOSTILE) {
    it(`a sheet holding ${c.what} is listed and shown as plain text`, async () => {
      f.ws.sheet('confirm', 'x.md', { task: taskId, title: '坏单', body: `开头\n\n${c.text}\n`, mtime: NOW - 60 });
      try {
        await until(() => page.locator('#listBody [data-sel="x.md"]').count(), 'the sheet listed', 15000);
        await page.locator('#listBody [data-sel="x.md"] .row-title').click();
        await until(() => page.locator('.doc .md-plain').count(), 'the sheet as plain text');
        assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '1');
        assert.ok((await page.locator('.doc .md-plain').textContent()).includes(c.shows));
        assert.strictEqual(await page.locator('.doc h1').textContent(), '坏单');
        if (c === HOSTILE[0]) await shot(page, 'markdown-hostile-sheet');
        // The refresh goes on drawing (it neither throws nor hangs on the text).
        await refreshes(page, 2);
        assert.strictEqual(await page.locator('#listBody [data-sel="x.md"]').count(), 1);
      } finally {
        fs.rmSync(f.ws.sheetPath('confirm', 'x.md'));
      }
      await until(() => page.locator('#listBody [data-sel]').count().then((n) => n === 0), 'the sheet gone');
    });
  }

  it('a long sheet shows its start as Markdown and all of it as plain text on request', async () => {
    f.ws.sheet('confirm', 'long.md', { task: taskId, title: '长单', body: LONG, mtime: NOW - 60 });
    await until(() => page.locator('#listBody [data-sel="long.md"]').count(), 'the sheet listed');
    await page.locator('#listBody [data-sel="long.md"] .row-title').click();
    await until(() => page.locator('.doc .md-cut').count(), 'the cut note');
    assert.ok((await page.locator('.doc strong').count()) > 100, 'the start is Markdown');
    assert.ok(!(await page.locator('.doc').textContent()).includes('最后一段。'));
    assert.match(await page.locator('.doc .md-cut span').textContent(), /^只显示了开头 1[56] KB，共 \d+ KB$/);
    await page.locator('.doc .md-cut').scrollIntoViewIfNeeded();
    await shot(page, 'markdown-long-sheet-cut');
    await page.locator('.doc .md-cut button').click();
    await until(() => page.locator('.doc .md-plain').count(), 'all of it');
    const all = await page.locator('.doc .md-plain').textContent();
    assert.ok(all.includes('最后一段。') && all.includes('第 0 段，有**粗体**'), 'the whole text, as it is');
    assert.strictEqual(await page.locator('.doc .md-cut').count(), 0);
    await refreshes(page, 1);
    assert.strictEqual(await page.locator('.doc .md-plain').count(), 1, 'stays whole across refreshes');
    fs.rmSync(f.ws.sheetPath('confirm', 'long.md'));
  });

  it('a transcript holding them all draws every step', async () => {
    await page.locator(`#nav [data-task="${taskId}"]`).click();
    await until(() => page.locator('.steps .step').count().then((n) => n === HOSTILE.length + 2), 'every step', 15000);
    const plain = await page.locator('.steps .step .md-plain').allTextContents();
    assert.strictEqual(plain.length, HOSTILE.length);
    HOSTILE.forEach((c, i) => assert.ok(plain[i].includes(c.shows), c.what));
    assert.strictEqual(await page.locator('.steps .step.k-done strong').textContent(), '做完了');
    const long = page.locator('.steps .step').nth(HOSTILE.length);
    assert.strictEqual(await long.locator('.md-cut').count(), 1);
    await long.locator('.md-cut').scrollIntoViewIfNeeded();
    await shot(page, 'markdown-transcript');
    await long.locator('.md-cut button').click();
    await until(() => long.locator('.md-plain').textContent().then((x) => x.includes('最后一步。')).catch(() => false), 'the long step whole');
    await refreshes(page, 1);
    assert.deepStrictEqual(page.errors, []);
  });
});
