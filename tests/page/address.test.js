'use strict';
// Addresses of the page: each view, task, run and sheet has one; Reload stays where the person
// was, Back and Forward move between views, and an address opened in a new tab shows its place.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { startFerrule, startBrowser, openPage, until, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);

describe('addresses', () => {
  let f;
  let browser;
  let page;
  const ids = {};

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        ids.a = ws.task('甲 任务', { schedule: '每 30 分钟' });
        ids.b = ws.task('乙 任务', { schedule: '每 30 分钟' });
        ws.sheet('confirm', '第一张.md', { task: ids.a, title: '第一张', mtime: NOW - 300 });
        ws.sheet('confirm', '第二张.md', { task: ids.a, title: '第二张', mtime: NOW - 200 });
        ws.history([
          { id: 11, task_id: ids.a, task: '甲 任务', summary: '较早的一次' },
          { id: 12, task_id: ids.a, task: '甲 任务', summary: '较新的一次' },
          { id: 13, task_id: ids.b, task: '乙 任务', summary: '乙的一次' },
        ]);
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  const hash = () => page.evaluate(() => location.hash);
  const state = () => page.evaluate(() => ({ view: S.view, sel: S.sel, run: S.runId, tab: S.tab }));
  const waitState = (want) => until(async () => {
    const s = await state();
    return Object.entries(want).every(([k, v]) => s[k] === v) && s;
  }, JSON.stringify(want));

  it('writes the address of each place the person opens', async () => {
    await waitState({ view: 'confirm', sel: '第一张.md' });
    // The address follows the first render, so it is awaited like every later one.
    await until(async () => decodeURIComponent(await hash()) === '#/confirm/第一张.md', 'first sheet address');
    await page.locator('[data-sel="第二张.md"] .row-title').click();
    await until(async () => decodeURIComponent(await hash()) === '#/confirm/第二张.md', 'sheet address');
    await page.locator(`#nav [data-task="${ids.a}"]`).click();
    await until(async () => (await hash()) === `#/task/${ids.a}/run/12`, 'task address with its newest run');
    await page.locator('[data-run="11"]').click();
    await until(async () => (await hash()) === `#/task/${ids.a}/run/11`, 'an older run');
    await page.locator('[data-tab=edit]').click();
    await until(async () => (await hash()) === `#/task/${ids.a}/edit`, 'the editor tab');
    for (const [v, want] of [['recent', '#/recent'], ['trash', '#/trash'], ['running', '#/running']]) {
      await page.locator(`.nav-item[data-view=${v}]`).click();
      await until(async () => (await hash()) === want, want);
    }
  });

  it('Reload stays where the person was', async () => {
    const cases = [
      { address: `#/task/${ids.a}/run/11`, want: { view: 'task:' + ids.a, run: 11, tab: 'runs' }, shown: '.steps-head' },
      { address: `#/task/${ids.b}/edit`, want: { view: 'task:' + ids.b, tab: 'edit' }, shown: '#tk-name' },
      { address: '#/confirm/' + encodeURIComponent('第二张.md'), want: { view: 'confirm', sel: '第二张.md' }, shown: '.doc' },
      { address: '#/run/13', want: { view: 'recent', run: 13 }, shown: '.steps-head' },
      { address: '#/settings', want: { view: 'settings' }, shown: '.settings' },
    ];
    for (const c of cases) {
      await page.evaluate((a) => history.replaceState(null, '', a), c.address);
      await page.reload();
      await page.waitForFunction(() => typeof S === 'object' && S.ov !== null);
      await waitState(c.want);
      await page.locator(c.shown).first().waitFor();
      assert.strictEqual(await hash(), c.address, 'the address survives the reload');
    }
  });

  it('Back and Forward move between views inside the page', async () => {
    await page.locator('.nav-item[data-view=confirm]').click();
    await waitState({ view: 'confirm' });
    await page.locator(`#nav [data-task="${ids.b}"]`).click();
    await waitState({ view: 'task:' + ids.b, run: 13 });
    await page.locator('.nav-item[data-view=recent]').click();
    await waitState({ view: 'recent' });
    await page.goBack();
    await waitState({ view: 'task:' + ids.b, run: 13 });
    await page.goBack();
    await waitState({ view: 'confirm' });
    await page.goForward();
    await waitState({ view: 'task:' + ids.b });
    assert.ok(page.url().startsWith(f.origin), 'Back stayed inside the page: ' + page.url());
  });

  it('an address typed while the page still draws the view being left is the one opened', async () => {
    await waitState({ view: 'task:' + ids.b });
    const want = `#/task/${ids.a}/edit`;
    // A drawing between the address change and its hashchange (a view still loading) must not
    // write the old view's address over the new one.
    await page.evaluate((a) => {
      location.hash = a;
      render();
    }, want);
    await waitState({ view: 'task:' + ids.a, tab: 'edit' });
    await page.locator('#tk-name').waitFor();
    assert.strictEqual(await hash(), want);
    await page.goBack();
    await waitState({ view: 'task:' + ids.b });
    assert.deepStrictEqual(page.errors, []);
  });

  it('an address opened in a new tab of the signed-in browser shows its place; a wrong one the first view', async () => {
    const tab = await openPage(browser.context, f, { url: `${f.origin}/#/task/${ids.a}/run/11` });
    await until(() => tab.evaluate(() => S.runId === 11 && document.querySelector('.steps-head') !== null), 'run 11 open');
    assert.strictEqual(await tab.evaluate(() => S.view), 'task:' + ids.a);
    assert.ok((await tab.locator('.steps-head').textContent()).includes('甲 任务'));
    await tab.evaluate(() => {
      location.hash = '#/nothing/here';
    });
    await until(() => tab.evaluate(() => S.view === 'confirm'), 'the first view for an unknown address');
    assert.deepStrictEqual(tab.errors, []);
    await tab.close();
  });
});
