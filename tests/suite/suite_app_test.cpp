// The application among its suite siblings: the front claim of the pinned window and its levels,
// the partner taking the front, the flash on the partner's pulse, and the file gone at the end.
#include "folding/auto_collapse_controller.h"
#include "folding/fold_flight.h"
#include "folding/folded_handle.h"
#include "folding/folded_panel.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_file.h"
#include "suite/suite_magnet.h"
#include "support/app_harness.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

QJsonObject rect(const Rect& r) {
    return {{"x", r.minX()}, {"y", r.minY()}, {"width", r.width()}, {"height", r.height()}};
}

class AppInTheSuite : public ::testing::Test, protected test::AppHarness {
  protected:
    void SetUp() override {
        AppEnvironment environment = AppHarness::environment();
        environment.suiteDirectory = directory;
        createApp(environment);
        app->buildWindow();
    }

    double wallNow() const { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()); }

    QJsonObject published() const {
        QFile file(directory + "/zovizadud.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // The partner "notes", its handle at `bounds` (suite coordinates) on the right edge.
    void partner(const Rect& bounds, double activeAt, const QString& pulse = {}) {
        const QJsonObject object{{"version", 1},           {"id", "notes"},
                                 {"session", "partner"},   {"updatedAt", wallNow()},
                                 {"bounds", rect(bounds)}, {"area", rect(Rect(0, 25, 1920, 1055))},
                                 {"edge", "right"},        {"visible", true},
                                 {"dragging", false},      {"activeAt", activeAt},
                                 {"pulse", pulse},         {"pulseAt", wallNow()}};
        QFile file(directory + "/notes.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
        file.close();
        app->suiteMagnet()->directoryDidChange();
    }

    QString directory = temp.path() + "/dock";
};

TEST_F(AppInTheSuite, APinnedWindowClaimsTheFrontAndYieldsItToANewerPartnerStamp) {
    ASSERT_TRUE(app->pinned());
    ASSERT_NE(app->suiteMagnet(), nullptr);
    EXPECT_EQ(app->suiteMagnet()->directory(), directory);
    EXPECT_EQ(app->windowLevel(), 4) << "claimed when the window was built";
    const double claimed = published().value("activeAt").toDouble();
    EXPECT_GT(claimed, 0);

    partner(Rect(1894, 300, 26, 64), claimed + 10);
    EXPECT_FALSE(app->suiteFrontmost());
    EXPECT_EQ(app->windowLevel(), 3) << "still pinned, beneath the partner";

    // Becoming key claims it back, above the partner's stamp.
    app->claimSuiteFront();
    EXPECT_EQ(app->windowLevel(), 4);
    EXPECT_GT(published().value("activeAt").toDouble(), claimed + 10);

    // Unpinned: a normal window that claims nothing.
    app->togglePin();
    EXPECT_EQ(app->windowLevel(), 0);
    const double last = published().value("activeAt").toDouble();
    app->claimSuiteFront();
    EXPECT_EQ(app->windowLevel(), 0);
    EXPECT_EQ(published().value("activeAt").toDouble(), last);
    // Pinned again: in front at once.
    app->togglePin();
    EXPECT_EQ(app->windowLevel(), 4);
    EXPECT_GT(published().value("activeAt").toDouble(), last);
}

TEST_F(AppInTheSuite, ThePartnersPulseBesideTheFoldedHandleFlashesIt) {
    app->manuallyCollapse();
    ASSERT_TRUE(app->autoCollapse()->isFolded());
    // Siblings see the handle once the fold's flight has landed.
    platform.clock.advance(FoldFlight::kFoldAnimationDuration);
    const Rect handle = app->foldedPanel()->frame();
    ASSERT_EQ(handle.maxX(), 1920);
    FoldedHandle* view = app->foldedPanel()->handle();
    ASSERT_EQ(view->borderWidth(), 0);
    // The partner's handle right above ours, 8 points apart, sends a pulse.
    const double suiteTop = 1080 - handle.maxY();
    partner(Rect(1894, suiteTop - 72, 26, 64), 0, QStringLiteral("link-1"));
    EXPECT_GT(view->borderWidth(), 0);
}

// Before the first fold the handle has no frame of its own: the file carries the free icon's
// size where it would be, which siblings accept, never the panel's unplaced default.
TEST_F(AppInTheSuite, BeforeTheFirstFoldSiblingsAcceptTheFile) {
    QFile file(directory + "/zovizadud.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<SuitePeerFile> read =
        parseSuitePeerFileContents(file.readAll(), QStringLiteral("zovizadud"));
    ASSERT_TRUE(read) << "a sibling rejects the file";
    EXPECT_EQ(read->snapshot.bounds.size, suiteHandleSize(std::nullopt));
}

TEST_F(AppInTheSuite, TerminationRemovesTheOwnFile) {
    ASSERT_TRUE(QFile::exists(directory + "/zovizadud.json"));
    app->applicationWillTerminate();
    EXPECT_FALSE(QFile::exists(directory + "/zovizadud.json"));
}

}  // namespace
}  // namespace pilo
