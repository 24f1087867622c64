'use strict';
// What runs cost and holds on automatic runs, in a real browser against ferrule in web mode:
// the cost in run rows, the transcript header and the History totals (an estimate marked
// "≈"), today's cost in the sidebar, and a sign-in failure of the real agent CLI that holds
// automatic runs until "Try again".
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { startFerrule, startAgent, startBrowser, openPage, until, refreshes, shot, write, stopAll } = require('./lib/harness');

const pad = (n) => String(n).padStart(2, '0');
function rfc3339(d) {
  const off = -d.getTimezoneOffset();
  const sign = off >= 0 ? '+' : '-';
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}` +
    `${sign}${pad(Math.floor(Math.abs(off) / 60))}:${pad(Math.abs(off) % 60)}`;
}

describe('run costs and holds', () => {
  let f;
  let agent;
  let browser;
  let page;
  const ids = {};

  before(async () => {
    f = await startFerrule({
      async prepare(ws, { dir, home }) {
        ids.paid = ws.task('甲 记账', { schedule: '每天 03:00' });
        ids.login = ws.task('乙 登录', { schedule: '每天 03:00' });
        const log = path.join(ws.root, '.workhand', 'logs', 'none.jsonl');
        // Started a minute ago at most, so they count for today whatever the hour.
        const now = Date.now() - 60000;
        const base = { task_id: ids.paid, task: '甲 记账', status: 'ok', log };
        const lines = [
          // Written before runs were accounted: no cost members at all.
          { ...base, id: 1, summary: '旧的一次', start: rfc3339(new Date(now - 40 * 86400000)) },
          { ...base, id: 2, summary: '按量计费', start: rfc3339(new Date(now - 2000)), cost_usd: 0.0421,
            tokens: { input: 1200, output: 300, cache_read: 10000, cache_write: 800 }, turns: 3, session: 's-1', api_error: null, estimate: false },
          { ...base, id: 3, summary: '订阅估算', start: rfc3339(new Date(now - 1000)), cost_usd: 0.42,
            tokens: { input: 10, output: 5, cache_read: 0, cache_write: 0 }, turns: 1, session: 's-2', api_error: null, estimate: true },
          { ...base, id: 4, summary: '额度用完', status: 'limited', start: rfc3339(new Date(now)), cost_usd: 0,
            tokens: null, turns: 1, session: 's-3', api_error: 429, estimate: false },
        ];
        write(path.join(ws.root, '.workhand', 'runs.jsonl'),
          lines.map((r) => JSON.stringify({ end: r.start, ...r }) + '\n').join(''));
        agent = await startAgent(dir, home, [], {
          fail: { status: 401, type: 'authentication_error', message: 'invalid x-api-key', headers: { 'x-should-retry': 'false' } },
        });
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f, agent));

  it('shows each run\'s cost, the estimate, the totals and today in the sidebar', async () => {
    await page.evaluate(() => go('recent'));
    await until(() => page.evaluate(() => document.querySelectorAll('#listBody .run-row').length === 4), 'four run rows');
    await until(() => page.evaluate(() => !!document.querySelector('#listBody .cost-totals')), 'totals');
    const rows = await page.evaluate(() => [...document.querySelectorAll('#listBody .run-row')].map((r) => ({
      tag: r.querySelector('.tag').textContent,
      cost: (r.querySelector('.run-cost') || { textContent: '' }).textContent,
    })));
    assert.deepStrictEqual(rows, [
      { tag: '用量上限', cost: '' },
      { tag: '已完成', cost: '≈ $0.42 · 15 令牌' },
      { tag: '已完成', cost: '$0.04 · 12.3k 令牌' },
      { tag: '已完成', cost: '' },
    ]);
    const totals = await page.locator('#listBody .cost-totals').textContent();
    assert.match(totals, /今天≈ \$0\.463 次/);
    assert.match(totals, /30 天≈ \$0\.463 次/);
    assert.match(await page.locator('#sideState .today-cost').textContent(), /今天 \$0\.46/);
    // The transcript header names the cost, the tokens by kind and the turns.
    await page.locator('#listBody .run-row[data-run="2"]').click();
    await until(() => page.evaluate(() => !!document.querySelector('.steps-head')), 'transcript');
    assert.match(await page.locator('.steps-head').textContent(), /\$0\.04 · 输入 1\.2k · 输出 300 · 缓存 10\.8k · 3 轮/);
    await shot(page, 'accounting-history');
    // A task's view totals its own runs only.
    await page.evaluate((id) => go('task:' + id), ids.paid);
    await until(() => page.evaluate(() => !!document.querySelector('#listBody .cost-totals')), 'task totals');
    assert.match(await page.locator('#listBody .cost-totals').textContent(), /7 天≈ \$0\.463 次30 天≈ \$0\.463 次/);
    await page.evaluate((id) => go('task:' + id), ids.login);
    await until(() => page.evaluate(() => !!document.querySelector('#listBody .empty')), 'no runs yet');
    assert.strictEqual(await page.locator('#listBody .cost-totals').count(), 0);
    assert.deepStrictEqual(page.errors, []);
  });

  it('holds automatic runs after a refused sign-in until Try again', async () => {
    await f.api('run_now', { id: ids.login });
    await until(async () => {
      const ov = await f.api('overview');
      return ov.hold && ov.hold.reason === 'signin';
    }, 'a sign-in hold', 60000);
    const runs = await f.api('list_runs', { task: ids.login, limit: 5 });
    assert.strictEqual(runs[0].status, 'signin');
    await refreshes(page, 2);
    const banner = page.locator('#sideState .hold-banner');
    await until(() => banner.isVisible(), 'hold banner');
    assert.match(await banner.textContent(), /Claude Code 需要登录/);
    await shot(page, 'accounting-signin-hold');
    await banner.locator('[data-act="clear-hold"]').click();
    await until(async () => (await f.api('overview')).hold === null, 'hold lifted');
    await until(async () => (await page.locator('#sideState .hold-banner').count()) === 0, 'banner gone');
    assert.deepStrictEqual(page.errors, []);
  });

  it('saves the budgets and the stall window from Settings, and refuses a bad one', async () => {
    await page.evaluate(() => go('settings'));
    const daily = page.locator('#pref-daily_budget_usd');
    await until(() => daily.isVisible(), 'budget field');
    await daily.fill('2.5');
    await daily.dispatchEvent('change');
    await until(async () => (await f.api('get_settings')).daily_budget_usd === 2.5, 'daily budget saved');
    const stall = page.locator('#pref-stall_min');
    await stall.fill('0');
    await stall.dispatchEvent('change');
    await until(() => page.evaluate(() => $('toast').textContent.includes('stall_min')), 'refusal names the key');
    assert.strictEqual((await f.api('get_settings')).stall_min, 15);
    await until(async () => (await stall.inputValue()) === '15', 'field shows the kept value');
    await daily.fill('');
    await daily.dispatchEvent('change');
    await until(async () => (await f.api('get_settings')).daily_budget_usd === null, 'budget cleared');
    await shot(page, 'accounting-settings');
    assert.deepStrictEqual(page.errors, []);
  });

  it('shows the hold and the statuses in English', async () => {
    await page.evaluate(() => { setLang('en'); render(true); });
    await page.evaluate(() => go('recent'));
    await until(() => page.evaluate(() => document.querySelectorAll('#listBody .run-row').length >= 4), 'rows');
    const tags = await page.evaluate(() => [...document.querySelectorAll('#listBody .run-row .tag')].map((e) => e.textContent));
    assert.ok(tags.includes('Usage limit'), tags.join());
    assert.ok(tags.includes('Sign-in needed'), tags.join());
  });
});
