// A discussion turn with the real agent CLI in its single-output mode.
#include <gtest/gtest.h>

#include "agent/e2e_fixture.hpp"
#include "discuss/discuss.hpp"
#include "ws/layout.hpp"

namespace agent_test {

namespace {

TEST_F(AgentE2E, DiscussionTurnAppendsTheReplyToTheSheet) {
  const fs::path sheet = root_ / ws::CONFIRM_PENDING_DIR / "t-1-x.md";
  testkit::write(sheet, "---\n任务: " + task_id_ + "\n标题: 发布\n---\n要发布吗？\n");
  script_model(Json::array({Json::array({say("可以发布，测试都过了。")})}));
  app::App state = make_app();
  auto reply = discuss::turn(state, "confirm", "t-1-x.md", "现在能发吗？");
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(*reply, "可以发布，测试都过了。");
  const std::string text = testkit::read(sheet);
  const size_t human = text.find("**我**（");
  const size_t ai = text.find("**AI**（");
  ASSERT_NE(human, std::string::npos);
  ASSERT_NE(ai, std::string::npos);
  EXPECT_LT(human, ai);
  EXPECT_TRUE(text.ends_with("）：可以发布，测试都过了。\n"));
  // The agent was told where the sheet is and what the human said.
  bool told = false;
  for (const auto& request : model_->requests()) {
    const std::string body = request.dump();
    told = told || (body.find("确认/待确认/t-1-x.md") != std::string::npos &&
                    body.find("现在能发吗？") != std::string::npos);
  }
  EXPECT_TRUE(told);
}

}  // namespace

}  // namespace agent_test
