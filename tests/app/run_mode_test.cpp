#include "app/run_mode.h"

#include <gtest/gtest.h>

namespace pilo {
namespace {

TEST(RunMode, FirstApplyUpdateWithAPathDecides) {
    struct Case {
        QStringList arguments;
        RunMode::Kind kind;
        QString plan;
    } cases[] = {
        {{}, RunMode::Kind::interactive, {}},
        {{"--apply-update"}, RunMode::Kind::interactive, {}},
        {{"--smoke-text", "x", "--apply-update"}, RunMode::Kind::interactive, {}},
        {{"--apply-update", "/tmp/plan.json", "/tmp/other"},
         RunMode::Kind::applyUpdate,
         "/tmp/plan.json"},
        {{"-x", "--apply-update", "file:///plan", "--apply-update", "b"},
         RunMode::Kind::applyUpdate,
         "file:///plan"},
    };
    for (const auto& c : cases) {
        const RunMode mode = runModeForArguments(c.arguments);
        EXPECT_EQ(mode.kind, c.kind) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(mode.planPath, c.plan);
    }
}

TEST(RunMode, SmokeTextIsTheArgumentAfterTheFirstFlag) {
    EXPECT_EQ(smokeTextArgument({"--smoke-text", "你好", "--smoke-text", "b"}), QString("你好"));
    EXPECT_EQ(smokeTextArgument({"a", "--smoke-text"}), std::nullopt);
    EXPECT_EQ(smokeTextArgument({}), std::nullopt);
}

}  // namespace
}  // namespace pilo
