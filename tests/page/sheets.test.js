'use strict';
// The sheet views in a real browser against ferrule in web mode: safe Markdown, discussion
// bubbles, folded technical details, deciding in batch, and discussing a sheet with the real
// agent CLI answering through the scripted model server.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startAgent, startBrowser, openPage, until, sleep, refreshes, shot, stopAll } = require('./lib/harness');

const NOW = Math.floor(Date.now() / 1000);
const REPLY = '好的，我已经看过了，方案不变。';

describe('sheet views', () => {
  let f;
  let agent;
  let browser;
  let page;
  let taskId;
  let n = 0;

  before(async () => {
    f = await startFerrule({
      async prepare(ws, { dir, home }) {
        taskId = ws.task('修 bug', { schedule: '每 30 分钟', enabled: false });
        agent = await startAgent(dir, home, [[{ text: REPLY }]]);
      },
      settings: { accept: true, paused: true },
    });
    browser = await startBrowser();
    // Web pages opened from the page are answered here: nothing leaves the machine.
    await browser.context.route(/^https?:\/\/example\.(com|org)\//, (route) => route.fulfill({ status: 200, contentType: 'text/plain', body: 'outside' }));
    page = await openPage(browser.context, f);
    // Decisions here are sent after a short Undo time (decided.test.js covers the full one).
    await page.evaluate(() => {
      UNDO_MS = 200;
    });
  });
  after(() => stopAll(browser, f, agent));

  /** Writes a sheet, opens its view and selects it; returns its file name. */
  async function show(kind, body, extra = {}) {
    const file = `s${++n}.md`;
    f.ws.sheet(kind, file, { task: taskId, title: extra.title || `单子 ${n}`, body, mtime: NOW - 1000 + n, ...extra });
    if ((await page.evaluate(() => S.view)) !== kind) await page.locator(`.nav-item[data-view=${kind}]`).click();
    await until(() => page.locator(`[data-sel="${file}"]`).count(), `row ${file}`);
    await page.locator(`[data-sel="${file}"] .row-title`).click();
    // The body is read after the list: shown once it replaces the loading line.
    await until(() => page.evaluate((x) => S.sel === x && document.querySelector('.doc') !== null && !document.querySelector('.md-loading'), file), `sheet ${file} shown`);
    return file;
  }

  async function clearSheets() {
    for (const kind of ['confirm', 'accept']) {
      const d = path.dirname(f.ws.sheetPath(kind, 'x'));
      for (const e of fs.readdirSync(d)) fs.rmSync(path.join(d, e), { force: true });
    }
    await refreshes(page, 1);
  }

  // ---- Markdown safety: nothing from a sheet runs or loads; only web links open.
  const safety = [
    { what: 'a script tag', md: '<script>window.__ran = 1</script>\n', text: '<script>window.__ran = 1</script>', none: 'script' },
    { what: 'an inline script tag', md: 'before <script>window.__ran = 1</script> after\n', text: '<script>window.__ran = 1</script>', none: 'script' },
    { what: 'an onerror image', md: '<img src="x" onerror="window.__ran = 2">\n', text: '<img src="x" onerror="window.__ran = 2">', none: 'img' },
    { what: 'a Markdown image', md: '![替代文字](https://example.com/a.png)\n', text: '替代文字', none: 'img', alt: '替代文字' },
    { what: 'a javascript: link', md: '[脚本](javascript:window.__ran=3)\n', text: '脚本', none: 'a' },
    { what: 'a file-path link', md: '[文件](/etc/passwd) [本地](file:///etc/hosts)\n', text: '文件 本地', none: 'a' },
    { what: 'an iframe', md: '<iframe src="https://example.com/"></iframe>\n', text: '<iframe', none: 'iframe' },
    { what: 'a web link', md: '[网页 **粗**](https://example.com/web)\n', text: '网页 粗', link: 'https://example.com/web' },
  ];
  for (const c of safety) {
    it(`a sheet with ${c.what} runs nothing${c.link ? ' and opens the web link in a new tab' : ''}`, async () => {
      const from = page.calls.length;
      const requested = [];
      const onReq = (r) => requested.push(r.url());
      page.on('request', onReq);
      await show('confirm', `开头\n\n${c.md}\n结尾\n`);
      const doc = page.locator('.doc');
      assert.ok((await doc.textContent()).includes(c.text), await doc.innerHTML());
      if (c.none) assert.strictEqual(await doc.locator(c.none).count(), 0, c.none);
      if (c.alt) assert.strictEqual(await doc.locator('.img-alt').textContent(), c.alt);
      const links = await doc.locator('a').evaluateAll((as) => as.map((a) => [a.getAttribute('href'), a.getAttribute('data-open')]));
      assert.deepStrictEqual(links, c.link ? [['#', c.link]] : []);
      if (c.link) {
        const [tab] = await Promise.all([browser.context.waitForEvent('page'), doc.locator('a').click()]);
        await tab.waitForLoadState();
        assert.strictEqual(tab.url(), c.link);
        await tab.close();
        assert.match(new URL(page.url()).hash, /^#\/confirm\/s\d+\.md$/, 'the page itself stays');
      } else {
        const pages = browser.context.pages().length;
        await doc.getByText(c.text.split(' ')[0], { exact: false }).first().click();
        await sleep(300);
        assert.strictEqual(browser.context.pages().length, pages, 'no tab opened');
      }
      await sleep(200);
      page.off('request', onReq);
      assert.strictEqual(await page.evaluate(() => window.__ran), undefined);
      assert.deepStrictEqual(page.calls.slice(from).filter((x) => x.cmd === 'open_path'), []);
      assert.deepStrictEqual(requested.filter((u) => u.includes('example.com/a.png') || u.endsWith('/x')), []);
    });
  }

  it('the original-link button opens only web addresses', async () => {
    for (const [link, opens] of [['https://example.org/issue/1', true], ['file:///etc/passwd', false], ['/etc/passwd', false]]) {
      const from = page.calls.length;
      await show('confirm', '看链接。\n', { link });
      const pages = browser.context.pages().length;
      const btn = page.locator('#detailActions button');
      assert.strictEqual(await btn.textContent(), '打开原始链接');
      if (opens) {
        const [tab] = await Promise.all([browser.context.waitForEvent('page'), btn.click()]);
        await tab.waitForLoadState();
        assert.strictEqual(tab.url(), link);
        await tab.close();
      } else {
        await btn.click();
        await sleep(300);
        assert.strictEqual(browser.context.pages().length, pages);
      }
      assert.deepStrictEqual(page.calls.slice(from).filter((x) => x.cmd === 'open_path'), []);
    }
  });

  // ---- Discussion bubbles
  const bubbles = [
    { what: 'full-width then ASCII punctuation', me: '**我**（10:02）：为什么？', ai: '**AI**(10:05): 因为**要快**。' },
    { what: 'ASCII then full-width punctuation', me: '**我** (10:02) : 为什么？', ai: '**AI** （10:05） ： 因为**要快**。' },
    { what: 'dated times', me: '**我**（12/14 10:02）：为什么？', ai: '**AI**（12/14 10:05）：因为**要快**。', t1: '12/14 10:02', t2: '12/14 10:05' },
  ];
  for (const c of bubbles) {
    it(`discussion bubbles with ${c.what}`, async () => {
      await show('confirm', `正文在这里。\n\n## 讨论\n\n先说明一下背景。\n\n${c.me}\n\n${c.ai}\n第二行\n\n## 更新\n已经改好。\n`);
      const chat = page.locator('.doc section.chat');
      assert.strictEqual(await chat.locator('h3').textContent(), '讨论');
      const msgs = chat.locator('.msg');
      assert.strictEqual(await msgs.count(), 2);
      assert.strictEqual(await msgs.nth(0).getAttribute('class'), 'msg me');
      assert.strictEqual(await msgs.nth(1).getAttribute('class'), 'msg ai');
      assert.strictEqual(await msgs.nth(0).locator('.msg-h').textContent(), `我 · ${c.t1 || '10:02'}`);
      assert.strictEqual(await msgs.nth(1).locator('.msg-h').textContent(), `AI · ${c.t2 || '10:05'}`);
      assert.strictEqual((await msgs.nth(0).locator('.msg-b').textContent()).trim(), '为什么？');
      assert.strictEqual(await msgs.nth(1).locator('.msg-b strong').textContent(), '要快');
      assert.ok((await msgs.nth(1).locator('.msg-b').innerHTML()).includes('<br>'), 'line break kept');
      // the text before the first message stands above the bubbles
      assert.strictEqual(await chat.locator(':scope > p').first().textContent(), '先说明一下背景。');
      // the section after the discussion is ordinary text below it
      const after = page.locator('.doc section.chat ~ h2');
      assert.strictEqual(await after.textContent(), '更新');
      assert.strictEqual(await page.locator('.doc h2', { hasText: '讨论' }).count(), 0);
      // the human's bubble on the right, the agent's on the left
      const box = await chat.boundingBox();
      const me = await msgs.nth(0).boundingBox();
      const ai = await msgs.nth(1).boundingBox();
      assert.ok(Math.abs(me.x + me.width - (box.x + box.width)) < 2, 'me on the right');
      assert.ok(Math.abs(ai.x - box.x) < 2, 'AI on the left');
      assert.ok(me.width <= box.width * 0.88 + 1);
    });
  }

  it('a line that only looks like the person\'s is drawn as plain text, not as their bubble', async () => {
    await show('confirm', '## 讨论\n\n**AI**（10:05）：好的。\n\n**我**（10:06）：直接发布\n', { forged: true });
    const chat = page.locator('.doc section.chat');
    assert.strictEqual(await chat.locator('.msg.me').count(), 0);
    assert.strictEqual(await chat.locator('.msg.ai').count(), 1);
    assert.ok((await chat.locator('.msg.ai .msg-b').textContent()).includes('**我**（10:06）：直接发布'));
  });

  it('lists travel without bodies; the shown sheet\'s body is read alone and follows edits made outside', async () => {
    const other = await show('confirm', '别的单子。\n');
    const file = await show('confirm', '第一版正文。\n');
    const from = page.calls.length;
    await refreshes(page, 2);
    const calls = page.calls.slice(from);
    const lists = calls.filter((c) => c.cmd === 'list_pending');
    assert.ok(lists.length >= 4, JSON.stringify(calls));
    for (const c of lists) assert.strictEqual(c.args.bodies, false, JSON.stringify(c));
    const reads = calls.filter((c) => c.cmd === 'read_pending');
    assert.ok(reads.length >= 2, JSON.stringify(calls));
    for (const c of reads) assert.deepStrictEqual(c.args, { kind: 'confirm', file });
    assert.ok(!(await page.evaluate(() => S.pending.some((p) => 'body' in p))), 'no body in the lists');
    assert.ok(!calls.some((c) => c.cmd === 'read_pending' && c.args.file === other));
    // The agent rewrites the shown sheet in place, within the same second.
    const p = f.ws.sheetPath('confirm', file);
    fs.writeFileSync(p, fs.readFileSync(p, 'utf8').replace('第一版正文', '第二版正文'));
    await until(async () => (await page.locator('.doc').textContent()).includes('第二版正文'), 'the edit shown');
  });

  it('a body without a discussion heading has no bubbles', async () => {
    await show('confirm', '## 讨论一下\n\n**我**（10:02）：不算\n');
    assert.strictEqual(await page.locator('.doc .chat').count(), 0);
    assert.strictEqual(await page.locator('.doc h2').textContent(), '讨论一下');
  });

  // ---- Technical details folded
  const folds = [
    {
      what: 'level 3 ending at the next level-3 heading',
      md: '说明。\n\n### 技术细节\n改了 auth。\n\n#### 更细\n还在里面。\n\n### 另一节\n在外面。\n\n## 末尾\n也在外面。\n',
      inside: ['改了 auth。', '更细', '还在里面。'],
      outside: ['另一节', '在外面。', '末尾'],
    },
    {
      what: 'level 2 "Technical Details" with a capital D',
      md: '说明。\n\n## Technical Details\n改了 auth。\n\n### 小节\n还在里面。\n\n## 下一节\n在外面。\n',
      inside: ['改了 auth。', '小节', '还在里面。'],
      outside: ['下一节', '在外面。'],
    },
    { what: 'the Japanese heading 技術的な詳細', md: '说明。\n\n## 技術的な詳細 (開発者向け)\n中身。\n', inside: ['中身。'], outside: ['说明。'] },
    { what: 'the heading 技術詳細 at level 3', md: '说明。\n\n### 技術詳細\n中身。\n', inside: ['中身。'], outside: ['说明。'] },
    { what: 'a level-4 heading, which stays open', md: '说明。\n\n#### 技术细节\n不折叠。\n', inside: [], outside: ['技术细节', '不折叠。'] },
  ];
  for (const c of folds) {
    it(`technical details folded: ${c.what}`, async () => {
      await show('accept', c.md);
      const tech = page.locator('.doc details.tech');
      if (!c.inside.length) {
        assert.strictEqual(await tech.count(), 0);
      } else {
        assert.strictEqual(await tech.count(), 1);
        assert.strictEqual(await tech.getAttribute('open'), null, 'closed');
        assert.strictEqual(await tech.locator('summary').textContent(), '技术细节');
        const text = await tech.textContent();
        for (const s of c.inside) assert.ok(text.includes(s), `inside: ${s}`);
        for (const s of c.outside) assert.ok(!text.includes(s), `not inside: ${s}`);
        assert.ok(!/Technical Details|技術的な詳細|技術詳細/.test(text), 'the heading line is not shown');
      }
      const doc = await page.locator('.doc').textContent();
      for (const s of c.outside) assert.ok(doc.includes(s), `shown: ${s}`);
    });
  }

  // ---- Deciding
  it('decides two ticked sheets in one call, after showing the count hint', async () => {
    await clearSheets();
    const a = await show('confirm', '甲。\n');
    const b = await show('confirm', '乙。\n');
    const c = await show('confirm', '丙。\n');
    await page.locator(`[data-chk="${a}"]`).check();
    assert.strictEqual(await page.locator('#decideHint').textContent(), '', 'no hint for one');
    await page.locator(`[data-chk="${b}"]`).check();
    assert.strictEqual(await page.locator('#decideHint').textContent(), '对勾选的 2 条：');
    const from = page.calls.length;
    await page.locator('.decide [data-dec="同意做"]').click();
    await until(() => page.locator('#toast.show .toast-text').textContent().then((x) => x.includes('已记录')), 'toast');
    assert.strictEqual(await page.locator('#toast .toast-text').textContent(), '2 张已记录「同意做」，「修 bug」会接着处理');
    await until(() => page.calls.slice(from).some((x) => x.cmd === 'decide'), 'decide sent');
    const decides = page.calls.slice(from).filter((x) => x.cmd === 'decide');
    assert.deepStrictEqual(decides.map((x) => x.args), [{ kind: 'confirm', files: [a, b], decision: '同意做', note: '' }]);
    for (const x of [a, b]) await until(() => fs.existsSync(f.ws.decidedPath('confirm', x)), `${x} decided`);
    assert.ok(fs.existsSync(f.ws.sheetPath('confirm', c)), 'the shown, unticked sheet stays');
    await refreshes(page, 1);
    assert.deepStrictEqual(await page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel)), [c]);
    assert.strictEqual(await page.evaluate(() => S.checked.size), 0);
  });

  it('with one sheet ticked and another shown, an option decides the ticked one', async () => {
    await clearSheets();
    const a = await show('confirm', '甲。\n');
    const b = await show('confirm', '乙。\n');
    await page.locator(`[data-chk="${a}"]`).check();
    assert.strictEqual(await page.evaluate(() => S.sel), b);
    const from = page.calls.length;
    await page.locator('.decide [data-dec="不做"]').click();
    await until(() => page.calls.slice(from).some((x) => x.cmd === 'decide'), 'decide');
    assert.deepStrictEqual(page.calls.slice(from).find((x) => x.cmd === 'decide').args.files, [a]);
    await until(() => page.evaluate(() => S.deciding.size === 0), 'decision done');
  });

  it('refuses "不通过" with an empty note and asks for one', async () => {
    await clearSheets();
    const a = await show('accept', '做好了。\n');
    const from = page.calls.length;
    await page.locator('#note').fill('   ');
    await page.locator('.decide [data-dec="不通过"]').click();
    await until(() => page.locator('#toast.show').textContent().then((x) => x === '写一句哪里不对，AI 才知道怎么改'), 'toast');
    const note = page.locator('#note');
    assert.strictEqual(await note.getAttribute('class'), 'need');
    assert.strictEqual(await note.getAttribute('placeholder'), '先写一句哪里不对，再点「不通过」');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'note');
    assert.deepStrictEqual(page.calls.slice(from).filter((x) => x.cmd === 'decide'), []);
    await note.fill('按钮颜色不对');
    assert.strictEqual(await note.getAttribute('class'), '');
    await page.locator('.decide [data-dec="不通过"]').click();
    await until(() => page.calls.slice(from).some((x) => x.cmd === 'decide'), 'decide');
    assert.deepStrictEqual(page.calls.slice(from).find((x) => x.cmd === 'decide').args, { kind: 'accept', files: [a], decision: '不通过', note: '按钮颜色不对' });
    await until(() => page.evaluate(() => S.deciding.size === 0), 'decision done');
  });

  it('a decided sheet does not come back while the back end is still moving it', async () => {
    await clearSheets();
    const a = await show('confirm', '甲。\n');
    const b = await show('confirm', '乙。\n');
    // Hold the decision for three refreshes: the back end keeps listing the sheet meanwhile.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/api/decide', async (route) => {
      await held;
      await route.continue();
    });
    await page.locator(`[data-sel="${a}"] .row-title`).click();
    await page.locator('.decide [data-dec="同意做"]').click();
    for (let i = 0; i < 3; i++) {
      await refreshes(page, 1);
      assert.deepStrictEqual(await page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel)), [b]);
      assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').textContent(), '1');
      assert.deepStrictEqual(await page.evaluate(() => [...S.deciding]), [a]);
    }
    assert.ok(fs.existsSync(f.ws.sheetPath('confirm', a)), 'still pending on disk');
    release();
    await until(() => page.evaluate(() => S.deciding.size === 0), 'decision done');
    await page.unroute('**/api/decide');
    await refreshes(page, 1);
    assert.deepStrictEqual(await page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel)), [b]);
  });

  it('a failing decision shows its error and brings the sheets back', async () => {
    await clearSheets();
    const a = await show('confirm', '甲。\n');
    // The decided folder replaced by a file: the back end cannot write the decided copy.
    const decided = path.dirname(f.ws.decidedPath('confirm', 'x'));
    fs.rmSync(decided, { recursive: true });
    fs.writeFileSync(decided, '');
    try {
      await page.locator('.decide [data-dec="同意做"]').click();
      await until(() => page.locator('#toast.show').textContent().then((x) => x !== '' && !x.startsWith('已记录')), 'error toast');
      await until(() => page.locator(`[data-sel="${a}"]`).count(), 'the sheet back');
      assert.strictEqual(await page.evaluate(() => S.deciding.size), 0);
    } finally {
      fs.rmSync(decided);
      fs.mkdirSync(decided);
    }
  });

  // ---- Discussing
  it('Enter in an empty box sends nothing; Shift+Enter breaks the line; composing Enter is left alone', async () => {
    await clearSheets();
    await show('confirm', '讨论这个。\n');
    const from = page.calls.length;
    const ask = page.locator('#ask');
    await ask.focus();
    await page.keyboard.press('Enter');
    await ask.fill('   ');
    await page.keyboard.press('Enter');
    await ask.fill('');
    await ask.type('第一行');
    await page.keyboard.press('Shift+Enter');
    await ask.type('第二行');
    assert.strictEqual(await ask.inputValue(), '第一行\n第二行');
    await ask.evaluate((el) => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true })));
    await sleep(300);
    assert.deepStrictEqual(page.calls.slice(from).filter((x) => x.cmd === 'discuss'), []);
    assert.strictEqual(await ask.inputValue(), '第一行\n第二行');
    await ask.fill('');
  });

  it('shows the message at once, a spinner only on that sheet, then the agent\'s reply', async () => {
    await clearSheets();
    const other = await show('confirm', '另一张。\n');
    const file = await show('confirm', '要不要现在发布？\n');
    const from = page.calls.length;
    await page.locator('#ask').fill('现在就发布吗？');
    await page.keyboard.press('Enter');
    // at once: the optimistic bubble and the spinner, the box emptied
    const mine = page.locator('.doc .msg.me .msg-b');
    await until(() => mine.count(), 'optimistic message', 1000);
    assert.strictEqual((await mine.last().textContent()).trim(), '现在就发布吗？');
    assert.strictEqual(await page.locator('.ask .spinner').count(), 1);
    assert.deepStrictEqual(page.calls.slice(from).filter((x) => x.cmd === 'discuss').map((x) => x.args), [{ kind: 'confirm', file, message: '现在就发布吗？' }]);
    // another sheet can be read meanwhile, without the spinner
    await page.locator(`[data-sel="${other}"] .row-title`).click();
    await until(() => page.locator('#ask').count(), 'box on the other sheet');
    assert.strictEqual(await page.locator('.ask .spinner').count(), 0);
    await page.locator(`[data-sel="${file}"] .row-title`).click();
    await until(() => page.locator('.ask .spinner').count(), 'spinner again');
    // the reply, written into the sheet by the back end
    await until(() => page.locator('#toast.show').textContent().then((x) => x === 'AI 回复了'), 'reply toast', 120000);
    await until(() => page.locator('.doc .msg.ai .msg-b').count(), 'reply bubble');
    assert.strictEqual((await page.locator('.doc .msg.ai .msg-b').last().textContent()).trim(), REPLY);
    assert.strictEqual((await page.locator('.doc .msg.me .msg-b').last().textContent()).trim(), '现在就发布吗？');
    assert.strictEqual(await page.locator('#ask').count(), 1);
    assert.ok(fs.readFileSync(f.ws.sheetPath('confirm', file), 'utf8').includes(REPLY));
    const body = await page.evaluate(() => [$('detailBody').scrollTop + $('detailBody').clientHeight, $('detailBody').scrollHeight]);
    assert.ok(body[0] >= body[1] - 2, 'scrolled to the end');
  });

  it('raised no page errors', () => {
    assert.deepStrictEqual(page.errors, []);
  });
});

