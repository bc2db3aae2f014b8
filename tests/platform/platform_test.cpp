/*
 * Exercises platform services: dispatch queues, groups and hops to the main thread; the real and
 * fake clocks; atomic file replacement; the property list reader; and bundle lookup. Several tests
 * block on test::waitUntil or test::spinFor while work finishes on other threads. Shared locals
 * captured by reference stay alive because each test waits for its queue or group before
 * returning.
 */
#include "common/event_loop.h"
#include "fakes/fake_clock.h"
#include "platform/atomic_file.h"
#include "platform/bundle.h"
#include "platform/dispatch.h"
#include "platform/error.h"
#include "platform/linux/system_clock.h"
#include "platform/property_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

namespace pilo {
namespace {

TEST(Dispatch, CompletionsHopBackToTheMainThread) {
    dispatch::Queue queue("test.concurrent", dispatch::Queue::Kind::concurrent,
                          dispatch::Qos::userInitiated);
    // Written on the main thread by the hopped block and read only after waitUntil sees done.
    QThread* ranOn = nullptr;
    bool done = false;
    // The main-thread work is tied to this object, which outlives the wait.
    QObject context;
    queue.async([&] {
        dispatch::toMain(&context, [&] {
            ranOn = QThread::currentThread();
            done = true;
        });
    });
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // The block was posted from a queue worker, yet it must run on the application's thread.
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(Dispatch, SerialQueueRunsInOrderOneAtATime) {
    dispatch::Queue queue("test.serial", dispatch::Queue::Kind::serial, dispatch::Qos::utility);
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    // running counts blocks in progress, so a second block starting before the first ends sets
    // overlapped.
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            if (++running > 1) overlapped = true;
            order.push_back(i);
            QThread::usleep(100);
            --running;
        });
    }
    // The wait makes every block finish before order is read.
    queue.waitUntilIdle();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    int value = 0;
    // sync returns only after the block has run, so value is already 7.
    queue.sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST(Dispatch, ConcurrentQueueIsNotLimitedToTheCoreCount) {
    // Blocking network waits share these queues; four must be able to wait at once.
    dispatch::Queue queue("test.wide", dispatch::Queue::Kind::concurrent,
                          dispatch::Qos::userInitiated);
    std::atomic<int> arrived{0};
    // Each block spins until all four have started. A queue running fewer than four at once would
    // leave arrived below 4 until waitUntil gives up at 5000.
    for (int i = 0; i < 4; ++i) {
        queue.async([&] {
            ++arrived;
            while (arrived < 4) QThread::usleep(100);
        });
    }
    EXPECT_TRUE(test::waitUntil([&] { return arrived == 4; }, 5000));
    // Lets the spinning blocks return before arrived goes out of scope.
    queue.waitUntilIdle();
}

TEST(Dispatch, MainWorkOfAContextThatIsGoneIsDropped) {
    auto context = std::make_unique<QObject>();
    bool ran = false;
    // The work is queued from a plain thread, and its context is deleted before the main loop gets
    // to it.
    std::thread([&] { dispatch::toMain(context.get(), [&] { ran = true; }); }).join();
    context.reset();
    // Gives the event loop time to run anything queued, so a non-dropped call would have set ran.
    test::spinFor(50);
    EXPECT_FALSE(ran);
}

TEST(Dispatch, AGroupWaitsForWorkThatHandsOverToAnotherQueue) {
    dispatch::Queue first("test.first", dispatch::Queue::Kind::serial, dispatch::Qos::utility);
    dispatch::Queue second("test.second", dispatch::Queue::Kind::serial, dispatch::Qos::utility);
    dispatch::Group group;
    std::atomic<bool> finished{false};
    // The group count goes 1, then 2 when the second hop is entered, then 1, then 0. It never
    // reaches 0 before finished is set.
    group.enter();
    first.async([&] {
        QThread::msleep(20);
        group.enter();  // the next hop is counted before this one leaves
        second.async([&] {
            QThread::msleep(20);
            finished = true;
            group.leave();
        });
        group.leave();
    });
    // Returns only when the count is back at 0, after the second queue's block.
    group.wait();
    EXPECT_TRUE(finished);
}

TEST(SystemClock, ScheduledCallsRunLaterUnlessCancelledOrDropped) {
    SystemClock clock;
    int ran = 0;
    // Only kept may run. cancelled is cancelled explicitly, and dropped's handle is destroyed at
    // the end of its scope, so any other total than 1 (11, 101, 111) shows one of them ran.
    ScheduledCall kept = clock.schedule(std::chrono::milliseconds(30), [&] { ran += 1; });
    ScheduledCall cancelled = clock.schedule(std::chrono::milliseconds(10), [&] { ran += 10; });
    {
        ScheduledCall dropped = clock.schedule(std::chrono::milliseconds(10), [&] { ran += 100; });
    }
    cancelled.cancel();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(kept.isPending());
    ASSERT_TRUE(test::waitUntil([&] { return ran != 0; }));
    // After the first call, waits a further 30 so that a wrongly surviving call would have had
    // time to add to ran.
    test::spinFor(30);
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(kept.isPending());
}

TEST(FakeClock, RunsDueCallsInTimeOrderAsTimeAdvances) {
    test::FakeClock clock;
    std::vector<int> order;
    ScheduledCall late =
        clock.schedule(std::chrono::milliseconds(300), [&] { order.push_back(3); });
    // Declared before early so it is still alive when early's block assigns to it.
    ScheduledCall next;
    ScheduledCall early = clock.schedule(std::chrono::milliseconds(100), [&] {
        order.push_back(1);
        // Scheduled from inside a call and due within the same advance.
        next = clock.schedule(std::chrono::milliseconds(50), [&] { order.push_back(2); });
    });
    ScheduledCall cancelled =
        clock.schedule(std::chrono::milliseconds(200), [&] { order.push_back(9); });
    cancelled.cancel();
    // early runs at 100 and schedules its follow-up for 100 + 50 = 150, which is inside this
    // advance. late at 300 is still one short, and the cancelled call at 200 never runs.
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clock.elapsed(), std::chrono::milliseconds(300));
    // Nothing is left pending after every call has run or been cancelled.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(AtomicFile, ReplacesTheFileAndCreatesPrivateFolders) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/a/b/file.json";
    // The second write replaces the first. The missing folders a and a/b are created along the
    // way.
    writeFileAtomically(path, "one");
    writeFileAtomically(path, "two");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "two");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/a").constData(), &info), 0);
    // Only the permission bits are compared: 0700 for the created folder and 0600 for the file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Hidden is included so that a leftover temporary dot-file would also be counted.
    EXPECT_EQ(QDir(dir.path() + "/a/b").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AtomicFile, FailureLeavesTheOldContentAndNoTemporaryFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/file";
    writeFileAtomically(path, "old");
    // A folder where the file should be: the rename fails after the temporary file was written.
    const QString blocked = dir.path() + "/folder";
    QDir().mkpath(blocked + "/inner");
    // The target is a non-empty folder, so the write throws Error. Afterwards the folder holds
    // only file, because the folder itself is not counted under QDir::Files.
    EXPECT_THROW(writeFileAtomically(blocked, "new"), Error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // A path whose parent is an ordinary file cannot be written and throws.
    EXPECT_THROW(writeFileAtomically(path + "/below-a-file", "x"), Error);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
}

TEST(PropertyList, ReadsTheValueTypesOfInfoPlist) {
    // Covers each value type the reader maps, including data whose base64 is split across lines.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.pilo.zovizadud</string>
  <key>PiloSingleInstanceVersion</key><integer>1</integer>
  <key>Ratio</key><real>1.5</real>
  <key>Flag</key><true/>
  <key>List</key><array><string>a</string><false/></array>
  <key>Blob</key><data>aGVs
  bG8=</data>
</dict></plist>)";
    const auto value = parsePropertyList(xml);
    ASSERT_TRUE(value);
    const QVariantMap map = value->toMap();
    EXPECT_EQ(map.value("CFBundleIdentifier").toString(), "com.pilo.zovizadud");
    // Integers arrive as LongLong, not int.
    EXPECT_EQ(map.value("PiloSingleInstanceVersion").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("PiloSingleInstanceVersion").toLongLong(), 1);
    EXPECT_EQ(map.value("Ratio").toDouble(), 1.5);
    EXPECT_EQ(map.value("Flag").toBool(), true);
    EXPECT_EQ(map.value("List").toList().size(), 2);
    EXPECT_EQ(map.value("Blob").toByteArray(), "hello");
}

