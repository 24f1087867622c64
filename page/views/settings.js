'use strict';
// Settings, project and trash views and the account dialog.

// Texts are written as literals inside t(...) where they are drawn, so that the catalogue
// check finds every one of them; the tables below are therefore functions.

/** A segment of buttons; `act` is the data-act name, each choice gives data-v and its label. */
function setSegment(act, choices, isOn, label) {
  const buttons = choices
    .map(([v, text]) => {
      const on = isOn(v);
      return `<button type="button" class="${on ? 'on' : ''}" aria-pressed="${on}" data-act="${act}" data-v="${esc(v)}">${esc(text)}</button>`;
    })
    .join('');
  return `<div class="seg" role="group" aria-label="${esc(label)}">${buttons}</div>`;
}

function setRow(label, inner) {
  return `<div class="set-row"><div class="set-label">${esc(label)}</div><div class="set-value">${inner}</div></div>`;
}

// ---------------------------------------------------------------------------------------------
// Settings view

function langRow() {
  const pref = S.ov ? S.ov.lang_pref : '';
  // Language names are shown in their own language.
  const choices = [['', t('跟随系统')], ['zh', '中文'], ['en', 'English'], ['ja', '日本語']];
  return setRow(t('语言'), setSegment('settings-lang', choices, (v) => v === pref, t('语言')));
}

function zoomRow() {
  const z = zoomNow();
  const choices = [[0.9, t('小')], [1, t('标准')], [1.15, t('大')]];
  const seg = setSegment('settings-zoom', choices, (v) => Math.abs(v - z) < 0.01, t('界面大小'));
  const hint = t('{k}+ / {k}- / {k}0 也可调整', { k: KEY_MOD });
  return setRow(t('界面大小'), `${seg}<span class="hint set-inline">${esc(hint)}</span>`);
}

function rootRow() {
  const root = S.ov ? S.ov.root : '';
  return setRow(
    t('工作区'),
    `<code class="set-path">${esc(root)}</code>` +
      `<span class="set-buttons"><button type="button" class="btn" data-act="settings-root">${esc(t('更换…'))}</button>` +
      // In web mode the file manager would open on the server's screen, if it has one: not offered.
      (DESKTOP ? `<button type="button" class="btn" data-act="settings-open-root">${esc(t(IS_MAC ? '在访达中打开' : IS_WIN ? '在资源管理器中打开' : '在文件管理器中打开'))}</button>` : '') + '</span>',
  );
}

function agentRow() {
  const path = S.ov && S.ov.claude;
  const inner = path
    ? `<code class="set-path">${esc(path)}</code><span class="set-ok">✓ ${esc(t('已找到'))}</span>`
    : `<span class="set-bad">${esc(t('没找到 claude 命令，请先安装 Claude Code'))}</span>`;
  return setRow('Claude Code', inner);
}

function acceptRow() {
  const on = !!(S.ov && S.ov.accept_on);
  const hint = t(on
    ? '开：AI 发布后写验收单，你在左侧「待验收」里点通过 / 不通过。'
    : '关：在原平台验收。AI 发布后把状态改成已完成（Teambition「已解决」、GitHub 关闭 issue），你测试后关闭；有问题就重新打开并留言，AI 接着改。');
  return setRow(
    t('人工验收'),
    `<label class="switch-wrap"><input type="checkbox" id="acceptOn" data-nodirty${on ? ' checked' : ''} aria-label="${esc(t('人工验收'))}">` +
      `<span class="switch" aria-hidden="true"></span></label><div class="hint set-hint">${esc(hint)}</div>`,
  );
}

/** The kind as the account table shows it; an unknown kind shows itself. */
function kindLabel(kind) {
  const names = { git: 'Git', svn: 'SVN', ssh: 'SSH', apikey: t('API 密钥'), custom: t('自定义') };
  return Object.hasOwn(names, kind) ? names[kind] : String(kind ?? '');
}

/** The address column of an account: its address, host or variable, as plain text. */
function accountAddress(a) {
  const f = a.fields || {};
  switch (a.kind) {
    case 'apikey':
      return f.var || '';
    case 'ssh':
      return (f.user || '') + '@' + (f.host || '') + (f.port ? ':' + f.port : '');
    case 'custom':
      return t('多个变量');
    default:
      return f.url || '';
  }
}

