#include "ws/decide.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "i18n/i18n.hpp"
#include "util/clock.hpp"
#include "util/files.hpp"
#include "util/text.hpp"
#include "ws/front_matter.hpp"
#include "ws/pending_sheet.hpp"
#include "ws/store_lock.hpp"
#include "ws/tasks.hpp"

namespace ws {

namespace fs = std::filesystem;

namespace {

// A bare name inside the pending folder. Besides "/" and "\", names that would
// address the folder itself or be cut short by the system ("", ".", "..", a NUL
// byte) are refused.
bool bare_file_name(std::string_view file) {
  return !file.empty() && file != "." && file != ".." &&
         file.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The n-th name to try in the decided folder: the sheet's own (n = 1), then
// base-n.md, where base is the name without its trailing ".md"s.
std::string decided_name(std::string_view file, unsigned long n) {
  if (n == 1) return std::string(file);
  std::string_view base = file;
  while (base.size() >= 3 && base.substr(base.size() - 3) == ".md") base.remove_suffix(3);
  return std::string(base) + "-" + std::to_string(n) + ".md";
}

// Writes the decided sheet under the first free name; an existing decided sheet,
// even one filed a moment ago, is never replaced.
util::Status file_decided(const fs::path& folder, std::string_view file, std::string_view text) {
  for (unsigned long n = 1;; ++n) {
    const util::Result<bool> added = util::write_file_new(folder / decided_name(file, n), text);
    if (!added) return util::fail(added.error());
    if (*added) return {};
  }
}

Header decided_header(Header header, std::string_view decision, std::string_view note) {
  std::erase_if(header, [](const auto& pair) {
    const std::string& key = pair.first;
    return key == "处理时间" || key == "已处理" || key == "结果" || key == "备注";
  });
  header.emplace_back("结果", util::one_line(decision));
  if (!util::trim(note).empty()) header.emplace_back("备注", util::one_line(note));
  header.emplace_back("处理时间", util::format_local(util::Clock::now(), "%Y-%m-%d %H:%M"));
  return header;
}

}  // namespace

util::Result<std::string> decide(const fs::path& root, std::string_view kind, std::string_view file,
                                 std::string_view decision, std::string_view note) {
  if (!bare_file_name(file)) return util::fail(i18n::tr("文件名不对"));
  const SheetKind* folders = sheet_kind(kind);
  if (folders == nullptr) return util::fail(i18n::tr("类别不对"));

  const fs::path decided = root / folders->decided;
  if (util::Status made = util::make_dirs(decided); !made) return util::fail(made.error());
  // Held from reading the sheet until it has left the pending folder: a second
  // decision of the same sheet then finds it gone and files nothing.
  const auto lock = lock_store();
  const fs::path source = root / folders->pending / file;
  util::Result<std::string> text = util::read_file(source);
  if (!text) return util::fail(text.error());
  const Front sheet = split_sheet(*text);
  const Header header = decided_header(sheet.header, decision, note);
  const std::string* task = header_value(header, "任务");
  std::string task_ref = task ? *task : std::string();
  if (util::Status filed = file_decided(decided, file, join_front(header, sheet.body)); !filed)
    return util::fail(filed.error());
  // Only now that the decided copy is safely on disk may the pending file go.
  if (::unlink(source.c_str()) != 0) return util::fail(util::os_error(errno));
  return task_ref;
}

util::Result<std::vector<std::string>> decide_batch(const fs::path& root, std::string_view kind,
                                                    const std::vector<std::string>& files,
                                                    std::string_view decision,
                                                    std::string_view note, const Enqueue& enqueue) {
  if (sheet_kind(kind) == nullptr) return util::fail(i18n::tr("类别不对"));
  std::vector<std::string> refs;
  std::vector<std::string> skipped;
  std::optional<std::string> first_error;
  for (const std::string& file : files) {
    util::Result<std::string> ref = decide(root, kind, file, decision, note);
    if (!ref) {
      skipped.push_back(file);
      if (!first_error) first_error = ref.error();
      continue;
    }
    if (!ref->empty() && std::find(refs.begin(), refs.end(), *ref) == refs.end())
      refs.push_back(std::move(*ref));
  }
  // The sheets filed are decided whatever happened to the others: their tasks follow up.
  if (enqueue) {
    for (const std::string& ref : refs)
      if (std::optional<Task> task = find_task(root, ref)) enqueue(task->id);
  }
  if (files.size() == 1 && first_error) return util::fail(*first_error);
  if (!skipped.empty()) {
    std::string names;
    for (const std::string& file : skipped)
      names += (names.empty() ? "" : "、") + util::to_valid_utf8(file);
    return util::fail(
        i18n::trf("这些单子没有处理（已经不在了）：{files}；其余的已经处理", {{"files", names}}));
  }
  return refs;
}

}  // namespace ws
