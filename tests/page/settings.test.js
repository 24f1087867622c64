'use strict';
// The settings, account, project and trash views in a real browser against ferrule in web
// mode. Run under a private session bus with its own GNOME Keyring (tests/acct/keychain/
// with_keyring.sh), so saving an account with a secret really reaches the Secret Service.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, until, refreshes, shot, front, write, stopAll } = require('./lib/harness');

/** Account names that have an item in the Secret Service (the keychain's generic-password items). */
function keyringHas(account) {
  const out = execFileSync('gdbus', [
    'call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
    '--method', 'org.freedesktop.Secret.Service.SearchItems', `{'account': ${JSON.stringify(account).replace(/^"|"$/g, "'")}}`,
  ], { encoding: 'utf8' });
  return /objectpath '[^']+'/.test(out);
}

/**
 * Answers the page's own dialogs (its questions and its folder browser): each one takes the
 * next answer of `page.answers` (true says yes, false cancels, a text is the folder chosen);
 * a dialog without an answer is cancelled and counted as an error. `page.dialogs` records
 * their texts. The browser's own dialogs count as errors (openPage records them).
 */
function scriptDialogs(page) {
  page.answers = [];
  page.dialogs = [];
  clearInterval(page.dialogTimer);
  page.dialogTimer = setInterval(async () => {
    try {
      const text = await page.evaluate(() => {
        const box = document.getElementById('sheet');
        const d = box && !box.dataset.seen && box.querySelector('[role=alertdialog] .dlg-text, .folder-dialog h2');
        if (!d) return null;
        box.dataset.seen = '1';
        return d.textContent;
      });
      if (text == null) return;
      page.dialogs.push(text);
      const a = page.answers.shift();
      if (a === undefined) page.errors.push('unexpected dialog: ' + text);
      if (typeof a === 'string') {
        await page.locator('#fdPath').fill(a);
        await page.locator('[data-fd=ok]').click();
        // A folder that does not exist yet is created once the button is pressed again.
        await page.locator('[data-fd=ok]', { hasText: '新建并使用' }).click({ timeout: 3000 }).catch(() => {});
      } else {
        await page.evaluate((yes) => {
          const b = document.querySelector(yes ? '[data-dlg=yes]' : '[data-dlg=no], [data-fd=cancel]');
          if (b) b.click();
        }, a === true);
      }
    } catch (_) {
      // the page went away; the test reports what it missed
    }
  }, 100);
  page.dialogTimer.unref();
  page.once('close', () => clearInterval(page.dialogTimer));
}

/** Clicks and waits for the toast `text`; an earlier toast is cleared first, so that it cannot count. */
async function clickForToast(page, locator, text) {
  await noToast(page);
  await locator.click();
  await toastSays(page, text);
}

async function toastSays(page, text) {
  await until(() => page.evaluate((x) => $('toast').classList.contains('show') && $('toast').textContent === x, text), 'toast ' + text);
}

/** Waits for the toast to go away, so that a later check sees only new toasts. */
async function noToast(page) {
  await page.evaluate(() => {
    clearTimeout(toastTimer);
    $('toast').classList.remove('show');
    $('toast').textContent = '';
  });
}

async function openView(page, v) {
  await page.evaluate((x) => go(x), v);
  await refreshes(page, 1);
}