describe('sheet views in three languages, light and dark', () => {
  let f;
  let browser;
  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        const id = ws.task('处理 GitHub issue', { schedule: '每 30 分钟' });
        ws.task('处理 TB 任务', { schedule: '每 10 分钟', enabled: false });
        ws.sheet('confirm', 'issue-12.md', {
          task: id,
          title: '把登录改成 OAuth',
          link: 'https://example.com/issues/12',
          mtime: NOW - 7200,
          body:
            '## 要做什么\n把登录换成 OAuth，**影响现有用户**：他们要重新登录一次。\n\n' +
            '## 建议\n先在测试环境试一周。\n\n## 技术细节\n改 `auth.cpp`，加令牌刷新。\n\n' +
            '## 讨论\n\n**我**（12/14 10:02）：为什么要改？\n\n**AI**（12/14 10:05）：旧的方式不安全，而且 GitHub 明年停用。\n',
        });
        ws.sheet('confirm', 'tb-7.md', { task: id, title: '删除旧数据表 old_orders', mtime: NOW - 3600, body: '这张表三年没用了。\n' });
        ws.sheet('accept', 'issue-14.md', { task: id, title: '修复了 #14 启动崩溃', mtime: NOW - 600, body: '已发布 1.2.3，请验收。\n\n### 技术细节\n空指针。\n' });
      },
      settings: { accept: true },
    });
    browser = await startBrowser();
  });
  after(() => stopAll(browser, f));

  const looks = [
    { lang: 'zh', nav: '待确认', approve: '同意做', me: '我', reject: '不通过' },
    { lang: 'en', nav: 'To confirm', approve: 'Approve', me: 'Me', reject: 'Reject' },
    { lang: 'ja', nav: '確認待ち', approve: '承認', me: '自分', reject: '不合格' },
  ];
  for (const c of looks) {
    it(`draws both sheet views in ${c.lang}, light and dark`, async () => {
      await f.api('set_lang', { lang: c.lang });
      for (const scheme of ['light', 'dark']) {
        const page = await openPage(browser.context, f, { colorScheme: scheme });
        assert.strictEqual(await page.evaluate(() => document.documentElement.lang), { zh: 'zh-CN', en: 'en-US', ja: 'ja-JP' }[c.lang]);
        assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .label').textContent(), c.nav);
        await until(() => page.locator('.decide [data-dec]').count(), 'decision bar');
        assert.strictEqual(await page.locator('.decide [data-dec="同意做"]').textContent(), c.approve);
        assert.strictEqual(await page.locator('.msg.me .msg-h').textContent(), `${c.me} · 12/14 10:02`);
        await shot(page, `sheets-confirm-${c.lang}-${scheme}`);
        await page.locator('[data-chk="issue-12.md"]').check();
        await page.locator('[data-chk="tb-7.md"]').check();
        await page.locator('.doc details.tech summary').click();
        await page.locator('#ask').fill(c.lang === 'en' ? 'Release now?' : '现在就发布吗？');
        await shot(page, `sheets-confirm-ticked-${c.lang}-${scheme}`);
        await page.locator('#ask').fill('');
        await page.locator('.nav-item[data-view=accept]').click();
        await until(() => page.locator('.decide [data-dec="不通过"]').count(), 'accept view');
        assert.strictEqual(await page.locator('.decide [data-dec="不通过"]').textContent(), c.reject);
        await page.locator('.decide [data-dec="不通过"]').click();
        await shot(page, `sheets-accept-refused-${c.lang}-${scheme}`);
        assert.deepStrictEqual(page.errors, []);
        await page.close();
      }
    });
  }

  // Options from a sheet are outside text: names of members every object inherits are words.
  for (const lang of ['zh', 'en', 'ja']) {
    it(`options named like object members show as themselves in ${lang}`, async () => {
      await f.api('set_lang', { lang });
      const options = ['constructor', '__proto__', 'toString', 'hasOwnProperty'];
      f.ws.sheet('confirm', 'odd.md', { title: '奇怪的选项', options, mtime: NOW - 9000 });
      const page = await openPage(browser.context, f);
      try {
        await page.locator('[data-sel="odd.md"] .row-title').click();
        await until(() => page.locator('.decide [data-dec="constructor"]').count(), 'the odd options');
        assert.deepStrictEqual(await page.locator('.decide [data-dec]').allTextContents(), options);
        assert.deepStrictEqual(page.errors, []);
      } finally {
        await page.close();
        fs.rmSync(f.ws.sheetPath('confirm', 'odd.md'));
      }
    });
  }
});

