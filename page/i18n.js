'use strict';
// The page's message catalogue. Chinese is the source text: every text the page shows is
// written in Chinese where it is produced and passed through `t`, which looks the exact
// text up here. A text without an entry stays Chinese in every language.
//
// DICT maps each Chinese text to [English, Japanese]; both keep the same {placeholders}.
// Entries are grouped by the file that uses them; add new entries at the end of your
// file's section (tests/page/dict_check.js fails on a text passed to `t` without one).

const DICT = {
  // ===== shell: index.html, app.js =====
  '自动运行': ['Auto run', '自動実行'],
  '按各任务的定时执行': ["Runs each task on its schedule", 'タスクごとのスケジュールで実行'],
  '已暂停，正在跑的会跑完': ['Paused. A run in progress will finish.', '一時停止中。実行中のものは最後まで続きます'],
  '铁箍 · 自动写代码机器人': ['Automatic coding bot', '自動コーディングロボット'],
  '设置': ['Settings', '設定'],
  '待确认': ['To confirm', '確認待ち'],
  '待验收': ['To accept', '検収待ち'],
  '正在运行': ['Running', '実行中'],
  '运行记录': ['History', '実行履歴'],
  '任务': ['Tasks', 'タスク'],
  '新任务': ['New task', '新しいタスク'],
  '工作区': ['Workspace', 'ワークスペース'],
  '项目': ['Projects', 'プロジェクト'],
  '回收站': ['Trash', 'ゴミ箱'],
  '自动运行已打开': ['Auto run is on', '自動実行をオンにしました'],
  '自动运行已暂停': ['Auto run is paused', '自動実行を一時停止しました'],
  '处理中': ['Running', '処理中'],
  '已完成': ['Done', '完了'],
  '失败': ['Failed', '失敗'],
  '超时': ['Timed out', 'タイムアウト'],
  '已停止': ['Stopped', '停止'],
  '{m} 分 {s} 秒': ['{m}m {s}s', '{m} 分 {s} 秒'],
  '{s} 秒': ['{s}s', '{s} 秒'],
  '有新版本 {v}': ['New version {v}', '新しいバージョン {v}'],
  '当前 {v} · 点这里下载': ['Current {v} · Click to download', '現在 {v} · クリックしてダウンロード'],
  '更新内容：': ["What's new:", '更新内容：'],
  // ===== end of shell =====


  // ===== sheets: views/sheets.js =====
  // ===== end of sheets =====


  // ===== tasks: views/tasks.js =====
  // ===== end of tasks =====


  // ===== settings: views/settings.js =====
  // ===== end of settings =====
};

const I18N = { en: {}, ja: {} };
for (const [zh, [en, ja]] of Object.entries(DICT)) {
  I18N.en[zh] = en;
  I18N.ja[zh] = ja;
}

let LANG = 'zh';
let LOCALE = 'zh-CN';

/** Chooses the page language: "en" or "ja", anything else means Chinese. */
function setLang(code) {
  LANG = code === 'en' || code === 'ja' ? code : 'zh';
  LOCALE = { zh: 'zh-CN', en: 'en-US', ja: 'ja-JP' }[LANG];
  document.documentElement.lang = LOCALE;
}

/** The displayed form of a Chinese source text, with {name} placeholders filled in order. */
function t(text, vars) {
  let s = text;
  if (LANG !== 'zh') {
    const tr = I18N[LANG][text];
    if (tr) s = tr;
  }
  if (vars) {
    for (const [name, value] of Object.entries(vars)) s = s.split('{' + name + '}').join(String(value));
  }
  return s;
}

/** Translates the texts that index.html holds in Chinese. */
function applyStatic() {
  document.getElementById('autoLabel').textContent = t('自动运行');
  document.getElementById('autoSub').textContent = t('按各任务的定时执行');
  document.getElementById('brandSub').textContent = t('铁箍 · 自动写代码机器人');
  document.getElementById('brand').title = t('设置');
}