describe('settings view', () => {
  let f;
  let browser;
  let page;

  before(async () => {
    f = await startFerrule({ settings: { lang: 'zh', accept: false } });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
    scriptDialogs(page);
    await page.locator('#brand').click();
    await until(() => page.locator('.settings h1').count(), 'settings view');
  });
  after(() => stopAll(browser, f));

  // Each choice reloads the page into the settings view, in the chosen language.
  const langCases = [
    { code: 'en', heading: 'Settings', lang: 'en-US', accounts: 'Accounts (optional, shared by all tasks)' },
    { code: 'ja', heading: '設定', lang: 'ja-JP', accounts: 'アカウント（任意、すべてのタスクで共通）' },
    { code: 'zh', heading: '设置', lang: 'zh-CN', accounts: '账号（可选，所有任务通用）' },
  ];
  for (const c of langCases) {
    it(`choosing ${c.code} reloads into the settings view in that language`, async () => {
      const loaded = page.waitForEvent('load');
      await page.locator(`[data-act=settings-lang][data-v="${c.code}"]`).click();
      await loaded;
      await page.waitForFunction(() => typeof S === 'object' && S.view === 'settings' && document.querySelector('.settings h1'));
      assert.strictEqual(await page.locator('.settings h1').textContent(), c.heading);
      assert.strictEqual(await page.locator('.set-head').textContent(), c.accounts);
      assert.strictEqual(await page.evaluate(() => document.documentElement.lang), c.lang);
      assert.strictEqual(await page.evaluate(() => sessionStorage.getItem('back')), null, 'the key is removed');
      assert.strictEqual(await page.locator('[data-act=settings-lang].on').getAttribute('data-v'), c.code);
      assert.strictEqual(await page.locator('#brand.on').count(), 1);
      assert.strictEqual(JSON.parse(fs.readFileSync(f.settingsFile, 'utf8')).lang, c.code);
      scriptDialogs(page);
    });
  }

  it('"跟随系统" stores the empty preference and is the marked choice after the reload', async () => {
    const loaded = page.waitForEvent('load');
    await page.locator('[data-act=settings-lang][data-v=""]').click();
    await loaded;
    await page.waitForFunction(() => typeof S === 'object' && S.view === 'settings' && document.querySelector('.settings h1'));
    assert.strictEqual(await page.locator('[data-act=settings-lang].on').getAttribute('data-v'), '');
    assert.strictEqual(JSON.parse(fs.readFileSync(f.settingsFile, 'utf8')).lang, '');
    await f.api('set_lang', { lang: 'zh' });
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.ov && LANG === 'zh');
    scriptDialogs(page);
    await openView(page, 'settings');
  });

  // The zoom segment: the marked choice follows the zoom, within 0.01.
  const zoomCases = [
    { v: '1.15', stored: '1.15' },
    { v: '0.9', stored: '0.9' },
    { v: '1', stored: '1' },
  ];
  for (const c of zoomCases) {
    it(`zoom choice ${c.v} is stored, applied and marked`, async () => {
      await page.locator(`[data-act=settings-zoom][data-v="${c.v}"]`).click();
      await until(async () => (await page.evaluate(() => localStorage.getItem('zoom'))) === c.stored, 'zoom stored');
      assert.strictEqual(await page.evaluate(() => document.documentElement.style.zoom), c.stored);
      assert.deepStrictEqual(await page.locator('[data-act=settings-zoom].on').evaluateAll((els) => els.map((e) => e.dataset.v)), [c.v]);
    });
  }

  it('zoom hint names Ctrl on Linux, the folder button the file manager, the secret store the keyring', async () => {
    assert.strictEqual(await page.locator('.set-inline').textContent(), 'Ctrl + / Ctrl - / Ctrl 0 也可调整');
    // Web mode: the file manager would open on the server's screen, so it is not offered.
    assert.strictEqual(await page.locator('[data-act=settings-open-root]').count(), 0);
    assert.match(await page.locator('.set-note').textContent(), /加密存在系统密钥环，/);
  });

  it('the workspace row shows the root, and opening it sends open_path with it', async () => {
    assert.strictEqual(await page.locator('.set-path').first().textContent(), f.ws.root);
    const from = page.calls.length;
    await page.evaluate(() => ACTIONS['settings-open-root']());
    await until(() => page.calls.slice(from).find((c) => c.cmd === 'open_path'), 'open_path');
    assert.deepStrictEqual(page.calls.slice(from).find((c) => c.cmd === 'open_path').args, { path: f.ws.root });
  });

  it('cancelling the folder browser changes nothing and shows no toast', async () => {
    await noToast(page);
    const from = page.calls.length;
    page.answers.push(false);
    await page.locator('[data-act=settings-root]').click();
    await until(() => page.dialogs.length, 'the prompt');
    assert.strictEqual(page.dialogs.pop(), '选择工作区文件夹');
    await refreshes(page, 1);
    assert.ok(!page.calls.slice(from).some((c) => c.cmd === 'set_root'));
    assert.strictEqual(await page.evaluate(() => $('toast').textContent), '');
    assert.strictEqual((await f.api('overview')).root, f.ws.root);
  });

  it('a chosen folder becomes the workspace and the confirm view opens', async () => {
    const other = path.join(f.dir, 'other-ws');
    page.answers.push(other);
    await clickForToast(page, page.locator('[data-act=settings-root]'), '已切换工作区');
    await until(() => page.evaluate(() => S.view === 'confirm'), 'confirm view');
    assert.strictEqual((await f.api('overview')).root, other);
    assert.ok(fs.existsSync(path.join(other, '任务')), 'the new workspace was prepared');
    await f.api('set_root', { path: f.ws.root });
    await openView(page, 'settings');
  });

  it('the acceptance switch calls set_accept, shows its toast and the matching hint', async () => {
    const cases = [
      { on: true, toast: '已打开人工验收', hint: /^开：AI 发布后写验收单/, acceptItem: 1 },
      { on: false, toast: '已关闭人工验收，改在原平台验收', hint: /^关：在原平台验收。/, acceptItem: 0 },
    ];
    for (const c of cases) {
      await clickForToast(page, page.locator('.switch-wrap'), c.toast);
      assert.strictEqual((await f.api('overview')).accept_on, c.on);
      // The toast comes before the refresh that redraws the row; wait for the redrawn hint.
      await until(async () => c.hint.test(await page.locator('.set-hint').textContent()), 'hint redrawn');
      assert.strictEqual(await page.evaluate(() => $('acceptOn').checked), c.on);
      assert.strictEqual(await page.locator('.nav-item[data-view=accept]').count(), c.acceptItem);
      assert.strictEqual(await page.evaluate(() => S.dirty), false);
    }
  });

  it('without an agent the Claude Code line says so in red', async () => {
    assert.strictEqual((await f.api('overview')).claude, null);
    const bad = page.locator('.set-bad');
    assert.strictEqual(await bad.textContent(), '没找到 claude 命令，请先安装 Claude Code');
    assert.strictEqual(await page.locator('.set-ok').count(), 0);
  });
});

