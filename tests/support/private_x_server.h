#pragma once

#include <QString>

#include <sys/types.h>

namespace pilo::test {

// An X server of the test's own (Xvfb, 1920 × 1080) with the openbox window manager on it, so
// that focus, stacking and frames behave as on a desktop and nothing the test does reaches
// another test's display. Start it before the application object exists.
class PrivateXServer {
  public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when Xvfb or openbox could not be started.
    const QString& display() const { return display_; }
    // Why not, when not.
    const QString& problem() const { return problem_; }

  private:
    void stop(pid_t& pid);

    QString display_;
    QString problem_;
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
};

}  // namespace pilo::test