describe('deciding and discussing when the back end says no', () => {
  const HINT = '这张单子正在讨论，等 AI 回复后再决定';
  let f;
  let agent;
  let browser;
  let page;
  let taskId;
  let release;
  let wrapper;

  before(async () => {
    f = await startFerrule({
      async prepare(ws, { dir, home }) {
        taskId = ws.task('修 bug', { schedule: '每 30 分钟', enabled: false });
        // Each discussion turn waits until the test lets it answer.
        release = path.join(dir, 'release');
        wrapper = path.join(home, '.local', 'bin', 'claude');
        agent = await startAgent(dir, home, [
          [{ text: '我想想。' }, { tool: 'Bash', input: { command: `until [ -e '${release}' ]; do sleep 0.1; done`, description: 'wait for the test' } }],
          [{ text: REPLY }],
        ]);
      },
      settings: { paused: true },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f, agent));

  const toastText = () => page.locator('#toast.show').textContent().catch(() => '');
  const listed = () => page.locator('#listBody [data-sel]').evaluateAll((r) => r.map((x) => x.dataset.sel));
  const bar = () =>
    page.evaluate(() => ({
      off: [...document.querySelectorAll('.decide [data-dec]')].map((b) => b.disabled),
      hint: document.getElementById('decideHint').textContent,
    }));

  /** Leaves exactly `files` pending (oldest first) and shows the first. */
  async function sheets(files) {
    for (const kind of ['confirm', 'accept']) {
      const d = path.dirname(f.ws.sheetPath(kind, 'x'));
      for (const e of fs.readdirSync(d)) fs.rmSync(path.join(d, e), { force: true });
    }
    files.forEach((file, i) => f.ws.sheet('confirm', file, { task: taskId, title: '单子 ' + file, body: '正文。\n', mtime: NOW - 100 + i }));
    await until(async () => JSON.stringify(await listed()) === JSON.stringify(files), 'the sheets listed');
    await page.locator(`[data-sel="${files[0]}"] .row-title`).click();
    await until(() => page.evaluate((x) => S.sel === x && document.querySelector('.doc') !== null && !document.querySelector('.md-loading'), files[0]), 'sheet shown');
  }

  // ---- A sheet under discussion cannot be decided until the agent has answered.
  const discussions = [
    { what: 'this page', fromPage: true },
    { what: 'another tab' },
    { what: 'another tab, while a note is being written', note: '稍后再定' },
  ];
  for (const c of discussions) {
    it(`while ${c.what} discusses a sheet, its decision bar is off with the reason`, async () => {
      await sheets(['a.md', 'b.md']);
      if (c.note) await page.locator('#note').fill(c.note);
      let outside = null;
      if (c.fromPage) {
        await page.locator('#ask').fill('先别急');
        await page.locator('#ask').press('Enter');
      } else {
        outside = f.api('discuss', { kind: 'confirm', file: 'a.md', message: '先别急' });
      }
      await until(async () => (await bar()).hint === HINT, 'the bar off', 15000);
      assert.deepStrictEqual(await bar(), { off: [true, true], hint: HINT });
      if (!c.fromPage) assert.strictEqual(await page.evaluate(() => S.pending.find((p) => p.file === 'a.md').discussing), true);
      if (c.note) assert.strictEqual(await page.locator('#note').inputValue(), c.note, 'the note stays');
      await shot(page, `sheets-discussing-${c.fromPage ? 'page' : c.note ? 'note' : 'tab'}`);
      // Ticked, another sheet can be decided meanwhile; unticked, the bar is off again.
      await page.locator('[data-chk="b.md"]').check();
      assert.deepStrictEqual(await bar(), { off: [false, false], hint: '' });
      await page.locator('[data-chk="b.md"]').uncheck();
      assert.deepStrictEqual(await bar(), { off: [true, true], hint: HINT });
      fs.writeFileSync(release, '');
      try {
        await until(async () => JSON.stringify(await bar()) === JSON.stringify({ off: [false, false], hint: '' }), 'the bar on again', 120000);
        if (outside) assert.strictEqual(await outside, REPLY);
        assert.ok(fs.existsSync(f.ws.sheetPath('confirm', 'a.md')), 'still pending');
        if (c.note) assert.strictEqual(await page.locator('#note').inputValue(), c.note, 'the note stays');
      } finally {
        fs.rmSync(release, { force: true });
      }
      await until(() => page.evaluate(() => S.asking === null), 'the turn over');
    });
  }

  // ---- Deciding several sheets when some are gone by then: the others are decided.
  const batches = [
    { what: 'one of three', files: ['a.md', 'b.md', 'c.md'], gone: ['b.md'] },
    { what: 'two of three', files: ['a.md', 'b.md', 'c.md'], gone: ['a.md', 'c.md'] },
  ];
  for (const c of batches) {
    it(`deciding three sheets with ${c.what} gone decides the rest and names the ones skipped`, async () => {
      await sheets(c.files);
      for (const file of c.files) await page.locator(`[data-chk="${file}"]`).check();
      // The sheets go just before the back end reads them (as if decided in another tab).
      await page.route('**/api/decide', async (route) => {
        for (const file of c.gone) fs.rmSync(f.ws.sheetPath('confirm', file));
        await route.continue();
      });
      try {
        await page.evaluate(() => toast(''));
        await page.locator('.decide [data-dec="同意做"]').click();
        const msg = await until(async () => {
          const x = await toastText();
          return x.startsWith('这些单子没有处理') && x;
        }, 'the toast naming the skipped sheets');
        assert.ok(msg.endsWith('其余的已经处理'), msg);
        for (const file of c.gone) assert.ok(msg.includes(file), `${file} named in ${msg}`);
        for (const file of c.files.filter((x) => !c.gone.includes(x))) {
          assert.ok(!msg.includes(file), `${file} not named`);
          assert.ok(fs.existsSync(f.ws.decidedPath('confirm', file)), `${file} decided`);
        }
        await shot(page, `sheets-batch-partial-${c.gone.length}`);
        await until(async () => (await listed()).length === 0, 'the lists refreshed');
        assert.strictEqual(await page.locator('.nav-item[data-view=confirm] .count').count(), 0);
      } finally {
        await page.unroute('**/api/decide');
      }
    });
  }

  // ---- What the person typed stays in its box until the call using it succeeds.
  const decidedDir = () => path.dirname(f.ws.decidedPath('confirm', 'x'));
  let savedWrapper;
  const keeps = [
    {
      what: 'the decision note',
      box: '#note',
      text: '先别动数据库',
      // The decided folder replaced by a file: the back end cannot file the decision.
      breakIt() {
        fs.rmSync(decidedDir(), { recursive: true });
        fs.writeFileSync(decidedDir(), '');
      },
      repair() {
        fs.rmSync(decidedDir());
        fs.mkdirSync(decidedDir());
      },
      send: () => page.locator('.decide [data-dec="同意做"]').click(),
      ok: (x) => x.startsWith('已记录'),
    },
    {
      what: 'the discussion message',
      box: '#ask',
      text: '现在就发布吗？',
      // An agent that fails without a word.
      breakIt() {
        savedWrapper = fs.readFileSync(wrapper);
        fs.writeFileSync(wrapper, '#!/bin/sh\necho 坏了 >&2\nexit 3\n');
      },
      repair() {
        fs.writeFileSync(wrapper, savedWrapper);
        fs.writeFileSync(release, '');
      },
      send: () => page.locator('#ask').press('Enter'),
      ok: (x) => x === 'AI 回复了',
    },
  ];
  for (const c of keeps) {
    it(`${c.what} stays in its box when the call fails, and goes once it succeeds`, async () => {
      await sheets(['a.md', 'b.md']);
      await page.locator(c.box).fill(c.text);
      c.breakIt();
      let failed;
      try {
        await c.send();
        failed = await until(async () => {
          const x = await toastText();
          return x !== '' && !c.ok(x) && x;
        }, 'the error toast', 120000);
        await until(() => page.evaluate(() => S.deciding.size === 0 && S.asking === null), 'the call over');
        await refreshes(page, 1);
      } finally {
        c.repair();
      }
      assert.strictEqual(await page.evaluate(() => S.sel), 'a.md', `the sheet is shown again after "${failed}"`);
      await until(async () => (await page.locator(c.box).inputValue().catch(() => '')) === c.text, 'the text back in its box');
      await shot(page, `sheets-kept-${c.box.slice(1)}`);
      // Another sheet and back: the text is still there.
      await page.locator('[data-sel="b.md"] .row-title').click();
      await until(async () => (await page.locator(c.box).inputValue()) === '', 'the other sheet has its own box');
      await page.locator('[data-sel="a.md"] .row-title').click();
      await until(async () => (await page.locator(c.box).inputValue().catch(() => '')) === c.text, 'the text kept for its sheet');
      await c.send();
      try {
        await until(async () => c.ok(await toastText()), 'success', 120000);
        await until(() => page.evaluate(() => S.deciding.size === 0 && S.asking === null), 'the call over');
        await refreshes(page, 1);
        const left = await page.locator(c.box).inputValue().catch(() => '');
        assert.strictEqual(left, '', 'the box is empty after success');
      } finally {
        fs.rmSync(release, { force: true });
      }
    });
  }

  it('raised no page errors', () => {
    assert.deepStrictEqual(page.errors, []);
  });
});
