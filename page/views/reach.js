'use strict';
// Reaching the person who is away: browser notifications in web mode, and the Settings
// sections for notifications (browser, notify command) and for where secrets are kept.
//
// Browser notifications: the back end numbers every notification it gives the desktop (the
// command `notifications {after}` answers {last, items}); the page, in web mode only, asks
// for the ones after the last it has seen every few seconds and shows each as a
// Notification. It starts from where the feed stands when the page opens, so nothing from
// before is shown. Permission is asked once, at the person's first click while it is
// undecided (browsers ask only in answer to a gesture), and again only from Settings.

const NOTIFY_POLL_MS = 3000;

const REACH = {
  prefs: null, // get_settings' answer
  cmdStatus: null, // notify_status' answer
  keyring: null, // keyring_status' answer; null while it is being asked
  after: null, // the last notification number seen
  polling: false,
};
drawnFrom(() => [REACH.prefs, REACH.cmdStatus, REACH.keyring]);

const browserNotifySupported = () => !DESKTOP && typeof Notification === 'function';

async function loadPrefs() {
  REACH.prefs = await call('get_settings');
}

// ---------------------------------------------------------------------------------------------
// Browser notifications

/** Where a click on a notification leads: the waiting sheet, else the task's runs. */
async function openNotified(item) {
  if (item.event === 'sheet_waiting') {
    for (const kind of ['confirm', 'accept']) {
      const list = S.pendingAll[kind] || [];
      const sheet = list.find((p) => p.task === item.task && p.title === item.body) ||
        (item.task ? list.find((p) => p.task === item.task) : null);
      if (sheet) {
        await go(kind);
        selectRow(sheet.file);
        return;
      }
    }
    await go(S.pendingAll.accept.length && !S.pendingAll.confirm.length ? 'accept' : 'confirm');
    return;
  }
  const task = S.tasks.find((x) => x.name === item.task);
  await go(task ? 'task:' + task.id : 'recent');
}

function showBrowserNotification(item) {
  const title = ownText(item.title, item.title_key, item.title_vars);
  let body = ownText(item.body, item.body_key, item.body_vars);
  // A run's summary comes whole in this language; the server's copy was cut at 60 characters.
  if (item.body_key && body !== item.body && [...body].length > 60) body = [...body].slice(0, 60).join('') + '…';
  const n = new Notification(title, { body, tag: 'ferrule-' + item.seq });
  n.onclick = () => {
    window.focus();
    n.close();
    openNotified(item).catch((e) => toast(errText(e)));
  };
}

async function pollNotifications() {
  if (REACH.polling || outOfSession) return;
  REACH.polling = true;
  try {
    if (!REACH.prefs) await loadPrefs();
    const args = REACH.after == null ? {} : { after: REACH.after };
    const feed = await call('notifications', args);
    REACH.after = feed.last;
    const on = REACH.prefs && REACH.prefs.browser_notify && Notification.permission === 'granted';
    if (on) for (const item of feed.items) showBrowserNotification(item);
  } catch (e) {
    console.error('notifications', e);
  } finally {
    REACH.polling = false;
  }
}

/** Asks for the browser's permission; answers the permission now in force. */
async function askNotifyPermission() {
  localStorage.setItem('notifyAsked', '1');
  try {
    return await Notification.requestPermission();
  } catch (_) {
    return Notification.permission;
  }
}

function askOnceOnFirstClick() {
  if (Notification.permission !== 'default' || localStorage.getItem('notifyAsked')) return;
  const ask = () => {
    document.removeEventListener('click', ask, true);
    if (REACH.prefs && REACH.prefs.browser_notify && Notification.permission === 'default') {
      askNotifyPermission().then(() => {
        if (S.view === 'settings') renderDetail();
      });
    }
  };
  document.addEventListener('click', ask, true);
}

