// Reading a bundle that may come from anywhere: what is not a plain file inside it reads as
// absent, and reading never waits on it.
#include "bundle_maker.h"
#include "platform/bundle.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace pilo {
namespace {

// Holds the identifier that the readable cases expect back. Every other case expects an empty
// identifier.
const QByteArray kPlist =
    "<plist><dict><key>CFBundleIdentifier</key><string>com.pilo.zovizadud</string></dict>"
    "</plist>";

// Offers the plist to whoever opens the FIFO for reading; a blocking reader gets it.
class FifoWriter {
  public:
    explicit FifoWriter(QByteArray path) : path_(std::move(path)) {
        // The writer runs on its own thread because opening a FIFO for writing blocks until some
        // reader opens it.
        thread_ = std::thread([this] {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);  // a reader that left is no failure
            // This either waits for the Bundle under test or for the destructor's reader. If it
            // fails, the thread simply ends.
            const int fd = ::open(path_.constData(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            [[maybe_unused]] const ssize_t written =
                ::write(fd, kPlist.constData(), static_cast<size_t>(kPlist.size()));
            ::close(fd);
        });
    }
    // Opening a non-blocking reader releases the writer's blocking open, so join cannot hang even
    // when Bundle never touched the FIFO. The reader is closed only after join, so the writer
    // never waits on a FIFO with no reader.
    ~FifoWriter() {
        // Lets the writer go whether or not the reader under test opened the FIFO.
        const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_.join();
        if (reader >= 0) ::close(reader);
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

  private:
    QByteArray path_;
    std::thread thread_;
};

TEST(BundleReading, OnlyARegularInfoPlistInsideTheBundleIsRead) {
    struct Case {
        const char* name;
        std::function<void(const QString& bundle, const QString& elsewhere)> prepare;
        bool readsIdentifier;
        bool fifo = false;
    };
    // Only a plain file reads the identifier, even when the bundle folder itself is reached
    // through a link. A link at Contents or at Info.plist, a FIFO, or a folder named Info.plist
    // all read as absent.
    const Case cases[] = {
        {"plain file",
         [](const QString& b, const QString&) {
             test::writeTestFile(b + QStringLiteral("/Contents/Info.plist"), kPlist);
         },
         true},
        {"the bundle reached through a link",
         [](const QString& b, const QString& elsewhere) {
             test::writeTestFile(elsewhere + QStringLiteral("/Contents/Info.plist"), kPlist);
             QFile::link(elsewhere, b);
         },
         true},
        {"Info.plist a link to a plist",
         [](const QString& b, const QString& elsewhere) {
             test::writeTestFile(elsewhere + QStringLiteral("/Info.plist"), kPlist);
             QDir().mkpath(b + QStringLiteral("/Contents"));
             QFile::link(elsewhere + QStringLiteral("/Info.plist"),
                         b + QStringLiteral("/Contents/Info.plist"));
         },
         false},
        {"Contents a link to a folder with a plist",
         [](const QString& b, const QString& elsewhere) {
             test::writeTestFile(elsewhere + QStringLiteral("/Info.plist"), kPlist);
             QDir().mkpath(b);
             QFile::link(elsewhere, b + QStringLiteral("/Contents"));
         },
         false},
        {"Info.plist a FIFO",
         [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/Contents"));
             // A failing ASSERT here leaves only the lambda. The loop still goes on to read the
             // bundle.
             ASSERT_EQ(
                 ::mkfifo(QFile::encodeName(b + QStringLiteral("/Contents/Info.plist")), 0600), 0);
         },
         false, true},
        {"Info.plist a folder",
         [](const QString& b, const QString&) {
             QDir().mkpath(b + QStringLiteral("/Contents/Info.plist"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/墨舟.app");
        // elsewhere lies beside the bundle in the same temporary folder and holds the link
        // targets.
        c.prepare(bundle, dir.path() + QStringLiteral("/elsewhere"));
        // The writer is made after prepare has created the FIFO and before Bundle reads it. A
        // reader that blocked on the FIFO would receive the plist and wrongly read the identifier.
        // A reader that refuses it sees nothing.
        std::optional<FifoWriter> writer;
        if (c.fifo)
            writer.emplace(QFile::encodeName(bundle + QStringLiteral("/Contents/Info.plist")));
        // Constructing the Bundle is the read under test. Destruction order then tears down the
        // writer before dir removes the files.
        const Bundle read(bundle);
        EXPECT_EQ(read.bundleIdentifier().toStdString(),
                  c.readsIdentifier ? "com.pilo.zovizadud" : "");
    }
}

}  // namespace
}  // namespace pilo