describe('settings view with an agent', () => {
  it('shows the agent path with a green found mark', async () => {
    const f = await startFerrule({
      prepare(ws, { home }) {
        const bin = path.join(home, '.local', 'bin', 'claude');
        write(bin, '#!/bin/sh\nexit 0\n');
        fs.chmodSync(bin, 0o755);
      },
    });
    const browser = await startBrowser();
    try {
      const page = await openPage(browser.context, f);
      await openView(page, 'settings');
      const claude = (await f.api('overview')).claude;
      assert.ok(claude && claude.endsWith('/claude'), String(claude));
      assert.strictEqual(await page.locator('.set-path').nth(1).textContent(), claude);
      assert.strictEqual(await page.locator('.set-ok').textContent(), '✓ 已找到');
      assert.strictEqual(await page.locator('.set-bad').count(), 0);
    } finally {
      await browser.close();
      await f.stop();
    }
  });
});

describe('accounts', () => {
  let f;
  let browser;
  let page;

  before(async () => {
    f = await startFerrule();
    browser = await startBrowser();
    page = await openPage(browser.context, f);
    scriptDialogs(page);
    await openView(page, 'settings');
  });
  after(() => stopAll(browser, f));

  const stored = async (name) => (await f.api('list_accounts')).find((a) => a.name === name);

  /** Opens the dialog (new, or for an account), fills it and saves; waits until it closed. */
  async function saveDialog({ edit, kind, name, fields = {}, secret, purpose }) {
    await noToast(page);
    await (edit ? page.locator(`[data-act=acct-edit][data-name="${edit}"]`) : page.locator('[data-act=acct-new]')).click();
    await until(() => page.locator('#sheet .acct-dialog').count(), 'the dialog');
    if (kind) await page.locator(`[data-act=acct-kind][data-v=${kind}]`).click();
    if (name !== undefined) await page.locator('#acctName').fill(name);
    for (const [k, v] of Object.entries(fields)) await page.locator(`[data-field=${k}]`).fill(v);
    if (secret !== undefined) await page.locator('#acctSecret').fill(secret);
    if (purpose !== undefined) await page.locator('#acctPurpose').fill(purpose);
    await page.locator('[data-act=acct-save]').click();
    await until(() => page.locator('#sheet').count().then((n) => n === 0), 'the dialog closed');
    await toastSays(page, '已保存');
  }

  const rowOf = (name) => page.locator(`tr[data-account="${name}"]`);
  /** The arguments of the page's last save_account call. */
  const lastSave = () => [...page.calls].reverse().find((c) => c.cmd === 'save_account').args;

  it('without accounts the table gives way to the hint', async () => {
    assert.strictEqual(await page.locator('.acct-table').count(), 0);
    assert.strictEqual(await page.locator('.acct-none').textContent(), '还没有账号。');
  });

  // Per kind: the dialog's field inputs and the kind of secret input.
  const kindCases = [
    { kind: 'git', fields: ['url', 'user'], secret: 'INPUT', label: '令牌或密码' },
    { kind: 'svn', fields: ['url', 'user'], secret: 'INPUT', label: '密码' },
    { kind: 'ssh', fields: ['host', 'port', 'user'], secret: 'TEXTAREA', label: '密码或私钥（整段粘贴）' },
    { kind: 'apikey', fields: ['var'], secret: 'INPUT', label: '值' },
    { kind: 'custom', fields: [], secret: 'TEXTAREA', label: '每行一个：变量名=值' },
  ];
  it('a new account starts as API Key with the name focused, and each kind shows its own inputs', async () => {
    await page.locator('[data-act=acct-new]').click();
    assert.strictEqual(await page.locator('.acct-dialog h2').textContent(), '新账号');
    assert.strictEqual(await page.locator('[data-act=acct-kind].on').getAttribute('data-v'), 'apikey');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'acctName');
    for (const c of kindCases) {
      await page.locator(`[data-act=acct-kind][data-v=${c.kind}]`).click();
      assert.deepStrictEqual(await page.locator('#acctForm [data-field]').evaluateAll((els) => els.map((e) => e.dataset.field)), c.fields, c.kind);
      const secret = page.locator('#acctSecret');
      assert.strictEqual(await secret.evaluate((e) => e.tagName), c.secret, c.kind);
      if (c.secret === 'INPUT') assert.strictEqual(await secret.getAttribute('type'), 'password');
      assert.strictEqual(await secret.getAttribute('placeholder'), null, 'no placeholder without a stored secret');
      assert.strictEqual(await page.locator('.dlg-field', { has: secret }).locator('span').textContent(), c.label);
    }
    await page.keyboard.press('Escape');
  });

  it('switching the kind keeps name and purpose but not the other inputs', async () => {
    await page.locator('[data-act=acct-new]').click();
    await page.locator('[data-act=acct-kind][data-v=git]').click();
    await page.locator('#acctName').fill('甲');
    await page.locator('#acctPurpose').fill('乙');
    await page.locator('[data-field=url]').fill('https://git.example.com');
    await page.locator('#acctSecret').fill('typed');
    await page.locator('[data-act=acct-kind][data-v=svn]').click();
    assert.deepStrictEqual(
      await page.evaluate(() => [$('acctName').value, $('acctPurpose').value, document.querySelector('[data-field=url]').value, $('acctSecret').value]),
      ['甲', '乙', '', ''],
    );
    assert.strictEqual(await page.locator('[data-act=acct-kind].on').getAttribute('data-v'), 'svn');
    await page.locator('[data-act=acct-cancel]').click();
    assert.strictEqual(await page.locator('#sheet').count(), 0);
    assert.deepStrictEqual(await f.api('list_accounts'), []);
  });

  it('a refused save shows the message in the dialog and keeps it open', async () => {
    await page.locator('[data-act=acct-new]').click();
    await page.locator('#acctName').fill('   ');
    await page.locator('[data-field=var]').fill('X_KEY');
    await page.locator('[data-act=acct-save]').click();
    await until(() => page.locator('#acctErr').textContent(), 'the error line');
    assert.strictEqual(await page.locator('#acctErr').textContent(), '名字不能为空');
    assert.strictEqual(await page.locator('#sheet').count(), 1);
    assert.strictEqual(await page.locator('[data-act=acct-save]').isEnabled(), true);
    await page.keyboard.press('Escape');
  });

  it('a new git account with a secret is stored in the keyring and listed with its address', async () => {
    await saveDialog({ kind: 'git', name: '  公司 GitLab ', fields: { url: ' https://git.example.com ', user: 'lee' }, secret: ' tok-1234 ', purpose: '内部源码' });
    const a = await stored('公司 GitLab');
    assert.deepStrictEqual(a, { name: '公司 GitLab', kind: 'git', purpose: '内部源码', fields: { url: 'https://git.example.com', user: 'lee' }, has_secret: true });
    assert.ok(keyringHas('公司 GitLab'), 'the secret reached the Secret Service');
    // Name, purpose and fields go trimmed; the secret goes exactly as typed.
    assert.deepStrictEqual(lastSave(), {
      account: { name: '公司 GitLab', kind: 'git', purpose: '内部源码', fields: { url: 'https://git.example.com', user: 'lee' }, secret: ' tok-1234 ', has_secret: false },
      oldName: null,
    });
    const row = rowOf('公司 GitLab');
    assert.strictEqual(await row.locator('.acct-purpose').textContent(), '内部源码');
    assert.strictEqual(await row.locator('.pill').textContent(), 'Git');
    assert.strictEqual(await row.locator('.acct-addr').textContent(), 'https://git.example.com');
  });

  it('editing without typing a secret keeps it: has_secret stays, no missing-password note', async () => {
    await page.locator('[data-act=acct-edit][data-name="公司 GitLab"]').click();
    assert.strictEqual(await page.locator('.acct-dialog h2').textContent(), '修改账号');
    assert.strictEqual(await page.locator('#acctSecret').inputValue(), '');
    assert.strictEqual(await page.locator('#acctSecret').getAttribute('placeholder'), '已保存，不改就留空');
    assert.strictEqual(await page.locator('[data-field=url]').inputValue(), 'https://git.example.com');
    await page.keyboard.press('Escape');
    await saveDialog({ edit: '公司 GitLab', purpose: '内部源码和发布' });
    assert.deepStrictEqual([lastSave().account.secret, lastSave().oldName], ['', '公司 GitLab']);
    const a = await stored('公司 GitLab');
    assert.strictEqual(a.purpose, '内部源码和发布');
    assert.strictEqual(a.has_secret, true);
    assert.ok(keyringHas('公司 GitLab'));
    assert.strictEqual(await rowOf('公司 GitLab').locator('.acct-nosecret').count(), 0);
  });

  it('renaming and switching the kind in one save leaves one account under the new name and kind', async () => {
    await saveDialog({ edit: '公司 GitLab', kind: 'apikey', name: 'Gemini', fields: { var: 'GEMINI_API_KEY' } });
    const all = await f.api('list_accounts');
    assert.deepStrictEqual(all.map((a) => [a.name, a.kind, a.has_secret]), [['Gemini', 'apikey', true]]);
    assert.deepStrictEqual(all[0].fields, { var: 'GEMINI_API_KEY' });
    assert.ok(keyringHas('Gemini'), 'the secret moved with the name');
    assert.ok(!keyringHas('公司 GitLab'), 'the old item is gone');
    assert.strictEqual(await page.locator('.acct-table tbody tr').count(), 1);
    assert.strictEqual(await rowOf('Gemini').locator('.acct-addr').textContent(), 'GEMINI_API_KEY');
    assert.strictEqual(await rowOf('Gemini').locator('.pill').textContent(), 'API 密钥');
  });

  // The address column of each kind; "（没填密码）" follows it when no secret is stored.
  const addrCases = [
    { name: 'ssh-noport', kind: 'ssh', fields: { host: '203.0.113.7', user: 'deploy' }, addr: 'deploy@203.0.113.7（没填密码）' },
    { name: 'ssh-port', kind: 'ssh', fields: { host: '203.0.113.7', port: '2222', user: 'root' }, secret: 'pw-abcd', addr: 'root@203.0.113.7:2222' },
    { name: 'ssh-hostonly', kind: 'ssh', fields: { host: 'h.example.org' }, secret: 'pw-abcd', addr: '@h.example.org' },
    { name: 'svn', kind: 'svn', fields: { url: 'svn://192.0.2.10/repo' }, addr: 'svn://192.0.2.10/repo（没填密码）' },
    { name: 'custom', kind: 'custom', secret: 'A=1\nB=2', addr: '多个变量', pill: '自定义' },
  ];
  for (const c of addrCases) {
    it(`the table shows a ${c.name} account as "${c.addr}"`, async () => {
      await saveDialog({ kind: c.kind, name: c.name, fields: c.fields, secret: c.secret });
      assert.strictEqual(await rowOf(c.name).locator('.acct-addr').textContent(), c.addr);
      if (c.pill) assert.strictEqual(await rowOf(c.name).locator('.pill').textContent(), c.pill);
      assert.strictEqual((await stored(c.name)).has_secret, !!c.secret);
    });
  }

  it('an ssh key pasted whole into the text area is sent with its line breaks and blanks, and stored', async () => {
    const key = '-----BEGIN KEY-----\n  abc\ndef  \n-----END KEY-----\n';
    await saveDialog({ edit: 'ssh-noport', secret: key });
    assert.strictEqual(lastSave().account.secret, key);
    assert.deepStrictEqual(lastSave().account.fields, { host: '203.0.113.7', port: '', user: 'deploy' }, 'empty inputs are sent too');
    assert.ok(keyringHas('ssh-noport'));
    assert.strictEqual((await stored('ssh-noport')).has_secret, true);
    assert.strictEqual(await rowOf('ssh-noport').locator('.acct-addr').textContent(), 'deploy@203.0.113.7');
  });

  it('deleting asks first: no keeps the account, yes removes it and its secret', async () => {
    page.answers.push(false);
    await page.locator('[data-act=acct-delete][data-name="ssh-port"]').click();
    await until(() => page.dialogs.length, 'the question');
    assert.strictEqual(page.dialogs.pop(), '删除账号「ssh-port」？');
    assert.ok(await stored('ssh-port'));
    page.answers.push(true);
    await clickForToast(page, page.locator('[data-act=acct-delete][data-name="ssh-port"]'), '已删除');
    assert.strictEqual(await stored('ssh-port'), undefined);
    assert.ok(!keyringHas('ssh-port'));
    assert.strictEqual(await rowOf('ssh-port').count(), 0);
  });
});

