// The back-end catalogue: Chinese source text, English, Japanese, in table order.
#include "i18n/catalogue.hpp"

namespace i18n {

// Supplies the translations that `tr` in i18n.cpp scans row by row when the language is English or
// Japanese; Chinese output never reads it. The Chinese column is the key and is compared as a
// whole text, so the two rows starting with 没找到 Claude Code stay distinct, and a changed
// character, even a full-width colon, must change where the message is produced too. Without a
// match the message stays Chinese and nothing reports it. The table is built on the first call,
// which C++ makes thread-safe for a local static, and is constant afterwards.
const std::vector<Entry>& catalogue() {
  // Columns are Chinese, English, Japanese. SAMPLE_BODY and SAMPLE_NAME pick rows by position,
  // counted from zero: the long project text is row 51 and 示例项目 is row 52. A row inserted above
  // them would leave SAMPLE_NAME pointing at the long text, so new rows belong after row 52.
  // Placeholders keep the same name in all three columns, because `trf` fills them in after
  // translation: 打不开：{e} with e = x gives "Can't open: x" in English. Raw strings keep backslashes
  // and line breaks as written, so the sample text ends in a line feed.
  static const std::vector<Entry> entries = {
      {R"~(关于 ferrule)~", R"~(About ferrule)~", R"~(ferrule について)~"},
      {R"~(自动写代码机器人)~", R"~(Automatic coding bot)~", R"~(自動コーディングロボット)~"},
      {R"~(隐藏 ferrule)~", R"~(Hide ferrule)~", R"~(ferrule を隠す)~"},
      {R"~(隐藏其他)~", R"~(Hide Others)~", R"~(ほかを隠す)~"},
      {R"~(全部显示)~", R"~(Show All)~", R"~(すべてを表示)~"},
      {R"~(退出 ferrule)~", R"~(Quit ferrule)~", R"~(ferrule を終了)~"},
      {R"~(编辑)~", R"~(Edit)~", R"~(編集)~"},
      {R"~(撤销)~", R"~(Undo)~", R"~(取り消す)~"},
      {R"~(重做)~", R"~(Redo)~", R"~(やり直す)~"},
      {R"~(剪切)~", R"~(Cut)~", R"~(カット)~"},
      {R"~(复制)~", R"~(Copy)~", R"~(コピー)~"},
      {R"~(粘贴)~", R"~(Paste)~", R"~(ペースト)~"},
      {R"~(全选)~", R"~(Select All)~", R"~(すべてを選択)~"},
      {R"~(窗口)~", R"~(Window)~", R"~(ウインドウ)~"},
      {R"~(最小化)~", R"~(Minimize)~", R"~(しまう)~"},
      {R"~(缩放)~", R"~(Zoom)~", R"~(拡大/縮小)~"},
      {R"~(关闭窗口)~", R"~(Close Window)~", R"~(ウインドウを閉じる)~"},
      {R"~(有任务正在运行，停下后再换工作区)~", R"~(A task is running. Stop it before switching workspaces.)~", R"~(タスクの実行中です。止めてからワークスペースを切り替えてください。)~"},
      {R"~(没找到 Claude Code)~", R"~(Claude Code not found)~", R"~(Claude Code が見つかりません)~"},
      {R"~(打不开：{e})~", R"~(Can't open: {e})~", R"~(開けません：{e})~"},
      {R"~(ferrule 退出时中断了这次运行，下次定时会重新处理)~", R"~(Interrupted because ferrule quit. It will be picked up again on the next scheduled run.)~", R"~(ferrule の終了で中断しました。次の定時実行でもう一度処理します。)~"},
      {R"~(任务文件不见了)~", R"~(The task file is missing)~", R"~(タスクファイルが見つかりません)~"},
      {R"~(没找到 Claude Code（claude 命令），请在设置里检查)~", R"~(Claude Code (the claude command) was not found. Check Settings.)~", R"~(Claude Code（claude コマンド）が見つかりません。設定を確認してください。)~"},
      {R"~(超时)~", R"~(timed out)~", R"~(タイムアウト)~"},
      {R"~(失败)~", R"~(failed)~", R"~(失敗)~"},
      {R"~(写日志失败：{e})~", R"~(Couldn't write the log: {e})~", R"~(ログを書き込めません：{e})~"},
      {R"~(启动 Claude Code 失败：{e})~", R"~(Couldn't start Claude Code: {e})~", R"~(Claude Code を起動できません：{e})~"},
      {R"~(开始运行「{name}」)~", R"~(Started “{name}”)~", R"~(「{name}」を開始)~"},
      {R"~(超过 {n} 分钟，已结束)~", R"~(Ran over {n} minutes and was ended)~", R"~({n} 分を超えたため終了しました)~"},
      {R"~(已手动停止)~", R"~(Stopped manually)~", R"~(手動で停止しました)~"},
      {R"~(Claude Code 被结束了（没有退出码，可能是进程被系统或其他程序关掉）{x})~", R"~(Claude Code was killed (no exit code; the system or another program may have closed it) {x})~", R"~(Claude Code が終了させられました（終了コードなし。システムや他のプログラムに閉じられた可能性があります）{x})~"},
      {R"~(Claude Code 异常退出（退出码 {code}）：{x})~", R"~(Claude Code exited abnormally (exit code {code}): {x})~", R"~(Claude Code が異常終了しました（終了コード {code}）：{x})~"},
      {R"~(类别不对)~", R"~(Wrong kind)~", R"~(種類が正しくありません)~"},
      {R"~(已有同名任务)~", R"~(A task with this name already exists)~", R"~(同じ名前のタスクがすでにあります)~"},
      {R"~(任务不见了)~", R"~(The task is missing)~", R"~(タスクが見つかりません)~"},
      {R"~(已有同名项目)~", R"~(A project with this name already exists)~", R"~(同じ名前のプロジェクトがすでにあります)~"},
      {R"~(找不到这个文件)~", R"~(File not found)~", R"~(ファイルが見つかりません)~"},
      {R"~(不对)~", R"~(Invalid)~", R"~(正しくありません)~"},
      {R"~(已有同名的「{name}」，先改名或删掉那个再恢复)~", R"~(“{name}” already exists. Rename or delete it first, then restore.)~", R"~(同じ名前の「{name}」があります。先に名前を変えるか削除してから復元してください。)~"},
      {R"~(名称不能为空，也不能包含 / \ : 或以 . 开头)~", R"~(Name can't be empty, contain / \ : or start with a dot)~", R"~(名前は空にできず、/ \ : を含めたり . で始めたりできません)~"},
      {R"~(文件名不对)~", R"~(Invalid file name)~", R"~(ファイル名が正しくありません)~"},
      {R"~(这张单子已经处理掉了)~", R"~(This item has already been handled)~", R"~(この項目はすでに処理済みです)~"},
      {R"~(AI 60 分钟没做完，先停了)~", R"~(The AI didn't finish within 60 minutes and was stopped)~", R"~(AI が 60 分で終わらなかったため停止しました)~"},
      {R"~(AI 没有回复：{x})~", R"~(The AI didn't reply: {x})~", R"~(AI から返信がありません：{x})~"},
      {R"~(钥匙串打不开：{e})~", R"~(Can't open the keychain: {e})~", R"~(キーチェーンを開けません：{e})~"},
      {R"~(名字不能为空)~", R"~(Name can't be empty)~", R"~(名前を入力してください)~"},
      {R"~(类型不对)~", R"~(Invalid type)~", R"~(種類が正しくありません)~"},
      {R"~(已有同名账号)~", R"~(An account with this name already exists)~", R"~(同じ名前のアカウントがすでにあります)~"},
      {R"~(API Key 要填变量名，例如 GEMINI_API_KEY)~", R"~(An API key needs a variable name, e.g. GEMINI_API_KEY)~", R"~(API キーには変数名が必要です（例：GEMINI_API_KEY）)~"},
      {R"~(写入钥匙串失败：{e})~", R"~(Couldn't save to the keychain: {e})~", R"~(キーチェーンに保存できません：{e})~"},
      {R"~(看不懂定时「{s}」，可以写：每 5 分钟 / 每 2 小时 / 每天 09:00 / 工作日 每天 18:30)~", R"~(Can't read schedule “{s}”. Try: every 5 min / every 2 hours / daily 09:00 / weekdays 18:30)~", R"~(スケジュール「{s}」を読めません。例：5 分ごと / 2 時間ごと / 毎日 09:00 / 平日 18:30)~"},
      {R"~(这里用自然语言写你的项目：代码在哪（本地路径或 git/svn 地址，没有就 clone）、项目之间什么关系。
各项目怎么测试、发版看仓库里的 README 和脚本。
不要改 .github/ 和签名相关的文件。
)~",
       R"~(Describe your projects here in plain language: where the code is (local path or git/svn URL; clone it if missing) and how the projects relate.
How to test and release each one is in the repo's README and scripts.
Don't change .github/ or anything related to signing.
)~",
       R"~(ここにプロジェクトを自然な言葉で書きます：コードの場所（ローカルパスや git/svn のアドレス。なければ clone）、プロジェクト同士の関係。
テストやリリースの方法はリポジトリの README とスクリプトを見てください。
.github/ と署名関連のファイルは変更しないでください。
)~"},
      {R"~(示例项目)~", R"~(Example project)~", R"~(サンプルプロジェクト)~"},
      {R"~(运行时内部出错：{e})~", R"~(Internal error during the run: {e})~", R"~(実行中に内部エラーが発生しました：{e})~"},
      {R"~(ferrule 的程序文件不见了（{path}），守卫无法工作，没有启动 Claude Code。请重新启动 ferrule)~", R"~(ferrule's program file is gone ({path}), so the guard cannot work and Claude Code was not started. Restart ferrule.)~", R"~(ferrule のプログラムファイルが見つかりません（{path}）。ガードが働かないため Claude Code を起動しませんでした。ferrule を再起動してください。)~"},
      {R"~(账号「{other}」的环境变量名和它一样（{prefix}），请换个名字)~", R"~(The account “{other}” has the same environment variable names ({prefix}). Choose another name.)~", R"~(アカウント「{other}」と環境変数名が同じです（{prefix}）。別の名前にしてください。)~"},
      {R"~(文件在别处改过了，请重新载入)~", R"~(Changed elsewhere. Reload to see the changes.)~", R"~(別の場所で変更されました。再読み込みしてください。)~"},
      {R"~(工作区路径是空的)~", R"~(The workspace path is empty.)~", R"~(ワークスペースのパスが空です。)~"},
      {R"~(工作区要写完整路径（以 / 或 ~/ 开头）：{path})~", R"~(Give the workspace as a full path (starting with / or ~/): {path})~", R"~(ワークスペースは完全なパス（/ か ~/ で始まる）で指定してください：{path})~"},
      {R"~(不知道主文件夹在哪，没法展开 ~)~", R"~(The home folder is unknown, so ~ cannot be expanded.)~", R"~(ホームフォルダーが分からないため ~ を展開できません。)~"},
      {R"~(找不到存放设置和账号的私人文件夹：请设置 HOME 或 XDG_DATA_HOME)~", R"~(No private folder for the settings and accounts: set HOME or XDG_DATA_HOME.)~", R"~(設定とアカウントを保存する個人用フォルダーが見つかりません。HOME か XDG_DATA_HOME を設定してください。)~"},
      {R"~(回收站里已经没有这一项了)~", R"~(This item is no longer in the trash.)~", R"~(この項目はもうごみ箱にありません。)~"},
      {R"~(这张单子正在讨论，等 AI 回复后再决定)~", R"~(This sheet is being discussed. Decide once the AI has answered.)~", R"~(このシートは話し合いの最中です。AI の返事を待ってから決めてください。)~"},
      {R"~(这些单子没有处理（已经不在了）：{files}；其余的已经处理)~", R"~(Not decided, no longer there: {files}. The others were decided.)~", R"~(次のシートは処理していません（もうありません）：{files}。ほかは処理しました。)~"},
      {R"~(只能打开工作区或 ferrule 数据文件夹里的路径)~", R"~(Only paths inside the workspace or ferrule's data folder can be opened.)~", R"~(開けるのはワークスペースか ferrule のデータフォルダの中のパスだけです。)~"},      {R"~(这不是文件夹：{path})~", R"~(This is not a folder: {path})~", R"~(フォルダーではありません：{path})~"},
      {R"~(读不了这个文件夹：{path})~", R"~(This folder cannot be read: {path})~", R"~(このフォルダーを読めません：{path})~"},
  };
  // The entries hold pointers to string literals, which live as long as the process, so a text
  // taken from a row needs no copy to stay valid. A second row with the same Chinese text would
  // never be reached by `tr`, which stops at the first match. The desktop and web roles end
  // through std::_Exit in main.cpp, which skips static destructors, so an engine thread still
  // translating at that moment does not find the vector destroyed.
  return entries;
}

}  // namespace i18n
