// pilo-suite-peer: a stand-in for a sibling application of the suite, so that the handle's life
// among siblings can be seen and tested without one. It publishes a handle in the dock directory
// as "notes" (or another id), shows it as a small strip, and can move it towards this
// application's handle, settle beside it, pulse and claim the front.
#include "platform/geometry.h"
#include "platform/linux/qt_screens.h"
#include "platform/termination_signals.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_magnet.h"
#include "suite/suite_file.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <optional>

namespace pilo {
namespace {

// kFrameMs paces the timer that drives step, about sixty calls a second; kRefreshMs is the longest
// gap between publishes when nothing is moving, so updatedAt in the file is rewritten at least
// that often while the timer runs.
constexpr int kFrameMs = 16;
constexpr int kRefreshMs = 400;

// Returns a fresh uppercase UUID without braces. It is used for the session id, for each pulse
// token and for the name of each temporary file, so no two of these share a value in practice.
QString token() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The sibling's handle on screen: a plain strip with its name.
class PeerStrip : public QWidget {
  public:
    // A tool window that is frameless, stays on top and never takes focus;
    // WA_ShowWithoutActivating also keeps showing it from pulling activation away from other
    // windows.
    explicit PeerStrip(QString label)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus),
          label_(std::move(label)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowTitle(QStringLiteral("套件示例 · ") + label_);
    }

    // Only changes how the label is drawn; the strip's size and position always come from
    // Peer::place.
    void setVertical(bool vertical) {
        vertical_ = vertical;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(62, 118, 92));
        QFont font;
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        QString text = label_;
        // In vertical mode the label is split into single characters, one per line, so it reads
        // top to bottom in a narrow strip. Splitting on an empty string gives empty pieces at both
        // ends, which SkipEmptyParts drops, so "ab" becomes "a\nb".
        if (vertical_) text = QStringList(label_.split(QString(), Qt::SkipEmptyParts)).join('\n');
        painter.drawText(rect(), Qt::AlignCenter, text);
    }

  private:
    QString label_;
    bool vertical_ = true;
};

// Settings gathered by main. An empty edge means a free icon, and an empty at means the handle
// starts centred on its edge.
struct Options {
    QString directory;
    QString id;
    std::optional<DockEdge> edge;
    std::optional<Point> at;
    bool atOurs = false;
    bool approach = false;
    bool pulse = false;
    bool front = false;
    int restMs = 600;
    // approachMs has no command-line option and stays at 1200. A quitAfterMs of zero or less means
    // the peer runs until the event loop is ended another way.
    int approachMs = 1200;
    int quitAfterMs = 0;
    bool show = true;
};

class Peer {
  public:
    // Order matters here. area_ and edge_ must be set before the size and origin are worked out,
    // and --at-ours then overrides them. The frame timer starts and the first file is written
    // before the strip is shown and placed, and the first RESTING line reports the starting
    // bounds.
    Peer(Options options, QtScreens& screens)
        : options_(std::move(options)), screens_(screens), strip_(QStringLiteral("笔记")) {
        session_ = token();
        area_ = suiteArea();
        edge_ = options_.edge;
        const Size size = suiteHandleSize(edge_);
        Point origin = options_.at.value_or(Point{});
        // Without --at the handle is centred in the suite area and then pushed flush to its edge
        // on one axis. For example, with an area from 0,0 to 1920,1080 and a handle 40 wide on the
        // right edge, x becomes 1880 while y stays centred.
        if (!options_.at) {
            // The middle of its edge, or of the screen for a free icon.
            origin = {area_.midX() - size.width / 2, area_.midY() - size.height / 2};
            if (edge_ == DockEdge::left) origin.x = area_.minX();
            if (edge_ == DockEdge::right) origin.x = area_.maxX() - size.width;
            if (edge_ == DockEdge::top) origin.y = area_.minY();
            if (edge_ == DockEdge::bottom) origin.y = area_.maxY() - size.height;
        }
        bounds_ = Rect(origin, size);
        // Copies bounds and edge from our handle's file when it can be read and parsed; otherwise
        // the computed origin is kept without any message.
        if (options_.atOurs) {
            if (const auto ours = ourHandle()) {
                bounds_ = ours->snapshot.bounds;
                edge_ = ours->snapshot.edge;
            }
        }
        clock_.start();
        QObject::connect(&frame_, &QTimer::timeout, [this] { step(); });
        frame_.start(kFrameMs);
        publish();
        if (options_.show) strip_.show();
        place();
        say("RESTING");
    }

