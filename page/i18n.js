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
  '铁箍 · 自动写代码机器人': ['Automatic coding bot', '自動コーディングボット'],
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
  '超时': ['Timeout', 'タイムアウト'],
  '已停止': ['Stopped', '停止'],
  '{m} 分 {s} 秒': ['{m}m {s}s', '{m} 分 {s} 秒'],
  '{s} 秒': ['{s}s', '{s} 秒'],
  '没有登录，或 ferrule 已经重启：请打开 ferrule 最新打印的地址（ferrule web: http://…）': [
    'Not signed in, or ferrule has restarted: open the newest address ferrule printed (ferrule web: http://…).',
    'サインインしていないか、ferrule が再起動しました。ferrule が最後に表示したアドレス（ferrule web: http://…）を開いてください。'],
  '文件在别处改过了，请重新载入': ['Changed elsewhere. Reload to see the changes.', '別の場所で変更されました。再読み込みしてください。'],
  '重新载入': ['Reload', '再読み込み'],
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
  '这张单子正在讨论，等 AI 回复后再决定': [
    'This sheet is being discussed. Decide once the AI has answered.',
    'このシートは話し合いの最中です。AI の返事を待ってから決めてください。'],
  '只显示了开头 {n} KB，共 {m} KB': ['Showing the first {n} KB of {m} KB', '最初の {n} KB だけを表示しています（全体は {m} KB）'],
  '显示全部（纯文本）': ['Show all (plain text)', 'すべて表示（プレーンテキスト）'],
  // ===== end of sheets =====


  // ===== tasks: views/tasks.js =====
  '运行中': ['Running', '実行中'],
  '排队中': ['Queued', '待機中'],
  '已暂停': ['Paused', '一時停止中'],
  '总开关关': ['Auto off', '自動オフ'],
  '定时有误': ['Bad schedule', 'スケジュール誤り'],
  '下次运行': ['Next run', '次回の実行'],
  '正在处理…': ['Working…', '処理中…'],
  '{x} 开始': ['started {x}', '{x} 開始'],
  '这次运行没有留下输出。': ['This run left no output.', 'この実行は出力を残していません。'],
  '在左边选一次运行查看过程。': ['Pick a run on the left to see what happened.', '左の一覧から実行を選ぶと経過が見られます。'],
  '还没有运行过。': ['Not run yet.', 'まだ実行していません。'],
  '还没有运行过。<br>点右上角「立即执行」试一次。': [
    'Not run yet.<br>Click “Run now” at the top right to try it.',
    'まだ実行していません。<br>右上の「今すぐ実行」で試してみましょう。'],
  '停止并暂停': ['Stop and pause', '停止して一時停止'],
  '立即执行': ['Run now', '今すぐ実行'],
  '暂停此任务': ['Pause task', 'このタスクを一時停止'],
  '恢复此任务': ['Resume task', 'このタスクを再開'],
  '运行过程': ['Transcript', '実行の経過'],
  '任务内容': ['Task', 'タスク内容'],
  '下次': ['next', '次回'],
  '名称': ['Name', '名前'],
  'ID': ['ID', 'ID'],
  '固定不变，改名不影响定时、运行记录和待确认单': [
    'Never changes; renaming keeps the schedule, run history and sheets',
    '変わりません。名前を変えてもスケジュール・実行履歴・確認待ちはそのままです'],
  '多久跑一次': ['How often', '実行間隔'],
  '每 N 分钟 / 每 N 小时 / 每天 09:00 / 工作日 每天 18:30': [
    'every N min / every N hours / daily 09:00 / weekdays 18:30',
    'N 分ごと / N 時間ごと / 毎日 09:00 / 平日 18:30'],
  '每 N 分钟 / 每 N 小时 / 每天 09:00': ['every N min / every N hours / daily 09:00', 'N 分ごと / N 時間ごと / 毎日 09:00'],
  '分钟': ['min', '分'],
  '模式': ['Mode', 'モード'],
  '全自动': ['Fully automatic', '全自動'],
  '敏感的需确认': ['Confirm sensitive work', '重要な操作は確認'],
  '全自动：什么都直接做，不写待确认｜敏感的需确认：删数据、计费、安全权限、对外不可撤回的才等你确认': [
    'Fully automatic: does everything directly, writes no sheets to confirm | Confirm sensitive work: waits for you only before deleting data, billing, security permissions, or anything public that can’t be undone',
    '全自動：すべてそのまま実行し、確認待ちを作りません｜重要な操作は確認：データ削除・課金・セキュリティ権限・外部に出して取り消せないことだけ確認を待ちます'],
  '相关项目': ['Projects', '関連プロジェクト'],
  '不选 = 全部': ['None ticked = all', '未選択 = すべて'],
  '<b>任务内容也是一段提示词。</b>写清楚去哪里找新任务、做完怎么发布、报告发给谁。AI 会自己分流：不明确的直接回复对方补充；能重现的 bug 和清楚的需求直接做完上线，{done}；复杂、可能影响现有结构的先放「待确认」，等你确认了再做。': [
    '<b>The task text is also a prompt.</b> Say where to find new work, how to release when done, and who gets the report. The AI sorts things itself: unclear requests get a reply asking for details; reproducible bugs and clear requests are done and released, {done}; complex work that may change the existing structure goes to “To confirm” first and waits for you.',
    '<b>タスク内容はそのままプロンプトになります。</b>新しい仕事をどこで探すか、終わったらどうリリースするか、報告を誰に送るかをはっきり書いてください。AI が自分で振り分けます：はっきりしないものは相手に補足を頼み、再現できるバグや明確な要望はそのまま仕上げてリリースし、{done}。既存の構成に影響しそうな複雑なものはまず「確認待ち」に置き、確認を待ってから進めます。'],
  '交到「待验收」': ['and handed in under “To accept”', '「検収待ち」に提出します'],
  '在原平台改成已完成，等人测试关闭': [
    'and marked done on the original platform for someone to test and close',
    '元のプラットフォームで完了にして、人のテストとクローズを待ちます'],
  '保存': ['Save', '保存'],
  '删除任务': ['Delete task', 'タスクを削除'],
  '已保存': ['Saved', '保存しました'],
  '删除任务「{x}」？可在回收站恢复。': ['Delete task “{x}”? You can restore it from the Trash.', 'タスク「{x}」を削除しますか？ゴミ箱から復元できます。'],
  '已删除，可在回收站恢复': ['Deleted. You can restore it from the Trash.', '削除しました。ゴミ箱から復元できます'],
  '已开始，稍等几秒就能看到过程': ['Started. The transcript shows up in a few seconds.', '開始しました。数秒で経過が表示されます'],
  '已经在跑或在排队了': ['Already running or queued', 'すでに実行中か待機中です'],
  '已停止并暂停，要继续点「恢复此任务」': ['Stopped and paused. Click “Resume task” to go on.', '停止して一時停止しました。続けるには「このタスクを再開」を押してください'],
  '已暂停此任务': ['Task paused', 'このタスクを一時停止しました'],
  '已恢复': ['Resumed', '再開しました'],
  '已开始': ['Started', '開始しました'],
  '现在没有任务在跑。': ['Nothing is running now.', 'いま実行中のタスクはありません。'],
  '空白': ['Blank', '空白'],
  '自己写': ['Write your own', '自分で書く'],
  '自动修复发版': ['Fix and release automatically', '自動で修正してリリース'],
  '处理 GitHub issue': ['Handle GitHub issues', 'GitHub の issue を処理'],
  '处理 Teambition 任务': ['Handle Teambition tasks', 'Teambition のタスクを処理'],
  '每天 09:00': ['daily 09:00', '毎日 09:00'],
  '每 30 分钟': ['every 30 min', '30 分ごと'],
  '每 10 分钟': ['every 10 min', '10 分ごと'],
  '检查 项目说明 里各开源仓库在 GitHub 上新的 issue（用 gh），先分析、能重现的先重现。\n- 修复发布后在 issue 下回复已修复的版本，请对方验收。\n- 处理报告用邮件发给负责人（写上发件邮箱和收件人）。\n- 验收通过后关闭 issue。': [
    'Check the open-source repositories in the project notes for new issues on GitHub (use gh). Analyse each first, and reproduce it first if you can.\n- After releasing a fix, reply under the issue with the fixed version and ask the reporter to verify it.\n- Email a report to the person in charge (give the sender address and the recipients).\n- Close the issue once it is verified.',
    'プロジェクト説明にある各オープンソースリポジトリの GitHub 上の新しい issue を確認し（gh を使う）、まず分析し、再現できるものは先に再現します。\n- 修正をリリースしたら issue に修正済みのバージョンを返信し、相手に確認を依頼します。\n- 対応報告は担当者にメールで送ります（送信元アドレスと宛先を書くこと）。\n- 確認が取れたら issue を閉じます。'],
  '处理 Teambition 项目「自动化任务」里未完成的任务（用 teambition 命令行）。\n- 任务标题以 [仓库名] 开头，按 项目说明 找到代码；判断不了就在任务下评论「需要人工」。\n- 直接修改、测试、发布上线，在任务下评论改了什么和版本号，并 @ 任务创建人验收。\n- 验收通过后把任务改成「已解决」。': [
    'Handle the open tasks in the Teambition project “Automation” (use the teambition command line).\n- Task titles start with [repository name]; find the code through the project notes. If you cannot decide, comment “needs a human” on the task.\n- Change, test and release directly, comment on the task what changed and the version, and @ the task’s creator to verify.\n- Once verified, set the task to “Resolved”.',
    'Teambition プロジェクト「自動化タスク」の未完了タスクを処理します（teambition コマンドラインを使う）。\n- タスク名は [リポジトリ名] で始まるので、プロジェクト説明からコードを探します。判断できなければタスクに「人の対応が必要」とコメントします。\n- そのまま修正・テスト・リリースし、変更内容とバージョンをタスクにコメントして、作成者に @ で確認を依頼します。\n- 確認が取れたらタスクを「解決済み」にします。'],
  '例如：处理青瓦 issue': ['e.g. Handle Qingwa issues', '例：Qingwa の issue を処理'],
  '用大白话写：去哪找新任务、做完怎么发布、通知谁。': [
    'In plain words: where to find new work, how to release when done, whom to tell.',
    'ふだんの言葉で：新しい仕事をどこで探すか、終わったらどうリリースするか、誰に知らせるか。'],
  '取消': ['Cancel', 'キャンセル'],
  '创建': ['Create', '作成'],
  '已创建「{x}」': ['Created “{x}”', '「{x}」を作成しました'],
  '编辑任务内容': ['Edit task', 'タスク内容を編集'],
  '删除任务…': ['Delete task…', 'タスクを削除…'],
  // ===== end of tasks =====


  // ===== settings: views/settings.js =====
  // 保存, 取消, 已保存 and 已删除，可在回收站恢复 are in the tasks section.
  // settings view
  '语言': ['Language', '言語'],
  '跟随系统': ['System', 'システムに合わせる'],
  '界面大小': ['Text size', '表示サイズ'],
  '小': ['Small', '小'],
  '标准': ['Default', '標準'],
  '大': ['Large', '大'],
  '{k}+ / {k}- / {k}0 也可调整': ['{k}+ / {k}- / {k}0 also work', '{k}+ / {k}- / {k}0 でも変えられます'],
  '更换…': ['Change…', '変更…'],
  '在访达中打开': ['Show in Finder', 'Finder で開く'],
  '在资源管理器中打开': ['Show in Explorer', 'エクスプローラーで開く'],
  '在文件管理器中打开': ['Open in file manager', 'ファイルマネージャーで開く'],
  '选择工作区文件夹': ['Choose the workspace folder', 'ワークスペースのフォルダを選択'],
  '已切换工作区': ['Workspace switched', 'ワークスペースを切り替えました'],
  '已找到': ['Found', '見つかりました'],
  '没找到 claude 命令，请先安装 Claude Code': [
    'The claude command was not found. Install Claude Code first.',
    'claude コマンドが見つかりません。先に Claude Code をインストールしてください'],
  '人工验收': ['Human acceptance', '人による検収'],
  '开：AI 发布后写验收单，你在左侧「待验收」里点通过 / 不通过。': [
    'On: after a release the AI writes an acceptance sheet; you click Accept / Reject under “To accept” on the left.',
    'オン：AI はリリース後に検収シートを書きます。左の「検収待ち」で合格 / 不合格を押してください。'],
  '关：在原平台验收。AI 发布后把状态改成已完成（Teambition「已解决」、GitHub 关闭 issue），你测试后关闭；有问题就重新打开并留言，AI 接着改。': [
    'Off: accept on the original platform. After a release the AI marks the item done (“Resolved” in Teambition, an issue closed on GitHub); you test and close it, or reopen it with a comment and the AI keeps working on it.',
    'オフ：元のプラットフォームで検収します。AI はリリース後に状態を完了にします（Teambition は「解決済み」、GitHub は issue をクローズ）。テストして終わりにするか、問題があれば再オープンしてコメントすると AI が続けて直します。'],
  '已打开人工验收': ['Human acceptance is on', '人による検収をオンにしました'],
  '已关闭人工验收，改在原平台验收': [
    'Human acceptance is off; accept on the original platform',
    '人による検収をオフにしました。元のプラットフォームで検収します'],
  // accounts
  '账号（可选，所有任务通用）': ['Accounts (optional, shared by all tasks)', 'アカウント（任意、すべてのタスクで共通）'],
  '本机已经配好的 git、svn、ssh 不用填。需要时在这里加：密码、令牌加密存在{store}，界面上不显示；运行时自动交给 AI，日志里显示为 ***。': [
    'git, svn and ssh already set up on this computer need nothing here. Add what is missing: passwords and tokens are stored encrypted in {store} and never shown; runs hand them to the AI, and logs show them as ***.',
    'このコンピュータで設定済みの git・svn・ssh は不要です。必要なものをここに追加します：パスワードやトークンは{store}に暗号化して保存され、画面には表示されません。実行時に AI へ渡され、ログでは *** と表示されます。'],
  '系统钥匙串': ['the system keychain', 'システムのキーチェーン'],
  'Windows 凭据管理器': ['Windows Credential Manager', 'Windows 資格情報マネージャー'],
  '系统密钥环': ['the system keyring', 'システムのキーリング'],
  '名字 / 用途': ['Name / purpose', '名前 / 用途'],
  '类型': ['Type', '種類'],
  '地址 / 变量名': ['Address / variable', 'アドレス / 変数名'],
  '自定义': ['Custom', 'カスタム'],
  '多个变量': ['Several variables', '複数の変数'],
  '（没填密码）': ['(no password)', '（パスワード未入力）'],
  '修改…': ['Edit…', '編集…'],
  '删除': ['Delete', '削除'],
  '还没有账号。': ['No accounts yet.', 'アカウントはまだありません。'],
  '新账号…': ['New account…', '新しいアカウント…'],
  '账号': ['Account', 'アカウント'],
  '新账号': ['New account', '新しいアカウント'],
  '修改账号': ['Edit account', 'アカウントを編集'],
  '名字': ['Name', '名前'],
  '例如 公司 GitLab': ['e.g. Company GitLab', '例：会社の GitLab'],
  '用途': ['Purpose', '用途'],
  '例如 青瓦内部源码（会告诉 AI）': ['e.g. Qingwa internal source code (told to the AI)', '例：Qingwa の社内ソースコード（AI に伝わります）'],
  '已保存，不改就留空': ['Saved. Leave empty to keep it', '保存済み。変えないなら空のままに'],
  '地址': ['Address', 'アドレス'],
  '例如 https://github.com 或公司的 https://git.example.com': [
    'e.g. https://github.com or your company’s https://git.example.com',
    '例：https://github.com または社内の https://git.example.com'],
  '用户名': ['User name', 'ユーザー名'],
  '令牌或密码': ['Token or password', 'トークンまたはパスワード'],
  '仓库地址': ['Repository address', 'リポジトリのアドレス'],
  '例如 svn://192.0.2.10/repos/app/trunk（内网地址）': [
    'e.g. svn://192.0.2.10/repos/app/trunk (internal network)',
    '例：svn://192.0.2.10/repos/app/trunk（社内ネットワーク）'],
  '密码': ['Password', 'パスワード'],
  'SSH 服务器': ['SSH server', 'SSH サーバー'],
  '主机': ['Host', 'ホスト'],
  '端口': ['Port', 'ポート'],
  '用户': ['User', 'ユーザー'],
  '密码或私钥（整段粘贴）': ['Password or private key (paste it whole)', 'パスワードまたは秘密鍵（全体を貼り付け）'],
  '变量名': ['Variable name', '変数名'],
  '值': ['Value', '値'],
  '每行一个：变量名=值': ['One per line: NAME=value', '1 行に 1 つ：変数名=値'],
  '删除账号「{x}」？': ['Delete the account “{x}”?', 'アカウント「{x}」を削除しますか？'],
  '已删除': ['Deleted', '削除しました'],
  // project view
  '新项目': ['New project', '新しいプロジェクト'],
  '选一个项目，或者新建一个。': ['Pick a project or create one.', 'プロジェクトを選ぶか、新しく作成してください。'],
  '项目名称': ['Project name', 'プロジェクト名'],
  '例如：青瓦': ['e.g. Qingwa', '例：Qingwa'],
  '固定不变，改名后任务里的「相关项目」照样对得上': [
    'never changes, so tasks’ “related projects” still match after a rename',
    '変わりません。名前を変えてもタスクの「関連プロジェクト」はそのまま対応します'],
  '说明（提示词）': ['Description (prompt)', '説明（プロンプト）'],
  '<b>这就是一段提示词。</b>里面写几件事、几个项目都可以，用自然语言描述就行：代码在哪、项目之间什么关系、怎么测试发版部署、哪些文件别动。没有固定格式，每次运行原样交给 AI，细节它会自己去仓库里看。': [
    '<b>This is a prompt.</b> Describe as many things and projects as you like, in plain language: where the code is, how the projects relate, how to test, release and deploy, which files to leave alone. There is no fixed format; every run hands it to the AI as it is, and the AI looks up the details in the repositories.',
    '<b>これはそのままプロンプトです。</b>いくつの事柄やプロジェクトを書いてもかまいません。コードの場所、プロジェクト同士の関係、テスト・リリース・デプロイの方法、触ってはいけないファイルを自然な言葉で書いてください。決まった書式はなく、毎回そのまま AI に渡され、詳細は AI がリポジトリで確かめます。'],
  '例如：\n商城后端：https://github.com/example/shop-api ，本地在 ~/Code/shop-api，用 Maven 构建，mvn test 跑测试。\n商城前端：~/Code/shop-web，用 pnpm 构建，发版前 pnpm build 要通过。\n先发后端再发前端；不要改 deploy/ 目录和签名文件。': [
    'For example:\nShop back end: https://github.com/example/shop-api, checked out in ~/Code/shop-api, built with Maven; mvn test runs the tests.\nShop front end: ~/Code/shop-web, built with pnpm; pnpm build must pass before a release.\nRelease the back end first, then the front end. Don’t touch deploy/ or the signing files.',
    '例：\nショップのバックエンド：https://github.com/example/shop-api 、ローカルは ~/Code/shop-api、Maven でビルドし mvn test でテスト。\nショップのフロントエンド：~/Code/shop-web、pnpm でビルドし、リリース前に pnpm build が通ること。\nバックエンドを先に、フロントエンドを後にリリース。deploy/ と署名関連のファイルは変更しないこと。'],
  '删除项目「{x}」？可在回收站恢复。': ['Delete the project “{x}”? You can restore it from the Trash.', 'プロジェクト「{x}」を削除しますか？ゴミ箱から復元できます。'],
  // trash view
  '{d} 删除': ['deleted {d}', '{d} に削除'],
  '回收站是空的。<br>删除的任务和项目会先放在这里，可以恢复。': [
    'The Trash is empty.<br>Deleted tasks and projects are kept here first and can be restored.',
    'ゴミ箱は空です。<br>削除したタスクやプロジェクトはまずここに置かれ、復元できます。'],
  '回收站是空的。': ['The Trash is empty.', 'ゴミ箱は空です。'],
  '清空回收站': ['Empty Trash', 'ゴミ箱を空にする'],
  '彻底删除': ['Delete forever', '完全に削除'],
  '恢复': ['Restore', '復元'],
  '已恢复「{x}」': ['Restored “{x}”', '「{x}」を復元しました'],
  '彻底删除「{x}」？删了就找不回来了。': ['Delete “{x}” forever? It cannot be brought back.', '「{x}」を完全に削除しますか？元に戻せません。'],
  '已彻底删除': ['Deleted forever', '完全に削除しました'],
  '清空回收站（{n} 个）？删了就找不回来了。': ['Empty the Trash ({n} in total)? They cannot be brought back.', 'ゴミ箱（{n} 件）を空にしますか？元に戻せません。'],
  '回收站已清空': ['Trash emptied', 'ゴミ箱を空にしました'],
  // ===== end of settings =====
  '正在读取…': ['Loading…', '読み込み中…'],
  // ===== accounting.js and the spending settings =====
  '用量上限': ['Usage limit', '利用上限'],
  '卡住了': ['Stalled', '停滞'],
  '需要登录': ['Sign-in needed', 'ログインが必要'],
  '{n} 令牌': ['tokens: {n}', '{n} トークン'],
  '输入 {i} · 输出 {o} · 缓存 {c}': ['in {i} · out {o} · cache {c}', '入力 {i} · 出力 {o} · キャッシュ {c}'],
  '{n} 轮': ['turns: {n}', '{n} ターン'],
  '{n} 次': ['runs: {n}', '{n} 回'],
  '今天': ['Today', '今日'],
  '7 天': ['7 days', '7 日'],
  '30 天': ['30 days', '30 日'],
  '用量上限 · {time} 恢复': ['Usage limit · resumes {time}', '利用上限 · {time} に再開'],
  '今日预算已用完 · {time} 恢复': ['Daily budget spent · resumes {time}', '今日の予算を使い切りました · {time} に再開'],
  '今日预算已用完': ['Daily budget spent', '今日の予算を使い切りました'],
  'Claude Code 需要登录': ['Claude Code needs a sign-in', 'Claude Code のログインが必要です'],
  '自动运行暂停中': ['Automatic runs on hold', '自動実行を保留中'],
  '在终端运行 claude 并登录，然后点「再试一次」。': ['Run claude in a terminal and sign in, then click “Try again”.', 'ターミナルで claude を実行してログインし、「もう一度試す」を押してください。'],
  '再试一次': ['Try again', 'もう一度試す'],
  '已恢复自动运行': ['Automatic runs resumed', '自動実行を再開しました'],
  '自动运行暂停中（{why}）。仍然现在运行这个任务吗？': ['Automatic runs are on hold ({why}). Run this task now anyway?', '自動実行を保留中です（{why}）。それでも今このタスクを実行しますか？'],
  '花费与卡住': ['Spending and stalls', '費用と停滞'],
  '每日预算': ['Daily budget', '1 日の予算'],
  '今天的花费到了就不再自动运行，到明天 0 点；「立即执行」问过你后仍可运行。空着 = 不限。': ['Once today’s cost reaches it, no automatic run starts until midnight; “Run now” still works after asking you. Empty = no limit.', '今日の費用がここに達すると、0 時まで自動実行しません。「今すぐ実行」は確認のうえ実行できます。空欄 = 制限なし。'],
  '单次上限': ['Per-run cap', '1 回の上限'],
  '一次运行花到这个数就结束。空着 = 不限。': ['A run that costs this much is ended. Empty = no cap.', '1 回の実行がこの費用に達すると終了します。空欄 = 制限なし。'],
  '卡住判定': ['Stalled after', '停滞とみなすまで'],
  '这么久没有新进展、也几乎不占处理器，就结束这次运行。': ['A run without progress and almost idle for this long is ended.', 'この時間、進展がなくプロセッサもほとんど使っていない実行は終了します。'],
  // ===== reach: views/reach.js =====
  '上次失败（{at}）：{e}': ['Last failure ({at}): {e}', '前回の失敗（{at}）：{e}'],
  '以后新存的密码和令牌写进一个只有你能读的文件，不再放密钥环。已经存在密钥环里的不会搬过去，需要的话重新填一遍。确定吗？': ['From now on, passwords and tokens you save go into a file only you can read instead of the keyring. Those already in the keyring are not moved: enter them again where needed. Continue?', '今後保存するパスワードやトークンは、キーリングではなく自分だけが読めるファイルに書き込みます。キーリングにあるものは移しません。必要なら入力し直してください。よろしいですか？'],
  '以后新存的密码和令牌放进系统密钥环。文件里已有的不会搬过去，需要的话重新填一遍。确定吗？': ['From now on, passwords and tokens you save go into the system keyring. Those in the file are not moved: enter them again where needed. Continue?', '今後保存するパスワードやトークンはシステムのキーリングに入れます。ファイルにあるものは移しません。必要なら入力し直してください。よろしいですか？'],
  '允许浏览器通知…': ['Allow browser notifications…', 'ブラウザー通知を許可…'],
  '发一条试试': ['Send a test', 'テスト送信'],
  '密码和令牌存在 {file}，权限 0600，只有你的用户能读（和 git 的 credential store 一样）。': ['Passwords and tokens are kept in {file} with mode 0600, readable by your user alone (as git\'s credential store does).', 'パスワードとトークンは {file}（権限 0600、あなたのユーザーだけが読める）に保存します（git の credential store と同じ方式）。'],
  '密码和令牌存在系统密钥环里。': ['Passwords and tokens are kept in the system keyring.', 'パスワードとトークンはシステムのキーリングに保存します。'],
  '密码存在哪里': ['Where secrets are kept', 'シークレットの保存先'],
  '密钥环': ['Keyring', 'キーリング'],
  '密钥环能用': ['The keyring answers', 'キーリングは使えます'],
  '已允许': ['Allowed', '許可済み'],
  '文件（只有你能读）': ['File (readable by you alone)', 'ファイル（自分だけが読める）'],
  '正在检查…': ['Checking…', '確認中…'],
  '每条通知运行一次（/bin/sh -c），环境变量 FERRULE_EVENT、FERRULE_TITLE、FERRULE_BODY、FERRULE_TASK 里是通知内容；10 秒内没结束就终止，不会重试。留空就不运行。': ['Runs once per notification (/bin/sh -c) with the notification in FERRULE_EVENT, FERRULE_TITLE, FERRULE_BODY and FERRULE_TASK; ended after 10 seconds, never retried. Leave empty for none.', '通知ごとに 1 回実行します（/bin/sh -c）。通知の内容は環境変数 FERRULE_EVENT、FERRULE_TITLE、FERRULE_BODY、FERRULE_TASK に入ります。10 秒で終わらなければ終了し、再試行はしません。空欄なら実行しません。'],
  '没有能用的密钥环：{e}': ['No keyring answers: {e}', '使えるキーリングがありません：{e}'],
  '测试通知已发出，命令运行成功': ['Test sent: the command ran successfully', 'テスト通知を送りました。コマンドは成功しました'],
  '浏览器拒绝了通知：请在浏览器的网站设置里允许': ['The browser blocks notifications: allow them in its site settings', 'ブラウザーが通知をブロックしています。サイトの設定で許可してください'],
  '浏览器通知': ['Browser notifications', 'ブラウザー通知'],
  '要用密钥环：装上 gnome-keyring，在有 D-Bus 会话的登录里启动它（桌面会自动启动；用户服务见 README 的「安装」）。不然可以选下面的「文件」。': ['To use a keyring, install gnome-keyring and start it in a session with D-Bus (a desktop starts it by itself; for the user service see "Install" in the README). Otherwise choose "File" below.', 'キーリングを使うには gnome-keyring を入れ、D-Bus のあるセッションで起動してください（デスクトップなら自動で起動します。ユーザーサービスは README の「Install」を参照）。または下の「ファイル」を選んでください。'],
  '通知': ['Notifications', '通知'],
  '通知命令': ['Notify command', '通知コマンド'],
  '页面开着时，桌面会弹的通知（单子等你、运行失败）也在浏览器里弹出；点通知打开那张单子或那次运行。': ['While this page is open, the notifications the desktop would show (a sheet waiting, a failed run) appear in the browser; clicking one opens that sheet or run.', 'このページを開いている間、デスクトップで出る通知（シート待ち、実行の失敗）をブラウザーにも表示します。通知をクリックするとそのシートか実行を開きます。'],
  '系统的密钥环': ['System keyring', 'システムのキーリング'],
  '只有你能读的文件': ['a file only you can read', '自分だけが読めるファイル'],
  // ===== end of reach =====

  // ===== daily use: route.js, dialog.js and what they bring to the views =====
  '确定': ['OK', 'OK'],
  '继续编辑': ['Keep editing', '編集を続ける'],
  '不保存': ['Don’t save', '保存しない'],
  '有改动还没保存。': ['There are unsaved changes.', '保存していない変更があります。'],
  '撤销': ['Undo', '元に戻す'],
  '{n} 张已记录「{d}」': ['{n} sheets: “{d}” recorded', '{n} 件に「{d}」を記録しました'],
  '，「{x}」会接着处理': ['; “{x}” will act on it', '。「{x}」が続けて処理します'],
  '找不到任务「{x}」：决定后没有任务会接着处理': ['No task “{x}” exists: no task will act on this decision', 'タスク「{x}」が見つかりません。決めても続けて処理するタスクはありません'],
  '这张单子没写来自哪个任务：决定后没有任务会接着处理': ['This sheet names no task: no task will act on this decision', 'この票はどのタスクからか書かれていません。決めても続けて処理するタスクはありません'],
  '已决定': ['Decided', '決定済み'],
  '还没有决定过的单子。': ['No sheet has been decided yet.', 'まだ決定した票はありません。'],
  '验收': ['Acceptance', '検収'],
  '确认': ['Confirmation', '確認'],
  '备注': ['Note', 'メモ'],
  '{d} 决定': ['decided {d}', '{d} に決定'],
  '+{n} 排队': ['+{n} queued', '+{n} 待ち'],
  '另一个任务正在运行，已排队：第 {n} 位': ['Another task is running: queued, number {n} in line', '別のタスクが実行中のため、待ち行列の {n} 番目に入れました'],
  '已经在排队：第 {n} 位': ['Already queued: number {n} in line', 'すでに待ち行列の {n} 番目です'],
  '已经在跑了': ['Already running', 'すでに実行中です'],
  '已从队列中取出「{x}」': ['Took “{x}” out of the queue', '「{x}」を待ち行列から外しました'],
  '「{x}」已经不在队列里了': ['“{x}” is no longer in the queue', '「{x}」はもう待ち行列にありません'],
  '排队中（按顺序）': ['Queued, in order', '待ち行列（順番どおり）'],
  '移出队列': ['Remove from queue', '待ち行列から外す'],
  '没有名字里有「{x}」的任务': ['No task name holds “{x}”', '名前に「{x}」を含むタスクはありません'],
  '没有找到「{x}」': ['Nothing holds “{x}”', '「{x}」は見つかりません'],
  '全选（{n}）': ['Select all ({n})', 'すべて選択（{n}）'],
  'Shift+点击勾选一段': ['Shift+click ticks a range', 'Shift+クリックで範囲を選択'],
  '筛选任务': ['Filter tasks', 'タスクを絞り込む'],
  '筛选': ['Filter', '絞り込む'],
  '在列表里上下移动': ['Move up and down a list', 'リスト内を上下に移動'],
  '打开选中的一项': ['Open the chosen item', '選んだ項目を開く'],
  '同意做 / 通过': ['Approve / Accept', '承認 / 合格'],
  '不做 / 不通过': ['Decline / Fail', '見送り / 不合格'],
  '下一张单子': ['Next sheet', '次の票'],
  '勾选 / 取消勾选': ['Tick / untick', 'チェックを付ける / 外す'],
  '全选列表里的单子': ['Tick every sheet of the list', 'リストの票をすべてチェック'],
  'Shift + 点击': ['Shift + click', 'Shift + クリック'],
  '勾选一段': ['Tick a range', '範囲をチェック'],
  '立即执行（任务页）': ['Run now (task view)', '今すぐ実行（タスク画面）'],
  '筛选列表': ['Filter the list', 'リストを絞り込む'],
  '显示快捷键': ['Show the shortcuts', 'ショートカットを表示'],
  '快捷键': ['Keyboard shortcuts', 'キーボードショートカット'],
  '知道了': ['Got it', 'わかりました'],
  '上次运行失败：{x}': ['Last run failed: {x}', '前回の実行が失敗：{x}'],
  '还有 {n} 个任务上次运行失败': ['Other tasks whose last run failed: {n}', 'ほかに {n} 件のタスクが前回失敗しました'],
  'API 密钥': ['API key', 'API キー'],
  '上一级': ['Up', '上へ'],
  '文件夹路径': ['Folder path', 'フォルダーのパス'],
  '用这个文件夹': ['Use this folder', 'このフォルダーを使う'],
  '这个文件夹还不存在': ['This folder does not exist yet', 'このフォルダーはまだありません'],
  '没有子文件夹': ['No folders inside', 'サブフォルダーはありません'],
  '新建后才有内容': ['Empty until it is created', '作成するまで中身はありません'],
  '「{x}」还不存在：再点一次「新建并使用」就新建它': ['“{x}” does not exist: click “Create and use” to create it', '「{x}」はまだありません。「作成して使う」をもう一度押すと作成します'],
  '新建并使用': ['Create and use', '作成して使う'],
  '没能打开文件管理器：{x}': ['Could not open the file manager: {x}', 'ファイルマネージャーを開けませんでした：{x}'],
  '列表宽度': ['List width', 'リストの幅'],
  '列表边缘：调宽调窄列表': ['On the list’s edge: widen or narrow the list', 'リストの端で：リストの幅を広げる・狭める'],
  '内容开头': ['Begins with', '内容の冒頭'],
  '（空）': ['(empty)', '（空）'],
  '文件原文': ['The file as saved', 'ファイルの原文'],
  // ===== end of daily use =====
  // ===== the server's own run texts: summaries and steps it keeps with their Chinese source =====
  // (the same wording as src/i18n/catalogue.cpp; tests/page/dict_check.test.js compares them)
  '开始运行「{name}」': ['Started “{name}”', '「{name}」を開始'],
  '已手动停止': ['Stopped manually', '手動で停止しました'],
  '超过 {n} 分钟，已结束': ['Ended at its time limit of {n} min', '{n} 分を超えたため終了しました'],
  '{n} 分钟没有进展也几乎不占处理器，已结束（API 可能没有回应）': ['No progress and almost no processor use for {n} min, so it was ended (the API may not be answering)', '{n} 分間進展がなくプロセッサもほとんど使っていないため終了しました（API が応答していない可能性があります）'],
  '用完了用量上限，{time} 恢复': ['Usage limit reached; it resets at {time}', '利用上限に達しました。{time} に回復します'],
  '用完了用量上限': ['Usage limit reached', '利用上限に達しました'],
  'Claude Code 没有登录或登录已失效：请在终端运行 claude 并登录': ['Claude Code is not signed in, or its sign-in has expired: run claude in a terminal and sign in', 'Claude Code にログインしていないか、ログインの期限が切れています。ターミナルで claude を実行してログインしてください'],
  '花费达到单次上限 ${usd}，已结束': ['Ended at the per-run cost cap of ${usd}', '1 回あたりの費用上限 ${usd} に達したため終了しました'],
  '花费达到单次上限，已结束': ['Ended at the per-run cost cap', '1 回あたりの費用上限に達したため終了しました'],
  'Claude Code 异常退出（退出码 {code}）：{x}': ['Claude Code exited abnormally (exit code {code}): {x}', 'Claude Code が異常終了しました（終了コード {code}）：{x}'],
  'Claude Code 被结束了（没有退出码，可能是进程被系统或其他程序关掉）{x}': ['Claude Code was killed (no exit code; the system or another program may have closed it) {x}', 'Claude Code が終了させられました（終了コードなし。システムや他のプログラムに閉じられた可能性があります）{x}'],
  'ferrule 退出时中断了这次运行，下次定时会重新处理': ['Interrupted because ferrule quit. It will be picked up again on the next scheduled run.', 'ferrule の終了で中断しました。次の定時実行でもう一度処理します。'],
  '写日志失败：{e}': ["Couldn't write the log: {e}", 'ログを書き込めません：{e}'],
  '启动 Claude Code 失败：{e}': ["Couldn't start Claude Code: {e}", 'Claude Code を起動できません：{e}'],
  '运行时内部出错：{e}': ['Internal error during the run: {e}', '実行中に内部エラーが発生しました：{e}'],
  '任务文件不见了': ['The task file is missing', 'タスクファイルが見つかりません'],
  '没找到 Claude Code（claude 命令），请在设置里检查': ['Claude Code (the claude command) was not found. Check Settings.', 'Claude Code（claude コマンド）が見つかりません。設定を確認してください。'],
  'API 过载，第 {n} 次重试（共 {max} 次）': ['API overloaded, retry {n} of {max}', 'API が混み合っています。再試行 {n} / {max}'],
  'API 拒绝了登录，第 {n} 次重试（共 {max} 次）': ['API refused the sign-in, retry {n} of {max}', 'API がログインを拒否しました。再試行 {n} / {max}'],
  'API 没有回应，第 {n} 次重试（共 {max} 次）': ['API not answering, retry {n} of {max}', 'API から応答がありません。再試行 {n} / {max}'],
  'API 出错（{status}），第 {n} 次重试（共 {max} 次）': ['API error ({status}), retry {n} of {max}', 'API エラー（{status}）。再試行 {n} / {max}'],
  // notifications (the task's name, a blank and the word, as the server puts them together)
  '{task} 失败': ['{task} failed', '{task} 失敗'],
  '{task} 超时': ['{task} timed out', '{task} タイムアウト'],
  '{task} 卡住了': ['{task} stalled', '{task} 停滞'],
  '{task} 用量上限': ['{task} usage limit', '{task} 利用上限'],
  '{task} 等待确认': ['{task} is waiting for your confirmation', '{task} が確認を待っています'],
  '{task} 等待验收': ['{task} is waiting for your acceptance', '{task} が検収を待っています'],
  '有单子等待确认': ['A sheet is waiting for your confirmation', '確認待ちのシートがあります'],
  '有单子等待验收': ['A sheet is waiting for your acceptance', '検収待ちのシートがあります'],
  '{n} 张单子在等你': ['{n} sheets are waiting for you', '{n} 件のシートがあなたを待っています'],
  '自动运行暂停了': ['Automatic runs paused', '自動実行を一時停止しました'],
  '自动运行恢复了': ['Automatic runs resumed', '自動実行を再開しました'],
  '排队的任务会接着运行': ['Queued tasks will run now', '待機中のタスクを続けて実行します'],
  '用完了用量上限，{time} 恢复自动运行': ['Usage limit reached; automatic runs resume at {time}', '利用上限に達しました。{time} に自動実行を再開します'],
  '今天的花费达到了每日预算 ${usd}，明天 0 点恢复自动运行': ["Today's cost reached the daily budget of ${usd}; automatic runs resume at midnight", '今日の費用が 1 日の予算 ${usd} に達しました。0 時に自動実行を再開します'],
  'Claude Code 需要登录：在终端运行 claude 并登录，然后点「再试一次」': ['Claude Code needs a sign-in: run claude in a terminal, sign in, then click “Try again”', 'Claude Code のログインが必要です。ターミナルで claude を実行してログインし、「もう一度試す」を押してください'],
};