function accountRow(a) {
  const name = esc(a.name);
  const purpose = a.purpose ? `<div class="acct-purpose">${esc(a.purpose)}</div>` : '';
  const kind = kindLabel(a.kind);
  const missing = a.has_secret ? '' : `<span class="acct-nosecret">${esc(t('（没填密码）'))}</span>`;
  return (
    `<tr data-account="${name}"><td><div class="acct-name">${name}</div>${purpose}</td>` +
    `<td><span class="tag pill">${esc(kind)}</span></td>` +
    `<td class="acct-addr"><span>${esc(accountAddress(a))}</span>${missing}</td>` +
    `<td class="acct-buttons"><button type="button" class="btn" data-act="acct-edit" data-name="${name}">${esc(t('修改…'))}</button>` +
    `<button type="button" class="btn danger" data-act="acct-delete" data-name="${name}">${esc(t('删除'))}</button></td></tr>`
  );
}

// Where the secrets are kept: the keychain on macOS, the Credential Manager on Windows, the
// Secret Service keyring on Linux; or the file of the person's choice (views/reach.js).
const secretStore = () =>
  typeof REACH === 'object' && REACH.prefs && REACH.prefs.secret_store === 'file'
    ? t('只有你能读的文件')
    : t(IS_MAC ? '系统钥匙串' : IS_WIN ? 'Windows 凭据管理器' : '系统密钥环');

function accountSection() {
  let h = `<h2 class="set-head">${esc(t('账号（可选，所有任务通用）'))}</h2>`;
  h += `<p class="hint set-note">${esc(t('本机已经配好的 git、svn、ssh 不用填。需要时在这里加：密码、令牌加密存在{store}，界面上不显示；运行时自动交给 AI，日志里显示为 ***。', { store: secretStore() }))}</p>`;
  if (S.accounts.length) {
    h +=
      `<table class="acct-table"><thead><tr><th>${esc(t('名字 / 用途'))}</th><th>${esc(t('类型'))}</th>` +
      `<th>${esc(t('地址 / 变量名'))}</th><th></th></tr></thead><tbody>${S.accounts.map(accountRow).join('')}</tbody></table>`;
  } else {
    h += `<p class="hint acct-none">${esc(t('还没有账号。'))}</p>`;
  }
  h += `<button type="button" class="btn" data-act="acct-new">＋ ${esc(t('新账号…'))}</button>`;
  return h;
}

function settingsDetail() {
  return (
    `<div class="settings"><h1>${esc(t('设置'))}</h1><div class="set-form">` +
    langRow() + zoomRow() + rootRow() + agentRow() + acceptRow() +
    `</div>${spendingSection()}${accountSection()}${reachSections()}</div>`
  );
}

// ---------------------------------------------------------------------------------------------
// Settings: spending and the stall watchdog (daily_budget_usd, run_budget_usd, stall_min)

/** The preferences as get_settings answered them; loaded when the section is first drawn. */
let PREFS = null;
drawnFrom(() => [PREFS]);

function loadPrefs() {
  call('get_settings')
    .then((p) => {
      PREFS = p;
      if (S.view === 'settings') renderDetail();
    })
    .catch((e) => toast(errText(e)));
}

function prefInput(key, value, step, label) {
  const v = value == null ? '' : String(value);
  return `<input type="number" class="set-money" id="pref-${key}" data-pref="${key}" min="0" step="${step}" value="${esc(v)}" autocomplete="off" aria-label="${esc(label)}">`;
}

function spendingSection() {
  if (!PREFS) {
    loadPrefs();
    PREFS = {};
  }
  const p = PREFS;
  let h = `<h2 class="spend-head">${esc(t('花费与卡住'))}</h2><div class="set-form">`;
  h += setRow(t('每日预算'), `$ ${prefInput('daily_budget_usd', p.daily_budget_usd, '0.01', t('每日预算'))}` +
    `<div class="hint spend-hint">${esc(t('今天的花费到了就不再自动运行，到明天 0 点；「立即执行」问过你后仍可运行。空着 = 不限。'))}</div>`);
  h += setRow(t('单次上限'), `$ ${prefInput('run_budget_usd', p.run_budget_usd, '0.01', t('单次上限'))}` +
    `<div class="hint spend-hint">${esc(t('一次运行花到这个数就结束。空着 = 不限。'))}</div>`);
  h += setRow(t('卡住判定'), `${prefInput('stall_min', p.stall_min, '1', t('卡住判定'))} <span class="unit">${esc(t('分钟'))}</span>` +
    `<div class="hint spend-hint">${esc(t('这么久没有新进展、也几乎不占处理器，就结束这次运行。'))}</div>`);
  return h + '</div>';
}