function startBrowserNotifications() {
  if (!browserNotifySupported()) return;
  askOnceOnFirstClick();
  // Calls before the shell has signed in fail and are simply made again at the next tick.
  setInterval(pollNotifications, NOTIFY_POLL_MS);
}

window.addEventListener('load', startBrowserNotifications);

// ---------------------------------------------------------------------------------------------
// Settings: notifications

function browserNotifyRow() {
  if (!browserNotifySupported()) return '';
  const on = !!(REACH.prefs && REACH.prefs.browser_notify);
  const perm = Notification.permission;
  let state = '';
  if (on && perm === 'denied') {
    state = `<span class="reach-bad">${esc(t('浏览器拒绝了通知：请在浏览器的网站设置里允许'))}</span>`;
  } else if (on && perm !== 'granted') {
    state = `<button type="button" class="btn" data-act="reach-ask">${esc(t('允许浏览器通知…'))}</button>`;
  } else if (on) {
    state = `<span class="reach-ok">✓ ${esc(t('已允许'))}</span>`;
  }
  return setRow(
    t('浏览器通知'),
    `<label class="reach-switch"><input type="checkbox" id="browserNotify" data-nodirty${on ? ' checked' : ''} aria-label="${esc(t('浏览器通知'))}">` +
      `<span class="switch" aria-hidden="true"></span></label> ${state}` +
      `<div class="hint reach-hint">${esc(t('页面开着时，桌面会弹的通知（单子等你、运行失败）也在浏览器里弹出；点通知打开那张单子或那次运行。'))}</div>`,
  );
}

function notifyCmdError() {
  const st = REACH.cmdStatus;
  if (!st || !st.error) return '';
  const at = st.failed_at ? new Date(st.failed_at * 1000).toLocaleString(LOCALE) : '';
  return `<div class="reach-bad reach-error" id="notifyCmdError">${esc(t('上次失败（{at}）：{e}', { at, e: st.error }))}</div>`;
}

function notifyCmdRow() {
  const cmd = REACH.prefs ? REACH.prefs.notify_cmd : '';
  return setRow(
    t('通知命令'),
    `<input type="text" id="notifyCmd" class="mono reach-cmd" value="${esc(cmd)}" spellcheck="false" autocomplete="off"` +
      ` placeholder="${esc('curl -d "$FERRULE_TITLE: $FERRULE_BODY" ntfy.sh/my-topic')}" aria-label="${esc(t('通知命令'))}">` +
      `<span class="set-buttons"><button type="button" class="btn" data-act="reach-cmd-save">${esc(t('保存'))}</button>` +
      `<button type="button" class="btn" data-act="reach-cmd-test">${esc(t('发一条试试'))}</button></span>` +
      `<div class="hint reach-hint">${esc(t('每条通知运行一次（/bin/sh -c），环境变量 FERRULE_EVENT、FERRULE_TITLE、FERRULE_BODY、FERRULE_TASK 里是通知内容；10 秒内没结束就终止，不会重试。留空就不运行。'))}</div>` +
      notifyCmdError(),
  );
}

function notifySection() {
  return (
    `<h2 class="reach-head">${esc(t('通知'))}</h2><div class="set-form">` +
    browserNotifyRow() + notifyCmdRow() + '</div>'
  );
}

// ---------------------------------------------------------------------------------------------
// Settings: where secrets are kept

function keyringState() {
  const k = REACH.keyring;
  if (!k) return `<span class="hint">${esc(t('正在检查…'))}</span>`;
  if (k.available) return `<span class="reach-ok">✓ ${esc(t('密钥环能用'))}</span>`;
  return (
    `<span class="reach-bad">${esc(t('没有能用的密钥环：{e}', { e: k.error || '' }))}</span>` +
    `<div class="hint reach-hint">${esc(t('要用密钥环：装上 gnome-keyring，在有 D-Bus 会话的登录里启动它（桌面会自动启动；用户服务见 README 的「安装」）。不然可以选下面的「文件」。'))}</div>`
  );
}