    // Reads the file back and deletes it only if it still contains this session's token, so a
    // newer process that has since published under the same id keeps its file. Files that cannot
    // be opened or exceed kSuiteFileSizeLimit are left in place.
    ~Peer() {
        // Only our own session's file goes.
        QFile file(path());
        if (file.open(QIODevice::ReadOnly) && file.size() <= kSuiteFileSizeLimit) {
            const QByteArray data = file.readAll();
            file.close();
            if (data.contains(session_.toUtf8())) QFile::remove(path());
        }
    }

  private:
    enum class Phase { resting, approaching, settled };

    // The id has already been checked in main, so this always names a sibling's file and never our
    // own.
    QString path() const { return options_.directory + QLatin1Char('/') + options_.id + ".json"; }

    double wallNow() const { return SuiteMagnet::systemWallClock()(); }

    // Only the first screen's visible frame is used. With no screens at all, a fixed 1920 by 1080
    // rectangle at the origin takes its place.
    Rect suiteArea() const {
        const std::vector<ScreenDescription> all = screens_.screens();
        if (all.empty()) return Rect(0, 0, 1920, 1080);
        return suiteRect(all.front().visibleFrame, primaryTop(all));
    }

    // Opens the dock directory as a descriptor and reads our handle's file relative to it. A
    // missing directory, an unreadable file or a failed parse all return nullopt. The descriptor
    // is closed before parsing, so nothing leaks on any path.
    std::optional<SuitePeerFile> ourHandle() const {
        const QByteArray folder = QFile::encodeName(options_.directory);
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        const std::optional<QByteArray> data =
            readSuiteFile(fd, (kSuiteOwnId + QStringLiteral(".json")).toLatin1());
        ::close(fd);
        if (!data) return std::nullopt;
        return parseSuitePeerFile(*data, kSuiteOwnId, wallNow());
    }

    // The slot beside our handle on the side this one comes from.
    std::optional<SuiteTarget> slotBeside(const SuitePeerFile& ours) const {
        const Rect& o = ours.snapshot.bounds;
        // A free icon, with no edge, counts as vertical just like left and right, so its slot is
        // sought above or below it.
        const bool vertical = !ours.snapshot.edge || ours.snapshot.edge == DockEdge::left ||
                              ours.snapshot.edge == DockEdge::right;
        // A probe just off the handle's centre, towards this one: the nearest slot is then on
        // this side.
        const double dx = vertical ? 0 : (bounds_.midX() < o.midX() ? -20 : 20);
        const double dy = vertical ? (bounds_.midY() < o.midY() ? -20 : 20) : 0;
        const Rect probe(o.minX() + dx, o.minY() + dy, o.width(), o.height());
        const SuitePeer peer{kSuiteOwnId, ours.snapshot};
        // The arrangement is given our handle as the only neighbour, and its answer, if any,
        // becomes the approach target.
        return suiteArrangement(probe, area_, std::span(&peer, 1), false, false);
    }

    // Runs once per frame. The quit check comes first, so it applies even in the middle of an
    // approach.
    void step() {
        const qint64 elapsed = clock_.elapsed();
        if (options_.quitAfterMs > 0 && elapsed >= options_.quitAfterMs) {
            QApplication::quit();
            return;
        }
        switch (phase_) {
            case Phase::resting:
                // While resting, each frame after restMs tries again until our handle is visible
                // and a slot is found, so the approach can start late if our handle appears late.
                if (options_.approach && elapsed >= options_.restMs) {
                    if (const auto ours = ourHandle(); ours && ours->snapshot.visible) {
                        if (const auto slot = slotBeside(*ours)) {
                            from_ = bounds_;
                            target_ = *slot;
                            phaseStart_ = elapsed;
                            phase_ = Phase::approaching;
                            // dragging_ goes out in the published snapshot and forces a publish
                            // every frame while the approach lasts.
                            dragging_ = true;
                            say("APPROACHING");
                        }
                    }
                }
                break;
            case Phase::approaching: {
                // Progress t grows linearly from 0 to 1 over approachMs, so 600 ms into a 1200 ms
                // approach the handle is halfway. Only the position is interpolated; the size
                // jumps to the target's size on the first frame.
                const double t =
                    std::min(1.0, double(elapsed - phaseStart_) / double(options_.approachMs));
                const Rect& to = target_.bounds;
                bounds_ =
                    Rect(from_.minX() + t * (to.minX() - from_.minX()),
                         from_.minY() + t * (to.minY() - from_.minY()), to.width(), to.height());
                place();
                if (t >= 1) settle();
                break;
            }
            case Phase::settled:
                break;
        }
        if (dragging_ || elapsed - lastPublish_ >= kRefreshMs) publish();
    }