TEST(PropertyList, RejectsMalformedDocuments) {
    // Rejected: empty input, an unclosed root, a value with no key, a key with no value, a
    // non-numeric integer, two top-level values, the wrong root element and an unknown element.
    for (const char* xml :
         {"", "<plist>", "<plist><dict><string>x</string></dict></plist>",
          "<plist><dict><key>a</key></dict></plist>", "<plist><integer>x</integer></plist>",
          "<plist><dict/><dict/></plist>", "<notplist/>", "<plist><unknown/></plist>"}) {
        EXPECT_FALSE(parsePropertyList(xml)) << xml;
    }
}

// An entity the document declares itself expands at every reference: a 1 MB Info.plist of
// references to one 4000-character entity read as gigabytes of text. No property list declares
// any; the standard declaration only names Apple's DTD.
TEST(PropertyList, RefusesADocumentThatDeclaresEntities) {
    // Sixty-four references to entity a.
    const QByteArray body = "<plist><dict><key>CFBundleIdentifier</key><string>" +
                            QByteArray("&a;").repeated(64) + "</string></dict></plist>";
    // The first declaration defines a 4000-character entity. The second defines a parameter entity
    // and a short one. Both must be refused.
    for (const QByteArray& declaration :
         {QByteArray("<!DOCTYPE plist [<!ENTITY a \"") + QByteArray(4000, 'A') + "\">]>",
          QByteArray("<!DOCTYPE plist [<!ENTITY % p \"x\"><!ENTITY a \"b\">]>")}) {
        EXPECT_FALSE(parsePropertyList("<?xml version=\"1.0\"?>\n" + declaration + body));
    }
    // A public doctype with no internal subset is accepted, along with the built-in &amp; and a
    // character reference.
    EXPECT_TRUE(parsePropertyList(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist><string>&amp;&#x41;</string>"
        "</plist>"));
}

