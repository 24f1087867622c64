'use strict';
// Shared set-up of the browser tests: a prepared workspace, the real ferrule in web mode on a
// free loopback port, and Debian's chromium driven by playwright-core with a fresh profile.
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (_) {
  throw new Error('playwright-core is missing: run npm ci in tests/page');
}

const FERRULE = process.env.FERRULE_EXE ? path.resolve(process.env.FERRULE_EXE) : '';
const SHOTS = process.env.PAGE_SHOTS || path.join(os.tmpdir(), 'ferrule-page-shots');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];
const AGENT_DIR = path.join(__dirname, '..', '..', 'agent');

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

/** Text of a front-matter file: header pairs, then the body. */
function front(header, body) {
  const lines = Object.entries(header).map(([k, v]) => `${k}: ${v}\n`);
  return `---\n${lines.join('')}---\n${body}`;
}

/** A workspace folder on disk, filled the way a user (or the agent) would fill it. */
class Workspace {
  constructor(root) {
    this.root = root;
    for (const d of ['任务', '项目', '确认/待确认', '确认/已确认', '验收/待验收', '验收/已验收', '.workhand/logs']) {
      fs.mkdirSync(path.join(root, d), { recursive: true });
    }
  }
  /** A task file; returns its id. */
  task(name, { id, schedule = '每天 09:00', enabled = true, mode = '敏感需确认', body = '做点事。\n', projects = '[]' } = {}) {
    const tid = id || 't-' + Math.floor(Math.random() * 0xffffffff).toString(16).padStart(8, '0');
    write(path.join(this.root, '任务', name + '.md'), front({ ID: tid, 定时: schedule, 开启: String(enabled), 相关项目: projects, 超时: '60 分钟', 模式: mode }, body));
    return tid;
  }
  sheetPath(kind, file) {
    return path.join(this.root, kind === 'accept' ? '验收/待验收' : '确认/待确认', file);
  }
  decidedPath(kind, file) {
    return path.join(this.root, kind === 'accept' ? '验收/已验收' : '确认/已确认', file);
  }
  /**
   * A pending sheet; `mtime` in seconds since the epoch orders the list (oldest first).
   * Its "**我**" lines are recorded as the person's own entries, the way ferrule records
   * those it appends (other look-alikes are shown escaped); `forged` records none.
   */
  sheet(kind, file, { task = '', title, body = '正文。\n', link, options, mtime, forged = false } = {}) {
    const header = {};
    if (task) header['任务'] = task;
    header['标题'] = title ?? file.replace(/\.md$/, '');
    if (link) header['链接'] = link;
    if (options) header['选项'] = '[' + options.join(', ') + ']';
    const p = this.sheetPath(kind, file);
    write(p, front(header, body));
    if (mtime) fs.utimesSync(p, mtime, mtime);
    const mine = forged ? [] : body.split('\n').filter((line) => line.startsWith('**我**'));
    if (mine.length) write(path.join(this.root, '.workhand/discussion', path.relative(this.root, p) + '.json'), JSON.stringify(mine));
    return p;
  }
  /**
   * The run history: runs {id, task_id, task, status, summary, summary_key?, summary_vars?, start?,
   * steps?} one minute apart from an hour ago (or from `start`, a Date), each lasting 65 s;
   * `steps` ({t, kind, text, key?, vars?} each) are written to the run's log.
   */
  history(runs) {
    const from = Date.now() - 3600 * 1000;
    const iso = (ms) => new Date(ms).toISOString().replace(/\.\d+Z$/, 'Z');
    const text = runs.map((r, i) => {
      const at = r.start ? r.start.getTime() : from + i * 60000;
      let log = path.join(this.root, '.workhand/logs/none.jsonl');
      if (r.steps) {
        log = path.join(this.root, `.workhand/logs/run-${r.id}.jsonl`);
        write(log, r.steps.map((st) => '#workhand ' + JSON.stringify(st) + '\n').join(''));
      }
      return JSON.stringify({
        id: r.id, task_id: r.task_id, task: r.task, start: iso(at), end: iso(at + 65000),
        status: r.status || 'ok', summary: r.summary || '', summary_key: r.summary_key, summary_vars: r.summary_vars, log,
      }) + '\n';
    }).join('');
    write(path.join(this.root, '.workhand', 'runs.jsonl'), text);
  }
}