document.addEventListener('change', async (e) => {
  const el = e.target;
  if (!(el instanceof HTMLInputElement) || !el.hasAttribute('data-pref')) return;
  const key = el.getAttribute('data-pref');
  const text = el.value.trim();
  const value = text === '' ? (key === 'stall_min' ? 15 : null) : Number(text);
  try {
    PREFS = await call('set_settings', { changes: { [key]: value } });
    toast(t('已保存'));
  } catch (err) {
    toast(errText(err));
  }
  if (S.view === 'settings') renderDetail();
});

view('settings', {
  title: () => t('设置'),
  detail: settingsDetail,
  load: () => loadReach(), // views/reach.js
});

action('settings-lang', async (el) => {
  const lang = el.getAttribute('data-v') || '';
  let delay = 0;
  try {
    await call('set_lang', { lang });
  } catch (e) {
    // The back end may have switched the language before failing (the menu bar): reload all
    // the same, but late enough for the message to be read.
    toast(errText(e));
    delay = 2400;
  }
  sessionStorage.setItem('back', 'settings');
  setTimeout(() => location.reload(), delay);
});

action('settings-zoom', (el) => setZoom(parseFloat(el.getAttribute('data-v'))));

action('settings-root', async () => {
  const path = await shell('pick_folder', { title: t('选择工作区文件夹') });
  if (path == null || path === '') return;
  await call('set_root', { path });
  toast(t('已切换工作区'));
  await go('confirm');
});

action('settings-open-root', async () => {
  if (!S.ov || !S.ov.root) return;
  try {
    await call('open_path', { path: S.ov.root });
  } catch (e) {
    toast(t('没能打开文件管理器：{x}', { x: errText(e) }));
  }
});

document.addEventListener('change', async (e) => {
  if (!(e.target instanceof HTMLInputElement) || e.target.id !== 'acceptOn') return;
  const on = e.target.checked;
  try {
    await call('set_accept', { on });
    toast(t(on ? '已打开人工验收' : '已关闭人工验收，改在原平台验收'));
  } catch (e2) {
    toast(errText(e2));
  }
  await refresh();
  if (S.view === 'settings') renderDetail();
});

// ---------------------------------------------------------------------------------------------
// Account dialog

const KIND_ORDER = ['git', 'svn', 'ssh', 'apikey', 'custom'];

/**
 * Per kind, translated: the kind button, the field inputs [member, label, placeholder], the
 * secret's label, and whether the secret is a multi-line text (private keys, variable lists).
 */
function accountKinds() {
  return {
    git: {
      button: 'Git',
      fields: [['url', t('地址'), t('例如 https://github.com 或公司的 https://git.example.com')], ['user', t('用户名'), '']],
      secret: t('令牌或密码'),
      area: false,
    },
    svn: {
      button: 'SVN',
      fields: [['url', t('仓库地址'), t('例如 svn://192.0.2.10/repos/app/trunk（内网地址）')], ['user', t('用户名'), '']],
      secret: t('密码'),
      area: false,
    },
    ssh: {
      button: t('SSH 服务器'),
      fields: [['host', t('主机'), '43.x.x.x'], ['port', t('端口'), '22'], ['user', t('用户'), 'root']],
      secret: t('密码或私钥（整段粘贴）'),
      area: true,
    },
    apikey: { button: t('API 密钥'), fields: [['var', t('变量名'), 'GEMINI_API_KEY']], secret: t('值'), area: false },
    custom: { button: t('自定义'), fields: [], secret: t('每行一个：变量名=值'), area: true },
  };
}

// The account being edited: its stored record and the name it had when the dialog opened.
let acctEdit = null;

function acctField(id, label, value, placeholder, extra = '') {
  return (
    `<label class="dlg-field"><span>${esc(label)}</span>` +
    `<input type="text" id="${id}" value="${esc(value)}" placeholder="${esc(placeholder)}" autocomplete="off" spellcheck="false"${extra}></label>`
  );
}

function secretInput(spec, hasSecret) {
  const ph = hasSecret ? ` placeholder="${esc(t('已保存，不改就留空'))}"` : '';
  const input = spec.area
    ? `<textarea id="acctSecret" class="mono secret-area" spellcheck="false" autocomplete="off"${ph}></textarea>`
    : `<input type="password" id="acctSecret" autocomplete="new-password"${ph}>`;
  return `<label class="dlg-field"><span>${esc(spec.secret)}</span>${input}</label>`;
}