TEST(Bundle, FindsResourcesAndTheBundleOfAnExecutable) {
    QTemporaryDir dir;
    // A non-ASCII bundle folder name checks that paths are built from the name unchanged.
    const QString root = dir.path() + "/墨舟.app";
    QDir().mkpath(root + "/Contents/MacOS");
    QDir().mkpath(root + "/Contents/Resources/ui");
    QFile plist(root + "/Contents/Info.plist");
    ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
    plist.write(
        "<plist><dict><key>CFBundleExecutable</key><string>zovizadud</string>"
        "<key>CFBundleShortVersionString</key><integer>3</integer></dict></plist>");
    plist.close();
    QFile icon(root + "/Contents/Resources/ui/copy.png");
    ASSERT_TRUE(icon.open(QIODevice::WriteOnly));
    icon.close();

    const Bundle bundle(root);
    EXPECT_EQ(bundle.executablePath(), root + "/Contents/MacOS/zovizadud");
    // The version is stored as an integer, and infoString returns only string values.
    EXPECT_EQ(bundle.infoString("CFBundleShortVersionString"), std::nullopt) << "not a string";
    EXPECT_EQ(bundle.resourcePath("copy", "png", "ui"), root + "/Contents/Resources/ui/copy.png");
    // Without a subdirectory the lookup searches only Resources itself, where the file is not
    // found.
    EXPECT_EQ(bundle.resourcePath("copy", "png"), std::nullopt);
    // A subdirectory containing .. is refused even though it leads back to the same file.
    EXPECT_EQ(bundle.resourcePath("copy", "png", "../Resources/ui"), std::nullopt);
    EXPECT_EQ(Bundle::bundlePathForExecutable(root + "/Contents/MacOS/zovizadud"), root);
    // An executable not inside Contents/MacOS of a bundle has no bundle path.
    EXPECT_EQ(Bundle::bundlePathForExecutable(dir.path() + "/zovizadud"), std::nullopt);
    // A bundle with no Info.plist has empty info rather than failing.
    EXPECT_TRUE(Bundle(dir.path() + "/missing.app").info().isEmpty());
}

}  // namespace
}  // namespace pilo