const ADDRESS_LINE = /^ferrule web: (http:\/\/[^/]+)\/#token=(\S+)$/;

/**
 * Starts the ferrule process; resolves once it printed its address line. Every address line it
 * prints is kept in `lines` (each used sign-in code brings a new one).
 */
async function launch(exe, env, cwd) {
  const proc = spawn(exe, [], { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  const run = { proc, stderr: '', lines: [] };
  proc.stderr.on('data', (d) => {
    run.stderr += d;
  });
  run.exited = new Promise((resolve) => proc.once('exit', (code, signal) => resolve({ code, signal })));
  const rl = readline.createInterface({ input: proc.stdout });
  rl.on('line', (l) => {
    if (l.startsWith('ferrule web: ')) run.lines.push(l);
  });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('ferrule printed no address line; stderr: ' + run.stderr)), 20000);
    rl.on('line', (l) => {
      if (l.startsWith('ferrule web: ')) {
        clearTimeout(timer);
        resolve();
      }
    });
    run.exited.then((x) => reject(new Error(`ferrule ended (${x.code ?? x.signal}) before its address line: ${run.stderr}`)));
  });
  return run;
}

/** Ends a launched process: SIGTERM, SIGKILL after 10 s. */
async function end(run) {
  const { proc } = run;
  if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
  const timer = setTimeout(() => proc.kill('SIGKILL'), 10000);
  await run.exited;
  clearTimeout(timer);
}

/**
 * Runs ferrule in web mode on a prepared workspace; `stop()` ends it with SIGTERM. The page
 * signs in with the long-term token (`token`, which programs also send as a Bearer token);
 * `code()` is the newest one-time sign-in code ferrule printed.
 */