describe('project view', () => {
  let f;
  let browser;
  let page;

  before(async () => {
    f = await startFerrule();
    browser = await startBrowser();
    page = await openPage(browser.context, f);
    scriptDialogs(page);
    await openView(page, 'project');
  });
  after(() => stopAll(browser, f));

  const projectFile = (name) => path.join(f.ws.root, '项目', name + '.md');

  it('selects the first project by itself and shows its ID hint', async () => {
    const projects = await f.api('list_projects');
    assert.ok(projects.length >= 1);
    assert.strictEqual(await page.evaluate(() => S.sel), projects[0].id);
    assert.strictEqual(await page.locator('#projName').inputValue(), projects[0].name);
    assert.strictEqual(await page.locator('.proj-id code').textContent(), projects[0].id);
    assert.deepStrictEqual(await page.locator('#detailActions .btn').allTextContents(), ['删除', '保存']);
  });

  let id;
  it('creates a project from the new row', async () => {
    await page.locator('[data-sel=__new]').click();
    assert.strictEqual(await page.locator('.proj-id').count(), 0);
    assert.deepStrictEqual(await page.locator('#detailActions .btn').allTextContents(), ['保存']);
    await page.locator('#projName').fill('  商城  ');
    await page.locator('#projBody').fill('后端在 ~/Code/shop。\n');
    await clickForToast(page, page.locator('[data-act=project-save]'), '已保存');
    id = await page.evaluate(() => S.sel);
    assert.match(id, /^p-[0-9a-f]{8}$/);
    assert.strictEqual(fs.readFileSync(projectFile('商城'), 'utf8'), front({ ID: id }, '后端在 ~/Code/shop。\n'));
    assert.strictEqual(await page.locator('#listBody .row.on .row-title').textContent(), '商城');
    assert.strictEqual(await page.evaluate(() => S.dirty), false);
  });

  it('renames it: one file under the new name, same ID', async () => {
    await page.locator('#projName').fill('商城后端');
    await clickForToast(page, page.locator('[data-act=project-save]'), '已保存');
    assert.ok(!fs.existsSync(projectFile('商城')));
    assert.match(fs.readFileSync(projectFile('商城后端'), 'utf8'), new RegExp(`^---\\nID: ${id}\\n`));
    assert.strictEqual(await page.evaluate(() => S.sel), id);
  });

  it('a name taken by another project is refused with its message', async () => {
    await noToast(page);
    const other = (await f.api('list_projects')).find((p) => p.id !== id);
    await page.locator('#projName').fill(other.name);
    await clickForToast(page, page.locator('[data-act=project-save]'), '已有同名项目');
    assert.ok(fs.existsSync(projectFile('商城后端')));
    await page.locator(`[data-sel="${id}"]`).click();
  });

  it('deletes it into the trash after asking', async () => {
    page.answers.push(true);
    await clickForToast(page, page.locator('[data-act=project-delete]'), '已删除，可在回收站恢复');
    assert.strictEqual(page.dialogs.pop(), '删除项目「商城后端」？可在回收站恢复。');
    assert.ok(!fs.existsSync(projectFile('商城后端')));
    // The toast comes before the list is loaded again.
    await until(async () => (await page.locator(`[data-sel="${id}"]`).count()) === 0, 'the row gone');
    const trash = await f.api('list_trash');
    assert.deepStrictEqual(trash.map((x) => [x.kind, x.name]), [['project', '商城后端']]);
  });
});