// Maps, not plain objects: texts that come from outside (sheet options) may be named like an
// object's inherited members ("constructor", "__proto__").
const I18N = { en: new Map(), ja: new Map() };
for (const [zh, [en, ja]] of Object.entries(DICT)) {
  I18N.en.set(zh, en);
  I18N.ja.set(zh, ja);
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
  let s = String(text);
  if (LANG !== 'zh') {
    const tr = I18N[LANG].get(s);
    if (tr) s = tr;
  }
  if (vars) {
    for (const [name, value] of Object.entries(vars)) s = s.split('{' + name + '}').join(String(value));
  }
  return s;
}

/**
 * A text the server kept with its Chinese source (run summaries, transcript steps): ferrule's
 * own texts are shown in the page's language whatever language the server ran in; the agent's
 * texts, older records without a source and sources this page does not know stay as written.
 */
function ownText(text, key, vars) {
  const written = String(text ?? '');
  if (typeof key !== 'string' || !key) return written;
  if (LANG !== 'zh' && !I18N[LANG].has(key)) return written;
  const values = vars && typeof vars === 'object' && !Array.isArray(vars) ? vars : {};
  // One pass, as the server fills them: a value holding "{x}" (an error output) stays as it is.
  return t(key).replace(/\{(\w+)\}/g, (m, name) => (Object.hasOwn(values, name) ? String(values[name]) : m));
}

/** Translates the texts that index.html holds in Chinese. */
function applyStatic() {
  document.getElementById('autoLabel').textContent = t('自动运行');
  document.getElementById('autoSub').textContent = t('按各任务的定时执行');
  document.getElementById('brandSub').textContent = t('铁箍 · 自动写代码机器人');
  document.getElementById('brand').title = t('设置');
  document.getElementById('tasksHead').textContent = t('任务');
  document.getElementById('listGrip').setAttribute('aria-label', t('列表宽度'));
  for (const [id, text] of [['taskFilter', '筛选任务'], ['listFilter', '筛选']]) {
    const el = document.getElementById(id);
    el.placeholder = t(text);
    el.setAttribute('aria-label', t(text));
  }
}
