'use strict';
// The page's language in web mode: "System" follows the browser's language (not the server's),
// a Japanese page breaks its lines between phrases, and ferrule's own run texts follow the
// page's language whatever language the server wrote them in.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { startFerrule, startBrowser, openPage, stopAll } = require('./lib/harness');

describe('language of the page', () => {
  let f;
  before(async () => {
    f = await startFerrule({ settings: { lang: '' }, env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' } });
  });
  after(() => stopAll(f));

  const cases = [
    { locale: 'ja-JP', title: '確認待ち', lang: 'ja-JP', wordBreak: 'auto-phrase' },
    { locale: 'en-US', title: 'To confirm', lang: 'en-US', wordBreak: 'normal' },
    { locale: 'zh-CN', title: '待确认', lang: 'zh-CN', wordBreak: 'normal' },
  ];
  for (const c of cases) {
    it(`"System" in a ${c.locale} browser shows the page in its language`, async () => {
      const browser = await startBrowser({ locale: c.locale });
      try {
        const page = await openPage(browser.context, f);
        await page.locator('#listTitle', { hasText: c.title }).waitFor();
        assert.strictEqual(await page.evaluate(() => document.documentElement.lang), c.lang);
        assert.strictEqual(await page.evaluate(() => getComputedStyle(document.body).wordBreak), c.wordBreak);
        assert.deepStrictEqual(page.errors, []);
      } finally {
        await browser.close();
      }
    });
  }
});

// Run records keep ferrule's own summaries in the language the server ran in, with their Chinese
// source beside them; the page shows them in its own language. The server here runs in English
// (a C locale) and the browser is Japanese or Chinese.
describe("ferrule's own run texts in the page's language", () => {
  let f;
  let tid;
  before(async () => {
    f = await startFerrule({
      settings: { lang: '' },
      env: { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' },
      prepare: (ws) => {
        tid = ws.task('日报');
        ws.history([
          { id: 1, task_id: tid, task: '日报', status: 'ok', summary: 'Fixed the login banner' },
          { id: 2, task_id: tid, task: '日报', status: 'stopped', summary: 'Stopped manually', summary_key: '已手动停止' },
          {
            id: 3, task_id: tid, task: '日报', status: 'timeout', summary: 'Ended at its time limit of 1 min',
            summary_key: '超过 {n} 分钟，已结束', summary_vars: { n: '1' },
          },
          { id: 4, task_id: tid, task: '日报', status: 'stopped', summary: 'Stopped manually (an older line)' },
          {
            id: 5, task_id: tid, task: '日报', status: 'failed', summary: 'Claude Code exited abnormally (exit code 2): {x} boom',
            summary_key: 'Claude Code 异常退出（退出码 {code}）：{x}', summary_vars: { code: '2', x: '{x} boom' },
            steps: [
              { t: '09:00:00', kind: 'say', text: 'Started “日报”', key: '开始运行「{name}」', vars: { name: '日报' } },
              { t: '09:00:01', kind: 'say', text: 'API overloaded, retry 1 of 10', key: 'API 过载，第 {n} 次重试（共 {max} 次）', vars: { n: '1', max: '10' } },
              { t: '09:00:02', kind: 'say', text: 'Looking at the banner' },
              { t: '09:00:03', kind: 'err', text: 'Claude Code exited abnormally (exit code 2): {x} boom', key: 'Claude Code 异常退出（退出码 {code}）：{x}', vars: { code: '2', x: '{x} boom' } },
            ],
          },
        ]);
      },
    });
  });
  after(() => stopAll(f));

  const cases = [
    {
      locale: 'ja-JP',
      rows: ['Fixed the login banner', '手動で停止しました', '1 分を超えたため終了しました', 'Stopped manually (an older line)', 'Claude Code が異常終了しました（終了コード 2）：{x} boom'],
      steps: ['「日报」を開始', 'API が混み合っています。再試行 1 / 10', 'Looking at the banner', 'Claude Code が異常終了しました（終了コード 2）：{x} boom'],
    },
    {
      locale: 'zh-CN',
      rows: ['Fixed the login banner', '已手动停止', '超过 1 分钟，已结束', 'Stopped manually (an older line)', 'Claude Code 异常退出（退出码 2）：{x} boom'],
      steps: ['开始运行「日报」', 'API 过载，第 1 次重试（共 10 次）', 'Looking at the banner', 'Claude Code 异常退出（退出码 2）：{x} boom'],
    },
  ];
  for (const c of cases) {
    it(`a ${c.locale} page shows the run list and transcript in its language, the agent's words and older lines as written`, async () => {
      const browser = await startBrowser({ locale: c.locale });
      try {
        const page = await openPage(browser.context, f);
        await page.evaluate(() => go('recent'));
        await page.locator('.run-row').nth(4).waitFor();
        // Newest first: run 5 down to run 1.
        const rows = await page.locator('.run-row .row-sub').allTextContents();
        assert.deepStrictEqual(rows, [...c.rows].reverse());
        await page.locator('.run-row[data-run="5"]').click();
        await page.locator('.step').nth(3).waitFor();
        const steps = await page.locator('.step .sx').allTextContents();
        assert.deepStrictEqual(steps.map((s) => s.trim()), c.steps);
        assert.deepStrictEqual(page.errors, []);
      } finally {
        await browser.close();
      }
    });
  }
});