describe('trash view', () => {
  let f;
  let browser;
  let page;
  let taskId;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        write(path.join(ws.root, '项目', '青瓦.md'), front({ ID: 'p-00c0ffee' }, '青瓦的代码。\n'));
        taskId = ws.task('日报', { body: '\n写日报。\n第二行。\n', projects: '[p-00c0ffee, p-gone]' });
      },
    });
    browser = await startBrowser();
    page = await openPage(browser.context, f);
    scriptDialogs(page);
  });
  after(() => stopAll(browser, f));

  it('selects its single item by itself and shows it with its three buttons', async () => {
    await f.api('delete_item', { kind: 'task', id: taskId });
    await openView(page, 'trash');
    const [item] = await f.api('list_trash');
    assert.strictEqual(await page.evaluate(() => S.sel), item.id);
    assert.strictEqual(await page.locator('#listBody .row.on .row-title').textContent(), '日报');
    assert.strictEqual(await page.locator('#listBody .row .tag').textContent(), '任务');
    assert.strictEqual(await page.locator('.doc h1').textContent(), '日报');
    // Deleted today: its time alone, in the page's one date format.
    assert.strictEqual(await page.locator('.doc .meta').textContent(), `任务 · ${item.deleted.slice(-5)} 删除`);
    // A summary read from the file, not its header lines; the file itself folded away.
    const sum = await page.locator('.trash-sum').evaluate((dl) => [...dl.children].map((e) => e.textContent));
    assert.deepStrictEqual(sum, ['多久跑一次', '每天 09:00', '相关项目', '青瓦、p-gone', '内容开头', '写日报。']);
    assert.strictEqual(await page.locator('.trash-body').isVisible(), false);
    await page.locator('.trash-file > summary').click();
    assert.match(await page.locator('.trash-body').textContent(), new RegExp(`ID: ${taskId}[\\s\\S]*写日报。`));
    assert.deepStrictEqual(await page.locator('#detailActions .btn').allTextContents(), ['清空回收站', '彻底删除', '恢复']);
  });

  it('restoring while the name is taken shows the message and keeps the item', async () => {
    f.ws.task('日报', { body: '新的日报。\n' });
    await clickForToast(page, page.locator('[data-act=trash-restore]'), '已有同名的「日报」，先改名或删掉那个再恢复');
    assert.strictEqual((await f.api('list_trash')).length, 1);
    fs.unlinkSync(path.join(f.ws.root, '任务', '日报.md'));
  });

  it('restoring with the name free brings the task back with its ID', async () => {
    await clickForToast(page, page.locator('[data-act=trash-restore]'), '已恢复「日报」');
    assert.match(fs.readFileSync(path.join(f.ws.root, '任务', '日报.md'), 'utf8'), new RegExp(`ID: ${taskId}`));
    await until(() => page.locator('#detailBody .empty').count(), 'empty pane');
  });

  it('purging the single item leaves the empty texts and no header buttons', async () => {
    await f.api('delete_item', { kind: 'task', id: taskId });
    await refreshes(page, 1);
    await until(() => page.evaluate(() => S.sel !== null), 'the item selected');
    page.answers.push(true);
    await clickForToast(page, page.locator('[data-act=trash-purge]'), '已彻底删除');
    assert.strictEqual(page.dialogs.pop(), '彻底删除「日报」？删了就找不回来了。');
    // The toast comes before the refresh that redraws the view.
    await until(() => page.locator('#detailBody .empty').count(), 'empty pane');
    assert.strictEqual(await page.locator('#detailBody .empty').textContent(), '回收站是空的。');
    assert.strictEqual(await page.locator('#detailActions .btn').count(), 0);
    assert.strictEqual(await page.locator('#listBody .empty').innerHTML(), '回收站是空的。<br>删除的任务和项目会先放在这里，可以恢复。');
    assert.deepStrictEqual(await f.api('list_trash'), []);
  });

  it('emptying asks with the number of items, then removes them all', async () => {
    for (const name of ['甲', '乙']) await f.api('delete_item', { kind: 'task', id: f.ws.task(name) });
    await refreshes(page, 1);
    await until(() => page.locator('#listBody .row').count().then((n) => n === 2), 'two rows');
    page.answers.push(false);
    await page.locator('[data-act=trash-empty]').click();
    await until(() => page.dialogs.length, 'the question');
    assert.strictEqual(page.dialogs.pop(), '清空回收站（2 个）？删了就找不回来了。');
    assert.strictEqual((await f.api('list_trash')).length, 2);
    page.answers.push(true);
    await clickForToast(page, page.locator('[data-act=trash-empty]'), '回收站已清空');
    await until(() => page.locator('#detailBody .empty').count(), 'empty pane');
    assert.deepStrictEqual(await f.api('list_trash'), []);
  });
});

