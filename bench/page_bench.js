'use strict';
// The page's refresh cycle in Chromium against ferrule in web mode, on a workspace of 500
// tasks, 1000 pending sheets and 1000 runs: main-thread time of one refresh of the timer's
// (calls answered, views drawn unless nothing changed) when nothing changed and when one sheet
// was added, and the time to open a
// sheet of 10 MB of Markdown. Also checks that a refresh moves neither the scroll position nor
// the text cursor. Needs tests/page/node_modules (npm ci there).
//
//   FERRULE_EXE=build-bench/src/ferrule node bench/page_bench.js
const fs = require('node:fs');
const path = require('node:path');
const { startFerrule, startBrowser, openPage, refreshes } = require('../tests/page/lib/harness');

const TASKS = 500;
const SHEETS = 1000;
const RUNS = 1000;
const ROUNDS = 15;

function prepare(ws) {
  const ids = [];
  for (let i = 0; i < TASKS; i++) ids.push(ws.task(`任务 ${String(i).padStart(3, '0')}`, { schedule: '每 30 分钟', body: `第 ${i} 个任务。\n` }));
  const now = Math.floor(Date.now() / 1000);
  for (let i = 0; i < SHEETS; i++) {
    ws.sheet('confirm', `s-${String(i).padStart(4, '0')}.md`, {
      task: ids[i % TASKS],
      title: `第 ${i} 张单子`,
      mtime: now - SHEETS + i,
      body: `## 要做什么\n第 ${i} 件事。\n\n## 技术细节\n细节。\n\n## 讨论\n\n**我**（12/14 10:02）：为什么？\n\n**AI**（12/14 10:05）：因为。\n`,
    });
  }
  const lines = [];
  const day = Date.now() - 86400000;
  for (let i = 0; i < RUNS; i++) {
    const start = new Date(day + i * 60000).toISOString().replace('Z', '+00:00');
    const end = new Date(day + i * 60000 + 30000).toISOString().replace('Z', '+00:00');
    lines.push(JSON.stringify({ id: day + i, task_id: ids[i % TASKS], task: `任务 ${String(i % TASKS).padStart(3, '0')}`, start, end, status: i % 7 ? 'ok' : 'failed', summary: `第 ${i} 次运行的结果`, log: '' }));
  }
  fs.writeFileSync(path.join(ws.root, '.workhand', 'runs.jsonl'), lines.join('\n') + '\n');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Main-thread time (ms) of one refresh as the timer starts it, from Chromium's own counters,
 * and the time of a drawing alone (`render` timed from the inside, outside the counted window).
 */
async function oneRefresh(page, cdp) {
  const before = await cdp.send('Performance.getMetrics');
  await page.evaluate(() => tick());
  const after = await cdp.send('Performance.getMetrics');
  const drawMs = await page.evaluate(() => {
    const t0 = performance.now();
    render();
    return performance.now() - t0;
  });
  const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
  return { task: (metric(after, 'TaskDuration') - metric(before, 'TaskDuration')) * 1000, draw: drawMs };
}

async function main() {
  const f = await startFerrule({ prepare, settings: { paused: true } });
  const browser = await startBrowser();
  try {
    const page = await openPage(browser.context, f);
    await page.waitForFunction(() => S.pending.length === 1000, null, { timeout: 60000 });
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await refreshes(page, 2);

    // The user reads the middle of the list with the cursor in the discussion box.
    await page.evaluate(() => {
      $('listBody').scrollTop = 5000;
      $('ask').value = 'abc';
      $('ask').focus();
      $('ask').setSelectionRange(1, 1);
    });
    const idle = [];
    for (let i = 0; i < ROUNDS; i++) idle.push(await oneRefresh(page, cdp));
    const kept = await page.evaluate(() => [$('listBody').scrollTop, document.activeElement.id, $('ask').selectionStart]);

    const added = [];
    for (let i = 0; i < ROUNDS; i++) {
      f.ws.sheet('confirm', `new-${i}.md`, { title: `新单子 ${i}`, body: '新的。\n' });
      added.push(await oneRefresh(page, cdp));
    }
    await page.evaluate(() => {
      $('ask').value = '';
      $('ask').blur();
    });

    // A sheet of 10 MB: its body is read when it is shown, and drawn cut at the guard's limit.
    const line = (i) => `- 第 ${i} 行，**粗体** 和 \`代码\` [链接](https://example.com/${i})`;
    const lines = [];
    for (let i = 0, size = 0; size < 10 << 20; i++) {
      lines.push(line(i));
      size += Buffer.byteLength(lines[lines.length - 1]) + 1;
    }
    f.ws.sheet('confirm', 'big.md', { title: '大单子', body: lines.join('\n') + '\n', mtime: 1 });
    await page.waitForFunction(() => S.pending.some((p) => p.file === 'big.md'), null, { timeout: 20000 });
    await page.evaluate(() => {
      window.__longest = 0;
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) window.__longest = Math.max(window.__longest, e.duration);
      }).observe({ type: 'longtask' });
    });
    const open = [];
    for (let i = 0; i < 5; i++) {
      await page.evaluate(() => {
        S.sel = null;
        render(true);
        SHEET_BODY.key = null;
        MD_CACHE.clear();
        window.__longest = 0;
      });
      const before = await cdp.send('Performance.getMetrics');
      const ms = await page.evaluate(async () => {
        const t0 = performance.now();
        S.sel = 'big.md';
        render(true);
        while (document.querySelector('.md-loading')) await new Promise((r) => setTimeout(r, 5));
        document.body.offsetHeight; // include the layout of the drawn sheet
        return performance.now() - t0;
      });
      const after = await cdp.send('Performance.getMetrics');
      const metric = (m, name) => m.metrics.find((x) => x.name === name).value;
      const longest = await page.evaluate(() => window.__longest);
      open.push({ ms, task: (metric(after, 'TaskDuration') - metric(before, 'TaskDuration')) * 1000, longest });
    }
    // With the big sheet shown, a refresh where nothing changed.
    const shownIdle = [];
    for (let i = 0; i < ROUNDS; i++) shownIdle.push(await oneRefresh(page, cdp));
    const fmt = (xs, k) => median(xs.map((x) => x[k])).toFixed(1) + ' ms';
    console.log(`workspace: ${TASKS} tasks, ${SHEETS} pending sheets, ${RUNS} runs; median of ${ROUNDS}`);
    console.log(`refresh, nothing changed:  main thread ${fmt(idle, 'task')}, drawing ${fmt(idle, 'draw')}`);
    console.log(`refresh, one sheet added:  main thread ${fmt(added, 'task')}, drawing ${fmt(added, 'draw')}`);
    console.log(`open a 10 MB sheet:        start shown after ${fmt(open, 'ms')}, main thread ${fmt(open, 'task')}, longest task ${fmt(open, 'longest')} (median of 5)`);
    console.log(`refresh, 10 MB sheet shown: main thread ${fmt(shownIdle, 'task')}, drawing ${fmt(shownIdle, 'draw')}`);
    console.log(`after the idle refreshes: list scrollTop ${kept[0]} (was 5000), focus #${kept[1]}, cursor at ${kept[2]} (was 1)`);
  } finally {
    await browser.close();
    await f.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
