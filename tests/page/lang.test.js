'use strict';
// The page's language in web mode: "System" follows the browser's language (not the server's),
// and a Japanese page breaks its lines between phrases.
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
