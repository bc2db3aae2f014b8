#pragma once

#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace pilo::test {

// A child process that is ended (SIGTERM, then waited for) when the owner goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts the program found on PATH; keeps `inheritFd` open in the child (-1: none).
    explicit ChildProcess(const std::vector<std::string>& arguments, int inheritFd = -1);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const;

  private:
    void end();
    pid_t pid_ = -1;
};

// An X server of the test's own, so that a window manager and test windows disturb nobody.
class PrivateXServer {
  public:
    // Starts Xvfb with one screen of the given size and a black root; an empty display name
    // when it did not come up.
    explicit PrivateXServer(const QString& screen = QStringLiteral("1024x768x24"));
    const QString& display() const { return display_; }

  private:
    ChildProcess server_;
    QString display_;
};

// Starts openbox on $DISPLAY and waits until it manages new windows; not running when it did not.
ChildProcess startWindowManager();

// The helper program of these tests (capture_test_windows) showing windows, one per
// description (see the program for the form); waits until they are on screen.
class TestWindows {
  public:
    explicit TestWindows(const QStringList& descriptions);
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    bool isReady() const { return ready_; }
    qint64 processId() const { return process_.processId(); }
    // The client windows' ids, in argument order.
    const std::vector<quint32>& windows() const { return windows_; }
    bool raise(int index);

  private:
    QProcess process_;
    std::vector<quint32> windows_;
    bool ready_ = false;
};

// Where a window's own area (without decorations) lies on the root, in device pixels.
QRect rootGeometry(quint32 window);
// The decorations the window manager announced around a window (_NET_FRAME_EXTENTS); nothing
// before it took the window in, or without a window manager.
std::optional<QMargins> frameExtents(quint32 window);

}  // namespace pilo::test