async function startFerrule({ prepare, settings = {}, env = {} } = {}) {
  assert.ok(FERRULE && fs.existsSync(FERRULE), 'FERRULE_EXE must name the built ferrule executable');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-page-'));
  const home = path.join(dir, 'home');
  fs.mkdirSync(home, { recursive: true });
  const ws = new Workspace(path.join(dir, 'ws'));
  if (prepare) await prepare(ws, { dir, home });
  const settingsFile = path.join(dir, 'settings.json');
  write(settingsFile, JSON.stringify({ root: ws.root, paused: false, accept: false, lang: 'zh', ...settings }));
  const childEnv = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(dir, 'data'),
    WORKHAND_SETTINGS: settingsFile,
    WORKHAND_WEB: '127.0.0.1:0',
    WORKHAND_WEB_TOKEN: 'page-test-' + process.pid,
    SHELL: '/bin/sh',
    ...env,
  };
  delete childEnv.DISPLAY;
  delete childEnv.WAYLAND_DISPLAY;
  let run = await launch(FERRULE, childEnv, dir);
  const m = ADDRESS_LINE.exec(run.lines[0]);
  assert.ok(m, 'address line: ' + run.lines[0]);
  const origin = m[1];
  const token = childEnv.WORKHAND_WEB_TOKEN;
  const f = {
    dir, home, ws, settingsFile, origin, token,
    get proc() {
      return run.proc;
    },
    url: `${origin}/#token=${encodeURIComponent(token)}`,
    stderr: () => run.stderr,
    /** The newest one-time sign-in code ferrule printed. */
    code: () => ADDRESS_LINE.exec(run.lines[run.lines.length - 1])[2],
    /** Waits for an address line with a code other than `used`; resolves with the code. */
    nextCode: (used) => until(() => f.code() !== used && f.code(), 'a new sign-in code'),
    /** Calls a command the way a program does; resolves with the result or rejects with the text. */
    async api(cmd, args = {}) {
      const r = await fetch(`${origin}/api/${cmd}`, {
        method: 'POST',
        headers: { Authorization: 'Bearer ' + token, 'Content-Type': 'application/json' },
        body: JSON.stringify(args),
      });
      const body = await r.json();
      if (r.status !== 200) throw new Error(`${r.status} ${body}`);
      return body;
    },
    /** Ends ferrule and starts it again on the same address (its sessions are gone). */
    async restart() {
      await end(run);
      run = await launch(FERRULE, { ...childEnv, WORKHAND_WEB: new URL(origin).host }, dir);
    },
    async stop() {
      await end(run);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  return f;
}

/**
 * The scripted model server of tests/agent, and the agent CLI wrapper in `home` that talks
 * only to it (ferrule finds the agent in ~/.local/bin). `turns`: replies, each a list of
 * blocks {text} or {tool, input}; `extra`: more members of the scenario ("fail", "silent").
 * `stop()` ends the server.
 */
async function startAgent(dir, home, turns, extra = {}) {
  const cli = path.join(AGENT_DIR, 'node_modules', '.bin', 'claude');
  assert.ok(fs.existsSync(cli), 'the agent CLI is missing: run npm ci in tests/agent');
  const mdir = fs.mkdtempSync(path.join(dir, 'model-'));
  write(path.join(mdir, 'scenario.json'), JSON.stringify({ ...extra, turns }));
  const portFile = path.join(mdir, 'port');
  const server = spawn(process.execPath, [path.join(AGENT_DIR, 'model_server.js'), path.join(mdir, 'scenario.json'), path.join(mdir, 'requests.jsonl'), portFile], { stdio: ['pipe', 'ignore', 'inherit'] });
  const port = await until(() => fs.existsSync(portFile) && Number(fs.readFileSync(portFile, 'utf8')), 'model server port', 10000);
  const wrapper = path.join(home, '.local', 'bin', 'claude');
  write(wrapper, [
    '#!/bin/sh',
    '# The agent CLI of the page tests: it talks only to the scripted model.',
    'unset ANTHROPIC_AUTH_TOKEN ANTHROPIC_MODEL ANTHROPIC_SMALL_FAST_MODEL CLAUDE_CONFIG_DIR',
    `export ANTHROPIC_BASE_URL=http://127.0.0.1:${port} ANTHROPIC_API_KEY=sk-ferrule-test`,
    'export CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1 DISABLE_AUTOUPDATER=1 IS_SANDBOX=1',
    `exec '${cli}' "$@"`,
    '',
  ].join('\n'));
  fs.chmodSync(wrapper, 0o755);
  return {
    port,
    stop() {
      server.stdin.end();
    },
  };
}

/** Chromium with a fresh profile; the context records the pages the page opened. */
async function startBrowser(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'ferrule-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1180, height: 760 },
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Opens the page in a new tab at `url` (by default the address that signs in with the
 * long-term token) and waits until its first view is drawn. The page's errors and every
 * command it sends are recorded on the returned page (page.errors, page.calls).
 */
async function openPage(context, f, { colorScheme = 'light', url = f.url, signedIn = true } = {}) {
  const page = await context.newPage();
  page.errors = [];
  page.calls = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('dialog', (d) => {
    page.errors.push('dialog: ' + d.message());
    d.dismiss().catch(() => {});
  });
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (r.method() !== 'POST' || (!u.pathname.startsWith('/api/') && u.pathname !== '/batch')) return;
    let body = null;
    try {
      body = JSON.parse(r.postData() || 'null');
    } catch (_) {
      // recorded as null
    }
    // A batch counts as its calls, in order.
    if (u.pathname === '/batch') {
      for (const c of Array.isArray(body) ? body : []) page.calls.push({ cmd: c.cmd, args: c.args ?? {} });
    } else {
      page.calls.push({ cmd: u.pathname.slice(5), args: body });
    }
  });
  await page.emulateMedia({ colorScheme });
  await page.goto(url);
  if (signedIn) await page.waitForFunction(() => typeof S === 'object' && S.ov !== null && document.querySelector('#nav .nav-item'));
  else await page.waitForFunction(() => document.getElementById('signedOut') !== null);
  return page;
}

/** Polls `fn` until it returns a truthy value; fails with `what` after `ms`. */
async function until(fn, what, ms = 8000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await fn();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('timed out waiting for ' + what + ' (last: ' + JSON.stringify(last) + ')');
}

/** Ends what a suite started, in order (browser, ferrule, agent); parts never started are skipped. */
async function stopAll(...parts) {
  for (const part of parts) if (part) await (part.close ? part.close() : part.stop());
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Waits until `n` refreshes that started after this call have finished. */
async function refreshes(page, n = 1) {
  const start = await page.evaluate(() => refreshSeq);
  await page.waitForFunction((want) => refreshSeq >= want && !refreshing, start + n, { timeout: 10000 });
}

async function shot(page, name) {
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, name + '.png') });
}

module.exports = { Workspace, startFerrule, startAgent, startBrowser, openPage, stopAll, until, sleep, refreshes, shot, front, write, SHOTS, AGENT_DIR };