    // Snaps exactly to the target so rounding from the interpolation leaves no residue, then
    // publishes once with dragging cleared.
    void settle() {
        bounds_ = target_.bounds;
        edge_ = target_.edge;
        dragging_ = false;
        phase_ = Phase::settled;
        // A new pulse token and time are set only here, so each run pulses at most once.
        if (options_.pulse) {
            pulse_ = token();
            pulseAt_ = wallNow();
        }
        if (options_.front) {
            const auto ours = ourHandle();
            // activeAt is kept at least one above our handle's activeAt even if the wall clock
            // reads earlier: with ours at 1000.0 and now at 999.5, it becomes 1001.
            activeAt_ = std::max(wallNow(), (ours && ours->activeAt ? *ours->activeAt : 0) + 1);
        }
        place();
        publish();
        say("SETTLED");
    }

    // Left and right edges draw the label vertically, while top, bottom and a free icon draw it
    // across. bounds_ is in suite coordinates; it goes through suiteRect with the primary screen's
    // top and then toNative before becoming the widget's geometry.
    void place() {
        const double top = primaryTop(screens_.screens());
        strip_.setVertical(edge_ == DockEdge::left || edge_ == DockEdge::right);
        strip_.setGeometry(screens_.toNative(suiteRect(bounds_, top)));
    }

    // lastPublish_ is updated before any write, so a failed write is retried only after kRefreshMs
    // unless the handle is moving. The snapshot always marks the handle visible.
    void publish() {
        lastPublish_ = clock_.elapsed();
        const SuiteOwnFile file{
            .id = options_.id,
            .snapshot = SuiteSnapshot{bounds_, area_, edge_, true, dragging_},
            .session = session_,
            .pid = static_cast<qint64>(::getpid()),
            .updatedAt = wallNow(),
            .pulse = pulse_,
            .pulseAt = pulseAt_,
            .activeAt = activeAt_,
        };
        QDir().mkpath(options_.directory);
        // The contents go to a hidden file with a unique name in the same directory and are then
        // renamed over the real path, so readers see either the old file or the whole new one. If
        // the rename fails, the temporary file is removed.
        const QString temporary = options_.directory + "/." + options_.id + "-" + token();
        QFile out(temporary);
        if (!out.open(QIODevice::WriteOnly)) return;
        out.write(suiteFileContents(file));
        out.close();
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
        if (::rename(QFile::encodeName(temporary).constData(),
                     QFile::encodeName(path()).constData()) != 0) {
            QFile::remove(temporary);
        }
    }

    // Writes lines such as "SETTLED x y w h" and flushes them at once, so a process reading the
    // pipe sees each phase change as it happens.
    void say(const char* what) const {
        std::printf("%s %g %g %g %g\n", what, bounds_.minX(), bounds_.minY(), bounds_.width(),
                    bounds_.height());
        std::fflush(stdout);
    }

    Options options_;
    QtScreens& screens_;
    PeerStrip strip_;
    QString session_;
    Rect area_;
    Rect bounds_;
    std::optional<DockEdge> edge_;
    bool dragging_ = false;
    QString pulse_;
    double pulseAt_ = 0;
    double activeAt_ = 0;
    Phase phase_ = Phase::resting;
    Rect from_;
    SuiteTarget target_;
    qint64 phaseStart_ = 0;
    qint64 lastPublish_ = 0;
    QElapsedTimer clock_;
    QTimer frame_;
};