/** The form of the dialog for a kind; name and purpose are what the user has typed so far. */
function accountForm(kind, name, purpose) {
  const kinds = accountKinds();
  const spec = Object.hasOwn(kinds, kind) ? kinds[kind] : kinds.apikey;
  const stored = acctEdit.account.fields || {};
  let h = acctField('acctName', t('名字'), name, t('例如 公司 GitLab'));
  for (const [member, label, ph] of spec.fields) {
    h += acctField('acctF-' + member, label, stored[member] ?? '', ph, ` data-field="${member}"`);
  }
  h += secretInput(spec, !!acctEdit.account.has_secret);
  h += acctField('acctPurpose', t('用途'), purpose, t('例如 青瓦内部源码（会告诉 AI）'));
  return h;
}

function kindSegment(kind) {
  const kinds = accountKinds();
  return setSegment('acct-kind', KIND_ORDER.map((k) => [k, kinds[k].button]), (k) => k === kind, t('类型'));
}

function openAccountDialog(account) {
  closeSheet();
  const isNew = !account;
  const a = account || { name: '', kind: 'apikey', purpose: '', fields: {}, has_secret: false };
  acctEdit = { account: a, oldName: isNew ? null : a.name, kind: a.kind };
  const el = document.createElement('div');
  el.id = 'sheet';
  el.className = 'scrim';
  el.innerHTML =
    `<div class="sheet acct-dialog" role="dialog" aria-modal="true" aria-label="${esc(t('账号'))}">` +
    `<h2>${esc(t(isNew ? '新账号' : '修改账号'))}</h2>` +
    `<div id="acctKinds" class="dlg-kinds">${kindSegment(a.kind)}</div>` +
    `<div id="acctForm" class="dlg-form">${accountForm(a.kind, a.name, a.purpose || '')}</div>` +
    `<div class="dlg-foot"><span id="acctErr" class="dlg-err" role="alert"></span>` +
    `<button type="button" class="btn" data-act="acct-cancel">${esc(t('取消'))}</button>` +
    `<button type="button" class="btn primary" data-act="acct-save">${esc(t('保存'))}</button></div></div>`;
  document.body.appendChild(el);
  $('acctName').focus();
}

/** The account as the form describes it, ready for save_account. */
function accountFromForm() {
  const fields = {};
  for (const input of document.querySelectorAll('#acctForm [data-field]')) {
    fields[input.getAttribute('data-field')] = input.value.trim();
  }
  return {
    name: $('acctName').value.trim(),
    kind: acctEdit.kind,
    purpose: $('acctPurpose').value.trim(),
    fields,
    secret: $('acctSecret').value,
    has_secret: false,
  };
}

async function reloadAccounts() {
  S.accounts = await call('list_accounts');
  if (S.view === 'settings') renderDetail();
}

action('acct-new', () => openAccountDialog(null));

action('acct-edit', (el) => {
  const a = S.accounts.find((x) => x.name === el.getAttribute('data-name'));
  if (a) openAccountDialog(a);
});

action('acct-kind', (el) => {
  const kind = el.getAttribute('data-v');
  if (!acctEdit || !KIND_ORDER.includes(kind) || kind === acctEdit.kind) return;
  const name = $('acctName').value;
  const purpose = $('acctPurpose').value;
  acctEdit.kind = kind;
  $('acctKinds').innerHTML = kindSegment(kind);
  $('acctForm').innerHTML = accountForm(kind, name, purpose);
});

action('acct-cancel', () => closeSheet());

action('acct-save', async (el) => {
  if (!acctEdit || el.disabled) return;
  const account = accountFromForm();
  el.disabled = true;
  try {
    await call('save_account', { account, oldName: acctEdit.oldName });
  } catch (e) {
    $('acctErr').textContent = errText(e);
    el.disabled = false;
    return;
  }
  closeSheet();
  acctEdit = null;
  await reloadAccounts();
  toast(t('已保存'));
});

action('acct-delete', async (el) => {
  const name = el.getAttribute('data-name');
  if (!(await askYes(t('删除账号「{x}」？', { x: name }), t('删除'), { danger: true }))) return;
  let msg = t('已删除');
  try {
    await call('delete_account', { name });
  } catch (e) {
    msg = errText(e);
  }
  await reloadAccounts();
  toast(msg);
});

// ---------------------------------------------------------------------------------------------
// Project view

const NEW_PROJECT = '__new';

function projFirstLine(text) {
  const line = String(text ?? '').split('\n').find((l) => l.trim() !== '');
  return line ? line.trim() : '';
}