function secretStoreRow() {
  const store = REACH.prefs ? REACH.prefs.secret_store : 'keyring';
  const choices = [['keyring', t('系统的密钥环')], ['file', t('文件（只有你能读）')]];
  const file = REACH.keyring ? REACH.keyring.file : '';
  const hint = store === 'file'
    ? t('密码和令牌存在 {file}，权限 0600，只有你的用户能读（和 git 的 credential store 一样）。', { file })
    : t('密码和令牌存在系统密钥环里。');
  return setRow(
    t('密码存在哪里'),
    setSegment('reach-store', choices, (v) => v === store, t('密码存在哪里')) +
      `<div class="hint reach-hint">${esc(hint)}</div>`,
  );
}

function keyringSection() {
  return (
    `<h2 class="reach-head">${esc(t('密钥环'))}</h2><div class="set-form">` +
    setRow(t('系统的密钥环'), `<div id="keyringState">${keyringState()}</div>`) +
    secretStoreRow() + '</div>'
  );
}

/** The Settings sections of this file, drawn under the accounts. */
function reachSections() {
  return notifySection() + keyringSection();
}

/** Loads what the sections show; the keyring check may take a while and fills in later. */
async function loadReach() {
  REACH.keyring = null;
  const [prefs, status] = await callAll([['get_settings', {}], ['notify_status', {}]]);
  REACH.prefs = prefs;
  REACH.cmdStatus = status;
  call('keyring_status')
    .then((k) => {
      REACH.keyring = k;
      if (S.view === 'settings' && $('keyringState')) $('keyringState').innerHTML = keyringState();
    })
    .catch((e) => {
      REACH.keyring = { available: false, error: errText(e), file: '' };
      if (S.view === 'settings' && $('keyringState')) $('keyringState').innerHTML = keyringState();
    });
}

async function saveSettings(changes) {
  REACH.prefs = await call('set_settings', { changes });
}

action('reach-ask', async () => {
  await askNotifyPermission();
  renderDetail();
});

action('reach-cmd-save', async () => {
  await saveSettings({ notify_cmd: $('notifyCmd').value.trim() });
  S.dirty = false;
  toast(t('已保存'));
});

action('reach-cmd-test', async (el) => {
  if (el.disabled) return;
  el.disabled = true;
  const command = $('notifyCmd').value.trim();
  try {
    await call('notify_test', { command });
    toast(t('测试通知已发出，命令运行成功'));
  } catch (e) {
    toast(errText(e));
  } finally {
    el.disabled = false;
    REACH.cmdStatus = await call('notify_status');
    const old = $('notifyCmdError');
    if (old) old.remove();
    const row = $('notifyCmd') && $('notifyCmd').closest('.set-value');
    if (row) row.insertAdjacentHTML('beforeend', notifyCmdError());
  }
});

action('reach-store', async (el) => {
  const store = el.getAttribute('data-v');
  if (!REACH.prefs || store === REACH.prefs.secret_store) return;
  const ask = store === 'file'
    ? t('以后新存的密码和令牌写进一个只有你能读的文件，不再放密钥环。已经存在密钥环里的不会搬过去，需要的话重新填一遍。确定吗？')
    : t('以后新存的密码和令牌放进系统密钥环。文件里已有的不会搬过去，需要的话重新填一遍。确定吗？');
  if (!(await askYes(ask, t('确定')))) return;
  await saveSettings({ secret_store: store });
  toast(t('已保存'));
  renderDetail();
});

document.addEventListener('change', async (e) => {
  if (!(e.target instanceof HTMLInputElement) || e.target.id !== 'browserNotify') return;
  const on = e.target.checked;
  try {
    await saveSettings({ browser_notify: on });
    if (on && Notification.permission === 'default') await askNotifyPermission();
  } catch (e2) {
    toast(errText(e2));
  }
  if (S.view === 'settings') renderDetail();
});
