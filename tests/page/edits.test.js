'use strict';
// Nothing typed is lost and the page asks its own questions: leaving an editor with changes
// asks first (and so does closing the tab), Ctrl+S saves, Save stays in view; confirmations
// are the page's dialogs, never the browser's; toasts cover no heading or control.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, until, stopAll } = require('./lib/harness');

describe('edits and dialogs', () => {
  let f;
  let browser;
  let page;
  const ids = {};

  before(async () => {
    f = await startFerrule({
      prepare(ws) {
        ids.a = ws.task('甲 编辑', { body: '第一行。\n'.repeat(120) });
        ids.b = ws.task('乙 删除');
        ids.c = ws.task('丙 保留');
      },
      settings: { paused: true },
    });
    browser = await startBrowser({ viewport: { width: 900, height: 600 } });
    page = await openPage(browser.context, f);
  });
  after(() => stopAll(browser, f));

  const taskFile = (name) => fs.readFileSync(path.join(f.ws.root, '任务', name + '.md'), 'utf8');
  const dialog = () => page.locator('#sheet [role=alertdialog]');
  const view = () => page.evaluate(() => S.view);

  async function openEditor(id) {
    await page.goto(`${f.origin}/#/task/${id}/edit`);
    await page.locator('#tk-name').waitFor();
  }

  it('leaving an editor with changes asks: keep editing, do not save, or save', async () => {
    await openEditor(ids.a);
    await page.locator('#tk-name').fill('甲 改过的名字');
    await page.locator('.nav-item[data-view=recent]').click();
    await dialog().waitFor();
    assert.ok((await dialog().textContent()).includes('有改动还没保存'));
    await page.locator('[data-dlg=stay]').click();
    assert.strictEqual(await view(), 'task:' + ids.a);
    assert.strictEqual(await page.locator('#tk-name').inputValue(), '甲 改过的名字');
    // Back asks too, and Escape stays.
    await page.locator('[data-tab=runs]').click();
    await dialog().waitFor();
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.evaluate(() => S.tab), 'edit');
    await page.locator('.nav-item[data-view=recent]').click();
    await page.locator('[data-dlg=save]').click();
    await until(async () => (await view()) === 'recent', 'recent view after saving');
    await until(() => fs.existsSync(path.join(f.ws.root, '任务', '甲 改过的名字.md')), 'the renamed task file');
    await openEditor(ids.a);
    await page.locator('#tk-sched').fill('每 5 分钟');
    await page.locator('.nav-item[data-view=trash]').click();
    await page.locator('[data-dlg=drop]').click();
    await until(async () => (await view()) === 'trash', 'trash view after dropping');
    assert.ok(!taskFile('甲 改过的名字').includes('每 5 分钟'), 'nothing saved');
    assert.deepStrictEqual(page.errors, []);
  });

  it('Ctrl+S saves, and the Save button stays in view at the end of a long task', async () => {
    await openEditor(ids.a);
    const save = page.locator('[data-act=task-save]');
    const box = await save.boundingBox();
    assert.ok(box && box.y + box.height <= 600, 'Save is in view: ' + JSON.stringify(box));
    await page.locator('#tk-sched').fill('每 7 分钟');
    await page.keyboard.press('Control+s');
    await until(() => taskFile('甲 改过的名字').includes('每 7 分钟'), 'saved by Ctrl+S');
    await until(() => page.evaluate(() => !S.dirty), 'nothing unsaved');
  });

  it('closing the tab with unsaved changes asks the browser to confirm', async () => {
    const tab = await openPage(browser.context, f, { url: `${f.origin}/#/task/${ids.c}/edit` });
    await tab.locator('#tk-name').fill('丙 没存');
    tab.removeAllListeners('dialog');
    const asked = new Promise((resolve) => tab.once('dialog', (d) => {
      resolve(d.type());
      d.dismiss().catch(() => {});
    }));
    await tab.close({ runBeforeUnload: true });
    assert.strictEqual(await asked, 'beforeunload');
    await tab.close();
  });

  it('deleting asks in the page\'s own dialog; Cancel keeps the task', async () => {
    await page.locator(`#nav [data-task="${ids.b}"]`).click({ button: 'right' });
    await page.locator('#ctxmenu .mi.danger').click();
    await dialog().waitFor();
    assert.ok((await dialog().textContent()).includes('删除任务「乙 删除」'));
    await page.locator('[data-dlg=no]').click();
    assert.ok(fs.existsSync(path.join(f.ws.root, '任务', '乙 删除.md')));
    await page.locator(`#nav [data-task="${ids.b}"]`).click({ button: 'right' });
    await page.locator('#ctxmenu .mi.danger').click();
    await page.locator('[data-dlg=yes]').click();
    await until(() => !fs.existsSync(path.join(f.ws.root, '任务', '乙 删除.md')), 'task deleted');
    // Emptying the trash asks too, with Cancel focused (it cannot be undone).
    await page.locator('.nav-item[data-view=trash]').click();
    await page.locator('[data-act=trash-empty]').click();
    await dialog().waitFor();
    assert.strictEqual(await page.evaluate(() => document.activeElement.getAttribute('data-dlg')), 'no');
    await page.keyboard.press('Escape');
    assert.deepStrictEqual(page.errors, [], 'no browser dialog');
  });

  it('the workspace is chosen in a folder browser; a missing folder is created only once agreed', async () => {
    await page.locator('#brand').click();
    assert.strictEqual(await page.locator('[data-act=settings-open-root]').count(), 0, 'no file manager offered in web mode');
    await page.locator('[data-act=settings-root]').click();
    await page.locator('#fdList .fd-item').first().waitFor();
    assert.strictEqual(await page.locator('#fdPath').inputValue(), f.ws.root, 'starts at the workspace');
    const names = await page.locator('#fdList .fd-item').allTextContents();
    assert.deepStrictEqual(names, ['▸ 任务', '▸ 确认', '▸ 项目', '▸ 验收'].sort(), 'sub-folders, hidden ones left out');
    await page.locator('#fdList .fd-item', { hasText: '确认' }).click();
    await until(async () => (await page.locator('#fdPath').inputValue()) === path.join(f.ws.root, '确认'), 'into 确认');
    await page.locator('[data-fd=up]').click();
    await until(async () => (await page.locator('#fdPath').inputValue()) === f.ws.root, 'up again');
    const fresh = path.join(f.dir, '新的工作区');
    await page.locator('#fdPath').fill(fresh);
    const from = page.calls.length;
    await page.locator('[data-fd=ok]').click();
    await until(async () => (await page.locator('[data-fd=ok]').textContent()) === '新建并使用', 'asked to create');
    assert.ok(!fs.existsSync(fresh), 'nothing created before the person agrees');
    assert.deepStrictEqual(page.calls.slice(from).filter((c) => c.cmd === 'set_root'), []);
    await page.locator('[data-fd=ok]').click();
    await until(() => fs.existsSync(path.join(fresh, '任务')), 'the new workspace created');
    assert.deepStrictEqual(page.calls.slice(from).filter((c) => c.cmd === 'set_root').map((c) => c.args), [{ path: fresh }]);
    // A file is no folder: the browser says so and stays.
    await page.locator('#brand').click();
    await page.locator('[data-act=settings-root]').click();
    await page.locator('#fdPath').waitFor();
    fs.writeFileSync(path.join(fresh, 'a-file'), 'x');
    await page.locator('#fdPath').fill(path.join(fresh, 'a-file'));
    await page.locator('#fdPath').press('Enter');
    await until(async () => (await page.locator('#fdNote').textContent()).startsWith('这不是文件夹：'), 'not a folder');
    await page.keyboard.press('Escape');
    await f.api('set_root', { path: f.ws.root });
    assert.deepStrictEqual(page.errors, []);
  });

  it('a toast covers no heading, button, field or sidebar entry', async () => {
    for (const width of [900, 1180, 1600]) {
      await page.setViewportSize({ width, height: 600 });
      await page.goto(`${f.origin}/#/task/${ids.c}`);
      await page.locator('[data-act=task-toggle]').waitFor();
      await page.locator('[data-act=task-toggle]').click();
      await page.locator('#toast.show').waitFor();
      const hits = await page.evaluate(() => {
        const t = document.getElementById('toast').getBoundingClientRect();
        const cover = (r) => r.width > 0 && r.height > 0 && r.left < t.right && r.right > t.left && r.top < t.bottom && r.bottom > t.top;
        return [...document.querySelectorAll('h1, h2, button, input, textarea, .nav-item, .tab, #brand, .switch-row')]
          .filter((e) => !e.closest('#toast') && cover(e.getBoundingClientRect()))
          .map((e) => e.outerHTML.slice(0, 80));
      });
      assert.deepStrictEqual(hits, [], `at ${width} px`);
    }
  });
});