function projectList() {
  if (S.sel == null && S.projects.length) S.sel = S.projects[0].id;
  const rows = S.projects
    .map((p) => {
      const on = p.id === S.sel ? ' on' : '';
      return (
        `<div class="row${on}" tabindex="0" data-sel="${esc(p.id)}"><span class="row-sign">▤</span>` +
        `<div class="row-main"><div class="row-title">${esc(p.name)}</div><div class="row-sub">${esc(projFirstLine(p.body))}</div></div></div>`
      );
    })
    .join('');
  const on = S.sel === NEW_PROJECT ? ' on' : '';
  return rows + `<div class="row add-row${on}" tabindex="0" data-sel="${NEW_PROJECT}"><span class="row-sign">＋</span><div class="row-main">${esc(t('新项目'))}</div></div>`;
}

const shownProject = () => S.projects.find((p) => p.id === S.sel) || null;

function projectDetail() {
  const isNew = S.sel === NEW_PROJECT;
  const p = isNew ? { id: '', name: '', body: '' } : shownProject();
  if (!p) return `<div class="empty">${esc(t('选一个项目，或者新建一个。'))}</div>`;
  const id = isNew
    ? ''
    : `<div class="hint proj-id">ID <code>${esc(p.id)}</code>　${esc(t('固定不变，改名后任务里的「相关项目」照样对得上'))}</div>`;
  return (
    // The version the form was drawn from goes back with the save: a file changed since is refused.
    `<div class="form-page" id="projForm" data-version="${esc(p.version ?? '')}">` +
    `<div class="form-note" id="projNote" role="alert" hidden></div>` +
    `<label class="form-label" for="projName">${esc(t('项目名称'))}</label>` +
    `<input type="text" id="projName" class="big-input" value="${esc(p.name)}" placeholder="${esc(t('例如：青瓦'))}" autocomplete="off">` +
    id +
    `<label class="form-label" for="projBody">${esc(t('说明（提示词）'))}</label>` +
    // The tip is the catalogue's own markup (bold lead-in), never back-end text.
    `<div class="tip">${t('<b>这就是一段提示词。</b>里面写几件事、几个项目都可以，用自然语言描述就行：代码在哪、项目之间什么关系、怎么测试发版部署、哪些文件别动。没有固定格式，每次运行原样交给 AI，细节它会自己去仓库里看。')}</div>` +
    `<textarea id="projBody" class="body-editor" spellcheck="false" placeholder="${esc(t('例如：\n商城后端：https://github.com/example/shop-api ，本地在 ~/Code/shop-api，用 Maven 构建，mvn test 跑测试。\n商城前端：~/Code/shop-web，用 pnpm 构建，发版前 pnpm build 要通过。\n先发后端再发前端；不要改 deploy/ 目录和签名文件。'))}">${esc(p.body)}</textarea></div>`
  );
}

function projectActions() {
  if (S.sel !== NEW_PROJECT && !shownProject()) return '';
  const del = S.sel === NEW_PROJECT ? '' : `<button type="button" class="btn danger" data-act="project-delete">${esc(t('删除'))}</button>`;
  return del + `<button type="button" class="btn primary" data-act="project-save">${esc(t('保存'))}</button>`;
}

view('project', {
  title: () => t('项目'),
  list: projectList,
  detail: projectDetail,
  actions: projectActions,
  save: saveProject,
  canSave: () => !!$('projForm'),
  on: {
    sel: selectRow,
  },
});

action('project-save', () => saveProject());

async function saveProject() {
  const name = $('projName');
  const body = $('projBody');
  if (!name || !body) return;
  const args = { id: S.sel === NEW_PROJECT ? null : S.sel, name: name.value.trim(), body: body.value };
  const version = $('projForm').getAttribute('data-version');
  if (version) args.version = version;
  let id;
  try {
    id = await call('save_project', args);
  } catch (e) {
    // What was typed stays in the form: the person decides what to keep.
    if (changedElsewhere(e)) showChangedElsewhere('projNote', 'project-reload');
    throw e;
  }
  S.dirty = false;
  S.sel = id;
  S.projects = await call('list_projects');
  toast(t('已保存'));
  render(true);
}

// Drops what was typed and draws the project as it is now.
action('project-reload', async () => {
  S.dirty = false;
  S.projects = await call('list_projects');
  render(true);
});

