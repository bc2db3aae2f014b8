// The quick translation's rules against a host whose completions the test delivers itself, so
// that even a completion the service client would never deliver can be tried.
#include "folding/quick_translation.h"

#include "fakes/fake_screens.h"
#include "folding/folding_doubles.h"
#include "platform/gateway_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pilo {
namespace {

// Records what the controller does to its panel so the tests read it back directly. showAt stores
// the frame and makes the panel visible, while orderOut only hides it and keeps the last frame.
struct FakePanel final : QuickPanelView {
    bool visible = false;
    Rect frameValue;
    QString input;
    QString output;
    bool copyEnabled = false;

    bool isVisible() const override { return visible; }
    Rect frame() const override { return frameValue; }
    void showAt(const Rect& frame) override {
        frameValue = frame;
        visible = true;
    }
    void orderOut() override { visible = false; }
    QString inputText() const override { return input; }
    void setOutput(const QString& text, bool copy) override {
        output = text;
        copyEnabled = copy;
    }
};

// beginQuickRequest sets busy and hands out the next id. finishQuickRequest clears busy only for
// the newest id, so a stale id returns false and leaves busy on. translate never answers by
// itself; it queues the completion, and the test runs it later with whatever result it chooses.
struct FakeHost final : QuickTranslationHost {
    int requestID = 0;
    bool busyOn = false;
    std::vector<std::function<void(Result<QString>)>> completions;

    bool busy() const override { return busyOn; }
    bool screenshotInProgress() const override { return false; }
    bool updateInstalling() const override { return false; }
    bool hasServiceClient() const override { return true; }
    // The first case below expects the service's "Hello" to reach the panel as "hello", which
    // relies on this style.
    CapitalizationStyle capitalization() const override { return CapitalizationStyle::lowerFirst; }
    int beginQuickRequest() override {
        busyOn = true;
        return ++requestID;
    }
    bool finishQuickRequest(int id) override {
        if (id != requestID) return false;
        busyOn = false;
        return true;
    }
    void translate(const QString&, TranslationDirection,
                   std::function<void(Result<QString>)> completion) override {
        completions.push_back(std::move(completion));
    }
};

class QuickTranslation : public ::testing::Test {
  public:
    // The handle sits flush against the right edge of the 1920-wide screen (1894 + 26 = 1920), so
    // the panel opened here lands to its left. Every test starts with the panel already shown.
    QuickTranslation() {
        handle.frameValue = Rect(1894, 508, 26, 64);
        handle.visible = true;
        quick.showQuickPanel();
    }
    // The cast holds because the factory given to the controller only ever makes a FakePanel.
    FakePanel& view() { return *static_cast<FakePanel*>(quick.panel()); }
    // Fills the panel's input first, because the controller's action reads inputText() when it
    // runs.
    void send(const QString& text) {
        view().input = text;
        quick.zovizadudQuick();
    }

    // One screen whose work area is 25 points shorter than its full frame.
    test::FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    test::FakeHandleView handle;
    FakeHost host;
    QuickTranslationController quick{screens, host, handle,
                                     [] { return std::make_unique<FakePanel>(); }};
};

// The panel stands 8 points beside the handle: crossing from one to the other keeps it open;
// only leaving both (and what lies between them) closes it.
TEST_F(QuickTranslation, ThePanelStaysOpenWhileThePointerCrossesFromTheHandleToIt) {
    const Rect panel = view().frameValue;
    const Rect handleFrame = handle.frameValue;
    ASSERT_LT(panel.maxX(), handleFrame.minX()) << "the panel left of the handle on the right edge";
    // The midpoint between the panel's right edge and the handle's left edge, which lies on
    // neither frame.
    const double gapX = (panel.maxX() + handleFrame.minX()) / 2;
    const struct {
        const char* where;
        Point mouse;
        bool open;
    } cases[] = {
        {"on the handle", {handleFrame.midX(), handleFrame.midY()}, true},
        {"in the gap", {gapX, handleFrame.midY()}, true},
        {"on the panel", {panel.midX(), panel.midY()}, true},
        {"far away", {200, 200}, false},
    };
    // The panel is reopened for each case because the "far away" case closes it, and each case
    // must start from an open panel.
    for (const auto& c : cases) {
        quick.showQuickPanel();
        ASSERT_TRUE(view().visible);
        quick.updateQuickPanel(0, c.mouse, false);
        EXPECT_EQ(view().visible, c.open) << c.where;
    }
}

TEST_F(QuickTranslation, OnlyTheNewestRequestFinishesAndOnlyForTheTextItWasSentFor) {
    const struct {
        const char* name;
        std::function<void(QuickTranslation&)> meanwhile;
        Result<QString> result;
        QString output;
        bool copy;
        bool busyAfter;
    } cases[] = {
        {"nothing happened", [](QuickTranslation&) {}, Result<QString>(QStringLiteral("Hello")),
         QStringLiteral("hello"), true, false},
        {"the window started a translation",
         [](QuickTranslation& t) {
             // Does what another beginQuickRequest would do: the quick request's id is no longer
             // the newest, so the host refuses its finish and stays busy.
             ++t.host.requestID;
             t.quick.windowTranslationStarted();
         },
         Result<QString>(QStringLiteral("Hello")), QStringLiteral("翻译中…"), false, true},
        {"the input was edited",
         [](QuickTranslation& t) {
             t.view().input = QStringLiteral("hello!");
             t.quick.quickInputDidChange();
         },
         Result<QString>(QStringLiteral("Hello")), QStringLiteral("内容已更改，请重新翻译"), false,
         false},
        {"the input was replaced without a change notice",
         [](QuickTranslation& t) { t.view().input = QStringLiteral("bonjour"); },
         Result<QString>(QStringLiteral("Hello")), QStringLiteral("内容已更改，请重新翻译"), false,
         false},
        {"the service failed", [](QuickTranslation&) {},
         Result<QString>(GatewayError(QStringLiteral("网络连接失败"))),
         QStringLiteral("网络连接失败"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window case leaves the host busy, so each case resets it to start from an idle host.
        host.busyOn = false;
        send(QStringLiteral(" 你好 "));
        EXPECT_TRUE(quick.quickBusy());
        EXPECT_EQ(view().output, QStringLiteral("翻译中…"));
        c.meanwhile(*this);
        // Runs the completion queued by this case's send, after meanwhile has changed the state.
        host.completions.back()(c.result);
        EXPECT_EQ(view().output, c.output);
        EXPECT_EQ(view().copyEnabled, c.copy);
        EXPECT_EQ(host.busyOn, c.busyAfter) << "busy belongs to the newest request";
        // The controller's own busy flag clears in every case, even when the host refused the
        // finish and is still busy.
        EXPECT_FALSE(quick.quickBusy());
    }
}

}  // namespace
}  // namespace pilo
