/*
 * Lists the sub-folders of a path for a folder chooser, checked against real temporary folders. A
 * good path gives JSON with path, parent, exists and folders; a refused one gives an error text
 * instead.
 */
#include "app/folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "i18n/i18n.hpp"
#include "testkit/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ListFolders, SubFoldersSortedWithoutHiddenOnesOrFiles) {
  testkit::TempDir dir;
  // Created out of order, so the sorted result cannot come from creation order alone.
  for (const char* name : {"b", "a", ".hidden", "中文"}) fs::create_directories(dir / name);
  { std::ofstream(dir / "file.txt") << "x"; }
  const auto listed = app::list_folders(dir.path().string(), std::nullopt);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["path"], dir.path().string());
  EXPECT_EQ((*listed)["parent"], dir.path().parent_path().string());
  EXPECT_EQ((*listed)["exists"], true);
  EXPECT_EQ((*listed)["folders"], util::Json::array({"a", "b", "中文"}));
}

TEST(ListFolders, HomeMissingFolderRootAndRefusals) {
  // The refusal text compared further down is the Chinese one, so the language has to be set
  // first.
  i18n::set("zh");
  testkit::TempDir dir;
  fs::create_directories(dir / "home/work");
  // The second argument is the home folder that "~" stands for.
  const auto home = app::list_folders("~", dir / "home");
  ASSERT_TRUE(home);
  EXPECT_EQ((*home)["folders"], util::Json::array({"work"}));
  // A path that is not there is a normal answer with no folders, not an error, even when its
  // parent is missing too.
  const auto missing = app::list_folders((dir / "nope/deeper").string(), std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_EQ((*missing)["exists"], false);
  EXPECT_EQ((*missing)["folders"], util::Json::array());
  EXPECT_FALSE(fs::exists(dir / "nope")) << "listing creates nothing";
  const auto root = app::list_folders("/", std::nullopt);
  ASSERT_TRUE(root);
  EXPECT_TRUE((*root)["parent"].is_null());
  { std::ofstream(dir / "f") << "x"; }
  const auto file = app::list_folders((dir / "f").string(), std::nullopt);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "这不是文件夹：" + (dir / "f").string());
  EXPECT_FALSE(app::list_folders("relative/path", std::nullopt));
  EXPECT_FALSE(app::list_folders("", std::nullopt));
}

}  // namespace