describe('screenshots of the settings, account, project and trash views', () => {
  let f;
  let browser;
  let page;

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        ws.task('日报', { id: 't-0000d41b' });
        write(path.join(ws.root, '项目', 'Corvane.md'), front({ ID: 'p-0c0a7a1e' }, '后端 https://github.com/example/corvane ，本地 ~/Code/corvane。\n'));
      },
    });
    const accounts = [
      { name: 'GitHub', kind: 'git', purpose: '开源仓库的 issue 和发布', fields: { url: 'https://github.com', user: 'lee' }, secret: 'ghp-0000' },
      { name: '公司 GitLab', kind: 'git', purpose: '', fields: { url: 'https://git.example.com', user: 'lee.w' } },
      { name: '内网 SVN', kind: 'svn', purpose: '老项目源码', fields: { url: 'svn://192.0.2.10/repos/app/trunk', user: 'build' }, secret: 'pw-0000' },
      { name: '测试服务器', kind: 'ssh', purpose: '部署测试环境', fields: { host: '203.0.113.7', port: '', user: 'deploy' }, secret: 'pw-1111' },
      { name: 'Gemini', kind: 'apikey', purpose: '', fields: { var: 'GEMINI_API_KEY' }, secret: 'key-0000' },
      { name: '发布变量', kind: 'custom', purpose: '签名和上传', fields: {}, secret: 'A=1' },
    ];
    for (const a of accounts) await f.api('save_account', { account: { secret: '', has_secret: false, ...a }, oldName: null });
    await f.api('delete_item', { kind: 'task', id: 't-0000d41b' });
    browser = await startBrowser({ viewport: { width: 1180, height: 820 } });
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  for (const lang of ['zh', 'en', 'ja']) {
    for (const scheme of ['light', 'dark']) {
      it(`draws the views in ${lang}, ${scheme}`, async () => {
        await f.api('set_lang', { lang });
        await page.emulateMedia({ colorScheme: scheme });
        await page.reload();
        await page.waitForFunction((l) => typeof S === 'object' && S.ov && LANG === l, lang);
        await openView(page, 'settings');
        await shot(page, `settings-${lang}-${scheme}`);
        for (const kind of ['git', 'svn', 'ssh', 'apikey', 'custom']) {
          const a = { git: 'GitHub', svn: '内网 SVN', ssh: '测试服务器', apikey: 'Gemini', custom: '发布变量' }[kind];
          await page.locator(`[data-act=acct-edit][data-name="${a}"]`).click();
          await page.waitForSelector('#sheet .acct-dialog');
          await page.evaluate(() => document.getAnimations().forEach((x) => x.finish()));
          await shot(page, `account-${kind}-${lang}-${scheme}`);
          await page.keyboard.press('Escape');
        }
        await openView(page, 'project');
        await shot(page, `project-${lang}-${scheme}`);
        await page.locator('[data-sel=__new]').click();
        await shot(page, `project-new-${lang}-${scheme}`);
        await openView(page, 'trash');
        await shot(page, `trash-${lang}-${scheme}`);
        assert.deepStrictEqual(page.errors, []);
      });
    }
  }
});
