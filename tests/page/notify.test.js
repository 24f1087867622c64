'use strict';
// Reaching the person in web mode: with the browser's permission granted, new sheets and
// failed runs show as browser notifications (one for several sheets, none for what was there
// when the page opened, none while switched off in Settings), and clicking one opens the sheet
// or the task's runs; Settings runs the notify command as a test and shows its failure, and
// says whether a keyring answers.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, until, refreshes, shot, write, stopAll } = require('./lib/harness');

/**
 * Records every Notification the page creates (title, body, the object itself) in
 * window.__notes, and still creates the real one.
 */
function recordNotifications() {
  const Real = window.Notification;
  window.__notes = [];
  class Recorded extends Real {
    constructor(title, options = {}) {
      super(title, options);
      window.__notes.push({ title, body: options.body, note: this });
    }
  }
  Object.defineProperty(window, 'Notification', { value: Recorded, configurable: true, writable: true });
}

const shown = (page) => page.evaluate(() => window.__notes.map((n) => ({ title: n.title, body: n.body })));

/** Waits until the page has polled the feed up to where the back end stands now. */
async function fedUpTo(page, f) {
  const { last } = await f.api('notifications');
  await until(() => page.evaluate((want) => REACH.after !== null && REACH.after >= want, last), 'feed polled to ' + last, 15000);
}

/**
 * Starts ferrule with a stand-in agent that fails at once, and a page allowed to notify whose
 * notifications are recorded, fed up to where the back end stands.
 */
async function startNotifying({ ferrule = {}, browser: browserOptions = {}, prepare = () => {} } = {}) {
  const f = await startFerrule({
    ...ferrule,
    prepare: async (ws, env) => {
      await prepare(ws, env);
      write(path.join(env.home, '.local/bin/claude'), '#!/bin/sh\ncat >/dev/null\necho broken >&2\nexit 1\n');
      fs.chmodSync(path.join(env.home, '.local/bin/claude'), 0o755);
    },
  });
  const browser = await startBrowser(browserOptions);
  await browser.context.grantPermissions(['notifications'], { origin: f.origin });
  await browser.context.addInitScript(recordNotifications);
  const page = await openPage(browser.context, f);
  await fedUpTo(page, f);
  return { f, browser, page };
}

