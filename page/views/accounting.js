'use strict';
// What the runs cost and the holds on automatic runs: the cost in run rows and the transcript
// header, the totals of the History view and of a task, the sidebar's "today" and hold with its
// "Try again", and the question before a run by hand during a hold.

/** A cost in US dollars; an estimate (subscription sign-in) is marked "≈". */
function usd(n, estimate) {
  if (typeof n !== 'number' || !isFinite(n)) return '';
  const text = n > 0 && n < 0.01 ? '<$0.01' : '$' + n.toFixed(2);
  return (estimate ? '≈ ' : '') + text;
}

/** A token count in short form: 850, 12.3k, 4.1M. */
function tokenCount(n) {
  if (typeof n !== 'number' || !isFinite(n)) return '';
  if (n < 1000) return String(n);
  if (n < 1e6) return (n / 1000).toFixed(n < 1e5 ? 1 : 0) + 'k';
  return (n / 1e6).toFixed(1) + 'M';
}

function tokensOf(run) {
  const k = run && run.tokens;
  if (!k || typeof k !== 'object') return null;
  return (k.input || 0) + (k.output || 0) + (k.cache_read || 0) + (k.cache_write || 0);
}

/** The cost line of a run row: "$0.04 · 12.3k", or nothing for runs without accounting. */
function runCostSide(run) {
  const cost = usd(run.cost_usd, run.estimate);
  const tokens = tokensOf(run);
  // A run that ended before the API answered used nothing: no line rather than zeros.
  if ((!cost || run.cost_usd === 0) && !tokens) return '';
  const parts = [cost, tokens ? t('{n} 令牌', { n: tokenCount(tokens) }) : ''].filter(Boolean);
  return `<span class="run-cost">${esc(parts.join(' · '))}</span>`;
}

/** What the transcript header adds for a finished run: cost, tokens by kind, turns. */
function runCostHead(run) {
  const parts = [];
  const cost = usd(run.cost_usd, run.estimate);
  if (cost) parts.push(cost);
  const k = run.tokens;
  if (k && typeof k === 'object') {
    parts.push(t('输入 {i} · 输出 {o} · 缓存 {c}', {
      i: tokenCount(k.input || 0), o: tokenCount(k.output || 0),
      c: tokenCount((k.cache_read || 0) + (k.cache_write || 0)),
    }));
  }
  if (typeof run.turns === 'number') parts.push(t('{n} 轮', { n: run.turns }));
  return parts.map(esc);
}

// The totals of the History view or of one task, fetched when the view or its newest run changes.
const COSTS = { key: null, data: null, loading: null };
drawnFrom(() => [COSTS.key, COSTS.data]);

/** Loads the totals of `task` (none: all runs) unless loaded for this list already. */
function refreshCosts(task) {
  const key = (task || '*') + ':' + (S.runs.length ? S.runs[0].id + S.runs[0].status : '');
  if (COSTS.key === key || COSTS.loading === key) return;
  COSTS.loading = key;
  call('cost_summary', task ? { task } : {})
    .then((data) => {
      COSTS.key = key;
      COSTS.data = data;
      render();
    })
    .catch((e) => console.error('cost_summary', e))
    .finally(() => {
      if (COSTS.loading === key) COSTS.loading = null;
    });
}

/** The totals line above a run list: today, the last 7 and 30 days. */
function costTotals(task) {
  const d = COSTS.data;
  if (!d || !COSTS.key || !COSTS.key.startsWith((task || '*') + ':')) return '';
  const part = (label, x) =>
    `<span class="ct"><span class="ct-label">${esc(label)}</span><b>${esc(usd(x.cost_usd, d.estimate))}</b>` +
    `<small>${esc(t('{n} 次', { n: x.runs }))}</small></span>`;
  return `<div class="cost-totals">${part(t('今天'), d.today)}${part(t('7 天'), d.days7)}${part(t('30 天'), d.days30)}</div>`;
}

// ---------------------------------------------------------------------------------------------
// The sidebar: today's cost and the hold

function holdLine(hold) {
  const until = typeof hold.until === 'number' ? clockOf(hold.until) : '';
  if (hold.reason === 'limit') return until ? t('用量上限 · {time} 恢复', { time: until }) : t('用量上限');
  if (hold.reason === 'budget') return until ? t('今日预算已用完 · {time} 恢复', { time: until }) : t('今日预算已用完');
  if (hold.reason === 'signin') return t('Claude Code 需要登录');
  return String(hold.reason ?? '');
}

/** Hour and minute of seconds since the epoch, with the day when it is not today. */
function clockOf(secs) {
  const d = new Date(secs * 1000);
  const now = new Date();
  const hm = d.toLocaleTimeString(LOCALE, { hour: '2-digit', minute: '2-digit', hour12: false });
  return d.toDateString() === now.toDateString() ? hm : timeOf(secs);
}

function sideStateHTML(ov) {
  let h = '';
  const hold = ov.hold;
  if (hold && typeof hold === 'object') {
    const signin = hold.reason === 'signin';
    h += `<div class="hold-banner ${esc(hold.reason)}" role="status"><b>${esc(t('自动运行暂停中'))}</b><span>${esc(holdLine(hold))}</span>`;
    if (signin) {
      h += `<small>${esc(t('在终端运行 claude 并登录，然后点「再试一次」。'))}</small>`;
      h += `<button type="button" class="btn" data-act="clear-hold">${esc(t('再试一次'))}</button>`;
    }
    h += '</div>';
  }
  // Nothing spent today is not worth a line of the sidebar.
  if (typeof ov.today_cost_usd === 'number' && ov.today_cost_usd > 0) {
    h += `<div class="today-cost">${esc(t('今天'))} <b>${esc(usd(ov.today_cost_usd, false))}</b></div>`;
  }
  return h;
}

/** Draws the sidebar's hold and today's cost into #sideState. */
function drawSideState(ov) {
  const el = $('sideState');
  if (el) setHTML(el, sideStateHTML(ov || {}));
}

action('clear-hold', async () => {
  await call('clear_hold');
  toast(t('已恢复自动运行'));
  await refresh();
});

/** During a hold a run by hand is asked for first: true when it may go. */
async function heldRunAllowed() {
  const hold = S.ov && S.ov.hold;
  if (!hold) return true;
  return askYes(t('自动运行暂停中（{why}）。仍然现在运行这个任务吗？', { why: holdLine(hold) }), t('立即执行'));
}