action('project-delete', async () => {
  const p = shownProject();
  if (!p || !(await askYes(t('删除项目「{x}」？可在回收站恢复。', { x: p.name }), t('删除')))) return;
  await call('delete_item', { kind: 'project', id: p.id });
  toast(t('已删除，可在回收站恢复'));
  S.sel = null;
  S.dirty = false;
  S.projects = await call('list_projects');
  render(true);
});

// ---------------------------------------------------------------------------------------------
// Trash view

const trashKindTag = (kind) =>
  kind === 'task' ? `<span class="tag blue">${esc(t('任务'))}</span>` : `<span class="tag purple">${esc(t('项目'))}</span>`;
const trashDeleted = (item) => (item.deleted ? t('{d} 删除', { d: stampOf(item.deleted) }) : '');
const shownTrash = () => S.trash.find((x) => x.id === S.sel) || null;

function trashList() {
  if (S.sel != null && !shownTrash()) S.sel = null;
  if (S.sel == null && S.trash.length) S.sel = S.trash[0].id;
  if (!S.trash.length) return `<div class="empty">${t('回收站是空的。<br>删除的任务和项目会先放在这里，可以恢复。')}</div>`;
  return S.trash
    .map((x) => {
      const on = x.id === S.sel ? ' on' : '';
      return (
        `<div class="row${on}" tabindex="0" data-sel="${esc(x.id)}">${trashKindTag(x.kind)}` +
        `<div class="row-main"><div class="row-title">${esc(x.name)}</div><div class="row-sub">${esc(trashDeleted(x))}</div></div></div>`
      );
    })
    .join('');
}

/** The names of a deleted task's projects (identifiers of projects gone since stay as written). */
function trashProjects(ids) {
  const names = (Array.isArray(ids) ? ids : []).map((id) => S.projects.find((p) => p.id === id)?.name ?? id);
  return names.join(t('、'));
}

/** What a trash entry is, read from its file: name, schedule, projects, how its text begins. */
function trashSummary(x) {
  const rows = [];
  if (x.kind === 'task') {
    rows.push([t('多久跑一次'), x.schedule || '—'], [t('相关项目'), trashProjects(x.projects) || '—']);
  }
  rows.push([t('内容开头'), x.first_line || t('（空）')]);
  return `<dl class="trash-sum">${rows.map(([k, v]) => `<dt>${esc(k)}</dt><dd>${esc(v)}</dd>`).join('')}</dl>`;
}

function trashDetail() {
  const x = shownTrash();
  if (!x) return `<div class="empty">${esc(t('回收站是空的。'))}</div>`;
  const kind = t(x.kind === 'task' ? '任务' : '项目');
  const when = trashDeleted(x);
  return (
    `<article class="doc"><h1>${esc(x.name)}</h1><div class="meta">${esc(kind)}${when ? ' · ' + esc(when) : ''}</div>` +
    trashSummary(x) +
    `<details class="trash-file"><summary>${esc(t('文件原文'))}</summary><pre class="trash-body">${esc(x.body)}</pre></details></article>`
  );
}

function trashActions() {
  let h = S.trash.length ? `<button type="button" class="btn" data-act="trash-empty">${esc(t('清空回收站'))}</button>` : '';
  if (shownTrash()) {
    h +=
      `<button type="button" class="btn danger" data-act="trash-purge">${esc(t('彻底删除'))}</button>` +
      `<button type="button" class="btn primary" data-act="trash-restore">${esc(t('恢复'))}</button>`;
  }
  return h;
}

view('trash', {
  title: () => t('回收站'),
  list: trashList,
  detail: trashDetail,
  actions: trashActions,
  on: {
    sel: selectRow,
  },
});

action('trash-restore', async () => {
  const x = shownTrash();
  if (!x) return;
  const name = await call('restore_trash', { id: x.id });
  toast(t('已恢复「{x}」', { x: name }));
  S.sel = null;
  S.projects = await call('list_projects');
  await refresh();
});

action('trash-purge', async () => {
  const x = shownTrash();
  if (!x || !(await askYes(t('彻底删除「{x}」？删了就找不回来了。', { x: x.name }), t('彻底删除'), { danger: true }))) return;
  await call('purge_trash', { id: x.id });
  S.sel = null;
  toast(t('已彻底删除'));
  await refresh();
});

action('trash-empty', async () => {
  if (!S.trash.length || !(await askYes(t('清空回收站（{n} 个）？删了就找不回来了。', { n: S.trash.length }), t('清空回收站'), { danger: true }))) return;
  await call('purge_trash', { id: '' });
  S.sel = null;
  toast(t('回收站已清空'));
  await refresh();
});