describe('browser notifications and the notify command', () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    ({ f, browser, page } = await startNotifying({
      prepare: (ws) => {
        taskId = ws.task('日报', { schedule: '每天 09:00', enabled: false });
        ws.sheet('confirm', 'old.md', { task: taskId, title: '早就在的单子' });
      },
    }));
  });
  after(() => stopAll(browser, f));

  it('shows a new confirmation sheet once, and the click opens it', async () => {
    f.ws.sheet('confirm', 'new.md', { task: taskId, title: '删除旧分支' });
    await until(async () => (await shown(page)).length === 1, 'one notification', 20000);
    assert.deepStrictEqual(await shown(page), [{ title: '日报 等待确认', body: '删除旧分支' }]);
    await refreshes(page, 1);
    await page.evaluate(() => go('recent'));
    await page.evaluate(() => window.__notes[0].note.onclick());
    await until(() => page.evaluate(() => S.view === 'confirm' && S.sel === 'new.md'), 'the sheet opened');
    assert.deepStrictEqual(page.errors, []);
  });

  it('makes one notification for several sheets at once', async () => {
    await page.evaluate(() => (window.__notes.length = 0));
    f.ws.sheet('confirm', 'a.md', { task: taskId, title: '发版' });
    f.ws.sheet('confirm', 'b.md', { task: taskId, title: '改权限' });
    await until(async () => (await shown(page)).length >= 1, 'a notification', 20000);
    await fedUpTo(page, f);
    const notes = await shown(page);
    assert.strictEqual(notes.length, 1, JSON.stringify(notes));
    assert.strictEqual(notes[0].title, '2 张单子在等你');
    assert.match(notes[0].body, /日报：发版/);
    assert.match(notes[0].body, /日报：改权限/);
  });

  it('shows a failed run, and the click opens the task', async () => {
    await page.evaluate(() => (window.__notes.length = 0));
    await f.api('run_now', { id: taskId });
    await until(async () => (await shown(page)).some((n) => n.title === '日报 失败'), 'the failure notification', 30000);
    await page.evaluate(() => window.__notes.find((n) => n.title === '日报 失败').note.onclick());
    await until(() => page.evaluate((id) => S.view === 'task:' + id, taskId), 'the task opened');
  });

  it('shows nothing while switched off in Settings', async () => {
    await page.locator('#brand').click();
    await until(() => page.locator('#browserNotify').count(), 'the switch in Settings');
    assert.ok(await page.locator('#browserNotify').isChecked());
    await page.locator('#browserNotify + .switch').click();
    await until(async () => (await f.api('get_settings')).browser_notify === false, 'the preference saved');
    await page.evaluate(() => (window.__notes.length = 0));
    f.ws.sheet('confirm', 'quiet.md', { task: taskId, title: '不该弹出' });
    await until(async () => (await f.api('notifications', { after: 0 })).items.some((n) => n.body === '不该弹出'), 'the back end noticed');
    await fedUpTo(page, f);
    assert.deepStrictEqual(await shown(page), []);
    await page.locator('#browserNotify + .switch').click();
    await until(async () => (await f.api('get_settings')).browser_notify === true, 'switched back on');
  });

  it('runs the notify command as a test and shows its failure in Settings', async () => {
    const record = path.join(f.dir, 'sent.txt');
    const input = page.locator('#notifyCmd');
    await input.fill(`printf '%s|%s' "$FERRULE_EVENT" "$FERRULE_TITLE" > '${record}'`);
    await page.locator('[data-act="reach-cmd-test"]').click();
    await until(() => fs.existsSync(record) && fs.readFileSync(record, 'utf8'), 'the command ran');
    assert.strictEqual(fs.readFileSync(record, 'utf8'), 'test|ferrule 测试通知');
    await page.locator('[data-act="reach-cmd-save"]').click();
    await until(async () => (await f.api('get_settings')).notify_cmd.includes('sent.txt'), 'the command saved');

    await input.fill("echo 'no route to host' >&2; exit 7");
    await page.locator('[data-act="reach-cmd-test"]').click();
    await until(() => page.locator('#notifyCmdError').count(), 'the failure shown');
    const text = await page.locator('#notifyCmdError').textContent();
    assert.match(text, /退出码 7/);
    assert.match(text, /no route to host/);
    await until(() => page.locator('#keyringState .reach-ok, #keyringState .reach-bad').count(), 'the keyring state');
    await page.locator('#keyringState').scrollIntoViewIfNeeded();
    await shot(page, 'settings-notify');
    assert.deepStrictEqual(page.errors, []);
  });
});

// The back end here runs in English (a C locale); a Japanese page shows ferrule's own texts of
// a notification in Japanese, sheet titles and the agent's output as they are.
describe("browser notifications in the page's language", () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    ({ f, browser, page } = await startNotifying({
      ferrule: { settings: { lang: '' }, env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } },
      browser: { locale: 'ja-JP' },
      prepare: (ws) => {
        taskId = ws.task('日报', { schedule: '每天 09:00', enabled: false });
      },
    }));
  });
  after(() => stopAll(browser, f));

  it('a new sheet and a failed run', async () => {
    f.ws.sheet('confirm', 'new.md', { task: taskId, title: '删除旧分支' });
    await until(async () => (await shown(page)).length === 1, 'the sheet notification', 20000);
    assert.deepStrictEqual(await shown(page), [{ title: '日报 が確認を待っています', body: '删除旧分支' }]);
    await f.api('run_now', { id: taskId });
    await until(async () => (await shown(page)).length === 2, 'the failure notification', 30000);
    const [, failed] = await shown(page);
    assert.deepStrictEqual(failed, { title: '日报 失敗', body: 'Claude Code が異常終了しました（終了コード 1）：broken' });
    // What the back end sent was English.
    const { items } = await f.api('notifications', { after: 0 });
    assert.strictEqual(items.find((n) => n.event === 'run_failed').title, '日报 failed');
    assert.deepStrictEqual(page.errors, []);
  });
});
