'use strict';
// Web sign-in in a real browser: the printed address's one-time code is traded for an HttpOnly
// session cookie and kept nowhere; without a session (a used or wrong code, a bookmark, a tab
// left open while ferrule restarted) the page says so, in the browser's language, instead of
// showing an empty workspace.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { startFerrule, startBrowser, openPage, until, refreshes, shot, stopAll } = require('./lib/harness');

const BANNER = {
  'zh-CN': '没有登录，或 ferrule 已经重启：请打开 ferrule 最新打印的地址（ferrule web: http://…）',
  'en-US': 'Not signed in, or ferrule has restarted: open the newest address ferrule printed (ferrule web: http://…).',
  'ja-JP': 'サインインしていないか、ferrule が再起動しました。ferrule が最後に表示したアドレス（ferrule web: http://…）を開いてください。',
};

describe('web sign-in', () => {
  let f;
  let used;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        const id = ws.task('整理 issue');
        ws.sheet('confirm', 'a.md', { task: id, title: '甲单' });
      },
    });
  });
  after(() => stopAll(f));

  /** What the page shows: the banner's text, and whether its window and list are visible. */
  const looks = (page) =>
    page.evaluate(() => ({
      banner: document.getElementById('signedOut')?.textContent ?? null,
      app: getComputedStyle(document.querySelector('.app')).visibility,
    }));

  it('trades the printed code for an HttpOnly session cookie and keeps the code nowhere', async () => {
    const browser = await startBrowser();
    try {
      used = f.code();
      const sent = [];
      browser.context.on('request', (r) => sent.push({ path: new URL(r.url()).pathname, auth: r.headers().authorization }));
      const page = await openPage(browser.context, f, { url: `${f.origin}/#token=${used}` });
      await until(() => page.locator('#listBody [data-sel="a.md"]').count(), 'the sheet listed');
      assert.ok(!page.url().includes(used), 'the code is gone from the address: ' + page.url());
      assert.deepStrictEqual(await looks(page), { banner: null, app: 'visible' });
      const [cookie, ...more] = await browser.context.cookies(f.origin);
      assert.deepStrictEqual(more, []);
      assert.deepStrictEqual([cookie.name, cookie.httpOnly, cookie.sameSite, cookie.path], ['ferrule_session', true, 'Strict', '/']);
      assert.ok(![used, f.token].includes(cookie.value), 'the session is no code');
      const stored = await page.evaluate(() => JSON.stringify([{ ...sessionStorage }, { ...localStorage }, document.cookie]));
      assert.ok(!stored.includes(used) && !stored.includes(f.token), stored);
      assert.ok(sent.some((r) => r.path === '/signin'));
      assert.deepStrictEqual(sent.filter((r) => r.auth !== undefined), [], 'no call carries a token');
      // A new address is printed for the next sign-in; a reload keeps the session.
      assert.notStrictEqual(await f.nextCode(used), used);
      await page.reload();
      await page.waitForFunction(() => S.ov !== null && document.querySelector('#listBody [data-sel]'));
      assert.deepStrictEqual(await looks(page), { banner: null, app: 'visible' });
    } finally {
      await browser.close();
    }
  });

  // Addresses that do not sign in, in a browser with no session: the banner in the browser's
  // language, and nothing of the workspace (no lists that look empty).
  const refused = [
    { what: 'a code used before', url: () => `${f.origin}/#token=${used}`, locale: 'zh-CN' },
    { what: 'no code (a bookmark)', url: () => `${f.origin}/`, locale: 'zh-CN' },
    { what: 'a wrong code', url: () => `${f.origin}/#token=wrong`, locale: 'zh-CN' },
    { what: 'no code, in English', url: () => `${f.origin}/`, locale: 'en-US' },
    { what: 'no code, in Japanese', url: () => `${f.origin}/`, locale: 'ja-JP' },
  ];
  for (const c of refused) {
    it(`${c.what}: the page says it is not signed in and shows no workspace`, async () => {
      const browser = await startBrowser({ locale: c.locale });
      try {
        const page = await openPage(browser.context, f, { url: c.url(), signedIn: false });
        await refreshes(page, 1);
        assert.deepStrictEqual(await looks(page), { banner: BANNER[c.locale], app: 'hidden' });
        assert.ok(await page.locator('#signedOut').isVisible());
        assert.strictEqual(await page.locator('#listBody [data-sel]').count(), 0);
        assert.ok(!page.url().includes('#token'), page.url());
        assert.deepStrictEqual(await browser.context.cookies(f.origin), []);
        await shot(page, `signin-refused-${c.locale}-${c.what.replace(/\W+/g, '-')}`);
        assert.deepStrictEqual(page.errors, []);
      } finally {
        await browser.close();
      }
    });
  }

  it('a tab left open while ferrule restarts shows the banner; the newest address signs in again', async () => {
    const browser = await startBrowser();
    try {
      const page = await openPage(browser.context, f);
      await until(() => page.locator('#listBody [data-sel="a.md"]').count(), 'the sheet listed');
      await f.restart();
      await until(async () => (await looks(page)).banner === BANNER['zh-CN'], 'the banner after the restart', 15000);
      assert.strictEqual((await looks(page)).app, 'hidden');
      await shot(page, 'signin-restarted');
      // The new address in the same tab changes only the fragment: the page signs in anew.
      await page.goto(`${f.origin}/#token=${f.code()}`);
      // (The page reloads meanwhile: a look during the reload counts as none.)
      await until(async () => (await looks(page).catch(() => ({}))).banner === null, 'the banner gone');
      await page.waitForFunction(() => typeof S === 'object' && S.ov !== null && document.querySelector('#listBody [data-sel]'));
      assert.deepStrictEqual(await looks(page), { banner: null, app: 'visible' });
      assert.ok(!page.url().includes('#token'), page.url());
    } finally {
      await browser.close();
    }
  });
});
