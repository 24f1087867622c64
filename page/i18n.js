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
  '技术细节': ['Technical details', '技術的な詳細'],
  '讨论': ['Discussion', 'やりとり'],
  '我': ['Me', '自分'],
  '同意做': ['Approve', '承認'],
  '不做': ['Decline', 'やらない'],
  '通过': ['Accept', '合格'],
  '不通过': ['Reject', '不合格'],
  '勾选': ['Select', '選択'],
  '没有等你验收的。<br>AI 做完并发布上线一件事，就会出现在这里。': [
    'Nothing to accept.<br>When the AI finishes and releases something, it shows up here.',
    '検収待ちはありません。<br>AI が作業を終えてリリースすると、ここに表示されます。'],
  '没有要你确认的。<br>AI 遇到复杂、可能影响现有结构的任务，会先放在这里等你批量确认。': [
    'Nothing to confirm.<br>When the AI meets a complex task that may change the existing structure, it waits here for you to confirm in batch.',
    '確認待ちはありません。<br>既存の構成に影響しそうな複雑なタスクは、AI がここに置いてまとめて確認を待ちます。'],
  '都验收完了。': ['All accepted.', 'すべて検収しました。'],
  '没有要确认的。': ['Nothing to confirm.', '確認するものはありません。'],
  '对勾选的 {n} 条：': ['For the {n} selected:', '選択した {n} 件に：'],
  '不通过时写清楚哪里不对，AI 会照着改': [
    'When rejecting, say what is wrong; the AI will fix it accordingly',
    '不合格のときは何が違うかを書いてください。AI がそのとおり直します'],
  '补充要求或不做的原因（可不填）': ['Extra requirements or why not (optional)', '追加の要望ややらない理由（任意）'],
  '来自「{x}」': ['From “{x}”', '「{x}」から'],
  '提交验收': ['submitted for acceptance', '検収依頼'],
  '等你确认': ['awaiting your confirmation', '確認待ち'],
  'Claude Code 正在处理…（回复会显示在上面「讨论」里，做完会更新单子）': [
    'Claude Code is working… (the reply appears under “Discussion” above; the sheet is updated when done)',
    'Claude Code が処理中…（返信は上の「やりとり」に表示され、終わると内容が更新されます）'],
  '跟 Claude Code 说话：提问、改方案，或直接下指令，例如「现在就发布」': [
    'Talk to Claude Code: ask, change the plan, or give an order, e.g. “release now”',
    'Claude Code に話しかける：質問、方針の変更、または「今すぐリリース」のような指示'],
  'Enter 发送 · Shift+Enter 换行 · 直接交给本机 Claude Code 执行': [
    'Enter to send · Shift+Enter for a new line · Claude Code on this computer carries it out',
    'Enter で送信 · Shift+Enter で改行 · このコンピュータの Claude Code がそのまま実行します'],
  '打开原始链接': ['Open original link', '元のリンクを開く'],
  '先写一句哪里不对，再点「不通过」': ['Say what is wrong first, then click “Reject”', '何が違うかを書いてから「不合格」を押してください'],
  '写一句哪里不对，AI 才知道怎么改': [
    'Write what is wrong so the AI knows what to fix', '何が違うかを書くと、AI が直し方を判断できます'],
  '已记录「{d}」': ['Recorded “{d}”', '「{d}」を記録しました'],
  '，已让「{x}」接着处理': ['. “{x}” will follow up', '。「{x}」が続けて処理します'],
  '、': [', ', '、'],
  'AI 回复了': ['The AI replied', 'AI が返信しました'],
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