// Accepts exactly two comma-separated finite numbers: "10,20" gives 10,20, while "10", "a,5" and
// "inf,0" all give nullopt.
std::optional<Point> parsePoint(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) return std::nullopt;
    bool okX = false;
    bool okY = false;
    const double x = parts[0].toDouble(&okX);
    const double y = parts[1].toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Point{x, y};
}

}  // namespace
}  // namespace pilo

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in sibling of the suite: publishes a handle in the dock directory."));
    parser.addHelpOption();
    const QCommandLineOption directory(QStringLiteral("dir"), QStringLiteral("dock directory"),
                                       QStringLiteral("path"));
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("suite id (notes)"),
                                QStringLiteral("id"), QStringLiteral("notes"));
    const QCommandLineOption edge(QStringLiteral("edge"),
                                  QStringLiteral("left, right, top, bottom or none (right)"),
                                  QStringLiteral("edge"), QStringLiteral("right"));
    const QCommandLineOption at(QStringLiteral("at"),
                                QStringLiteral("top-left corner in suite coordinates"),
                                QStringLiteral("x,y"));
    const QCommandLineOption atOurs(
        QStringLiteral("at-ours"), QStringLiteral("start right on top of the translator's handle"));
    const QCommandLineOption approach(QStringLiteral("approach"),
                                      QStringLiteral("move beside the translator's handle"));
    const QCommandLineOption pulse(QStringLiteral("pulse"), QStringLiteral("pulse once settled"));
    const QCommandLineOption front(QStringLiteral("front"),
                                   QStringLiteral("claim the front once settled"));
    const QCommandLineOption rest(QStringLiteral("rest-ms"),
                                  QStringLiteral("time at rest before moving"),
                                  QStringLiteral("ms"), QStringLiteral("600"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after-ms"),
                                       QStringLiteral("quit after this long (0: never)"),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption hidden(QStringLiteral("hidden"),
                                    QStringLiteral("publish only, show no strip"));
    parser.addOptions(
        {directory, id, edge, at, atOurs, approach, pulse, front, rest, quitAfter, hidden});
    parser.process(application);

    pilo::Options options;
    options.directory =
        parser.isSet(directory) ? parser.value(directory) : pilo::SuiteMagnet::defaultDirectory();
    options.id = parser.value(id);
    // Rejects any id that does not make a valid sibling file name, and also our own id, since
    // publishing under it would overwrite our handle's file.
    if (!pilo::isSuitePeerFileName(QString(options.id + ".json")) ||
        options.id == pilo::kSuiteOwnId) {
        std::fprintf(stderr, "pilo-suite-peer: not a sibling's id: %s\n", qPrintable(options.id));
        return 2;
    }
    const QString edgeName = parser.value(edge);
    // Any name dockEdgeFromRaw rejects is an error, except the literal none, which leaves the edge
    // empty for a free icon.
    options.edge = pilo::dockEdgeFromRaw(edgeName);
    if (!options.edge && edgeName != QLatin1String("none")) {
        std::fprintf(stderr, "pilo-suite-peer: unknown edge: %s\n", qPrintable(edgeName));
        return 2;
    }
    if (parser.isSet(at)) {
        options.at = pilo::parsePoint(parser.value(at));
        if (!options.at) {
            std::fprintf(stderr, "pilo-suite-peer: --at wants x,y\n");
            return 2;
        }
    }
    options.atOurs = parser.isSet(atOurs);
    options.approach = parser.isSet(approach);
    options.pulse = parser.isSet(pulse);
    options.front = parser.isSet(front);
    // toInt gives 0 for text that is not a number, so a bad --rest-ms means no rest and a bad
    // --quit-after-ms means never quitting.
    options.restMs = parser.value(rest).toInt();
    options.quitAfterMs = parser.value(quitAfter).toInt();
    options.show = !parser.isSet(hidden);

    // The peer is declared after the application, so when exec returns it is destroyed first and
    // removes its file while Qt is still alive.
    pilo::quitEventLoopOnTerminationSignals();
    pilo::QtScreens screens;
    pilo::Peer peer(options, screens);
    return application.exec();
}
