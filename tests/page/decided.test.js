'use strict';
// Deciding with a way back, and the decided sheets kept in sight: a decision waits five seconds
// with Undo in its toast (a closing page sends it at once); the decided view shows each sheet
// with its decision, note and time, read only; a sheet whose task is missing says so.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { startFerrule, startBrowser, openPage, until, sleep, refreshes, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);

describe('deciding with Undo, and decided sheets', () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        taskId = ws.task('修 bug', { enabled: false });
        ws.sheet('confirm', 'undo.md', { task: taskId, title: '撤销的单子', body: '要撤销的。\n', mtime: NOW - 500 });
        ws.sheet('confirm', 'keep.md', { task: taskId, title: '留下的单子', body: '决定的。\n', mtime: NOW - 400 });
        ws.sheet('confirm', 'close.md', { task: taskId, title: '关页的单子', mtime: NOW - 300 });
        ws.sheet('confirm', 'orphan.md', { task: 't-gone', title: '没主的单子', mtime: NOW - 200 });
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  const decides = (from) => page.calls.slice(from).filter((c) => c.cmd === 'decide');
  const rows = () => page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel));

  it('Undo in the toast takes the decision back before it is sent', async () => {
    await page.locator('[data-sel="undo.md"] .row-title').click();
    await page.locator('#note').fill('先别做');
    const from = page.calls.length;
    await page.locator('.decide [data-dec="同意做"]').click();
    await page.locator('#toast.show button').waitFor();
    assert.strictEqual(await page.locator('#toast .toast-text').textContent(), '已记录「同意做」，「修 bug」会接着处理');
    assert.ok(!(await rows()).includes('undo.md'), 'gone from the list at once');
    await refreshes(page, 1);
    assert.ok(fs.existsSync(f.ws.sheetPath('confirm', 'undo.md')), 'not decided yet');
    assert.deepStrictEqual(decides(from), []);
    await page.locator('#toast button').click();
    await until(async () => (await rows()).includes('undo.md'), 'the sheet back in the list');
    assert.strictEqual(await page.evaluate(() => S.sel), 'undo.md');
    assert.strictEqual(await page.locator('#note').inputValue(), '先别做', 'the note comes back');
    await sleep(5500);
    assert.deepStrictEqual(decides(from), [], 'nothing sent after the Undo time either');
    assert.ok(fs.existsSync(f.ws.sheetPath('confirm', 'undo.md')));
  });

  it('without Undo the decision is sent once the toast is gone', async () => {
    await page.locator('[data-sel="keep.md"] .row-title').click();
    await page.locator('#note').fill('按方案二');
    const from = page.calls.length;
    await page.locator('.decide [data-dec="同意做"]').click();
    await page.locator('#toast.show').waitFor();
    await until(() => decides(from).length, 'decide sent', 9000);
    assert.strictEqual(await page.locator('#toast.show button').count(), 0, 'sent when the Undo toast is gone');
    assert.deepStrictEqual(decides(from)[0].args, { kind: 'confirm', files: ['keep.md'], decision: '同意做', note: '按方案二' });
    await until(() => fs.existsSync(f.ws.decidedPath('confirm', 'keep.md')), 'filed as decided');
  });

  it('a page that closes sends its waiting decision at once', async () => {
    const tab = await openPage(browser.context, f);
    await tab.locator('[data-sel="close.md"] .row-title').click();
    await tab.locator('.decide [data-dec="不做"]').click();
    await tab.locator('#toast.show button').waitFor();
    await tab.close();
    await until(() => fs.existsSync(f.ws.decidedPath('confirm', 'close.md')), 'decided on closing');
  });

  it('a sheet whose task is missing says no task will act on it', async () => {
    await page.locator('[data-sel="orphan.md"] .row-title').click();
    await until(async () => (await page.locator('.doc').textContent()).includes('找不到任务「t-gone」：决定后没有任务会接着处理'), 'the missing task line');
    await page.locator('.decide [data-dec="同意做"]').click();
    assert.strictEqual(await page.locator('#toast .toast-text').textContent(), '已记录「同意做」');
  });

  it('the decided view lists decided sheets, newest first, read only with decision, note and time', async () => {
    await until(() => fs.existsSync(f.ws.decidedPath('confirm', 'orphan.md')), 'orphan decided', 9000);
    await page.locator('.nav-item[data-view=decided]').click();
    await until(async () => (await page.locator('#listBody .row-title').allTextContents()).length === 3, 'three decided');
    assert.deepStrictEqual(await page.locator('#listBody .row-title').allTextContents(), ['没主的单子', '关页的单子', '留下的单子']);
    await page.locator('#listBody .row', { hasText: '留下的单子' }).click();
    const doc = await page.locator('.doc').textContent();
    for (const s of ['留下的单子', '同意做', '按方案二', '决定的。', '来自「修 bug」']) assert.ok(doc.includes(s), `${s} in ${doc}`);
    assert.match(doc, /\d\d:\d\d 决定/);
    assert.strictEqual(await page.locator('#detailBody [data-dec], #detailBody input, #detailBody textarea').count(), 0, 'read only');
    assert.strictEqual(await page.evaluate(() => location.hash), '#/decided/confirm/keep.md');
    assert.deepStrictEqual(page.errors, []);
  });
});
