// The suite's costs on the 0.1 s poll while folded: listing the dock directory and reading eight
// sibling files, and the placement search among eight siblings.
#include "fakes/fake_clock.h"
#include "fakes/fake_screens.h"
#include "suite/suite_arrangement.h"
#include "suite/suite_magnet.h"
#include "suite/suite_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <vector>

namespace {

using namespace pilo;

// Written as every sibling file's updatedAt and also handed to the magnet and the parser as the
// current time, so writer and reader agree and no benchmark depends on the wall clock.
constexpr double kNow = 1.7868e12;
// The work area each sibling snapshot carries, and the area given to the placement search.
const Rect kArea(0, 25, 1920, 1055);

// Eight siblings along the right edge, 80 points apart.
std::vector<SuitePeer> eightPeers() {
    std::vector<SuitePeer> peers;
    // Tops at 100, 180, …, 660 with height 64 leave 16-point gaps; x 1894 plus width 26 ends at
    // 1920, flush with the area's right edge.
    for (int i = 0; i < 8; ++i) {
        peers.push_back(
            {QStringLiteral("app-%1").arg(i),
             SuiteSnapshot{Rect(1894, 100 + 80 * i, 26, 64), kArea, DockEdge::right, true, false}});
    }
    return peers;
}

// The file is named after the peer id plus ".json"; a failed open writes nothing and is not
// reported here, so the benchmarks' count checks are where a missing file shows.
void writePeerFile(const QString& folder, const SuitePeer& peer) {
    SuiteOwnFile file;
    file.id = peer.id;
    file.snapshot = peer.snapshot;
    file.session = QStringLiteral("bench");
    file.pid = 1;
    file.updatedAt = kNow;
    QFile out(folder + "/" + peer.id + ".json");
    if (out.open(QIODevice::WriteOnly)) out.write(suiteFileContents(file));
}

// The check before the loop makes the first peers() call, so every timed call sees a directory
// unchanged since that read; the next benchmark covers the read of new or rewritten files.
void BM_ReadEightPeerFiles(benchmark::State& state) {
    QTemporaryDir dir;
    test::FakeClock clock;
    test::FakeScreens screens{
        {{Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1055), 1, QStringLiteral("primary")}}};
    // The own snapshot sits on the right edge at y 500, among the siblings; the change callback
    // does nothing, and the fake clock and screens keep the magnet off real timers and displays.
    SuiteMagnet magnet(
        dir.path(),
        [] {
            return SuiteSnapshot{Rect(1894, 500, 26, 64), Rect(0, 0, 1920, 1055), DockEdge::right,
                                 true, false};
        },
        [] {}, clock, screens, [] { return kNow; });
    for (const SuitePeer& peer : eightPeers()) {
        writePeerFile(dir.path(), peer);
    }
    // Reports a failed write or parse instead of timing a read that returns fewer than eight
    // peers.
    if (magnet.peers().size() != 8) state.SkipWithError("the eight files were not read");
    for (auto _ : state) {
        benchmark::DoNotOptimize(magnet.peers());
    }
}
BENCHMARK(BM_ReadEightPeerFiles)->Unit(benchmark::kMicrosecond);

// The same directory read the first time, or with every file rewritten since: list, open, read
// and parse each.
void BM_ReadEightChangedPeerFiles(benchmark::State& state) {
    QTemporaryDir dir;
    for (const SuitePeer& peer : eightPeers()) writePeerFile(dir.path(), peer);
    // opendir takes the path in the local 8-bit encoding, not as a QString.
    const QByteArray path = QFile::encodeName(dir.path());
    for (auto _ : state) {
        DIR* directory = ::opendir(path.constData());
        std::vector<SuitePeerFile> files;
        // readdir also yields "." and "..", which the file-name check drops along with anything
        // that is not a peer file.
        while (const dirent* entry = ::readdir(directory)) {
            const QString name = QString::fromLatin1(entry->d_name);
            if (!isSuitePeerFileName(name)) continue;
            // Reads relative to the open directory's descriptor, so the name is not joined onto
            // the path again.
            if (const auto data = readSuiteFile(::dirfd(directory), QByteArray(entry->d_name))) {
                // chopped(5) removes ".json", leaving the id: "app-3.json" becomes "app-3".
                if (auto file = parseSuitePeerFile(*data, QStringView(name).chopped(5), kNow)) {
                    files.push_back(std::move(*file));
                }
            }
        }
        ::closedir(directory);
        // Checked on every iteration, so each one must have listed, read and parsed all eight
        // files.
        if (files.size() != 8) state.SkipWithError("the eight files were not read");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_ReadEightChangedPeerFiles)->Unit(benchmark::kMicrosecond);

// One sibling's file, already in memory: the JSON part of a read.
void BM_ParseOnePeerFile(benchmark::State& state) {
    SuiteOwnFile file;
    file.id = QStringLiteral("notes");
    file.snapshot = eightPeers().front().snapshot;
    file.session = QStringLiteral("bench");
    file.updatedAt = kNow;
    const QByteArray data = suiteFileContents(file);
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseSuitePeerFile(data, u"notes", kNow));
    }
}
BENCHMARK(BM_ParseOnePeerFile)->Unit(benchmark::kMicrosecond);

void BM_ArrangeAmongEightPeers(benchmark::State& state) {
    const std::vector<SuitePeer> peers = eightPeers();
    // Overlapping the fourth sibling: every slot of every sibling is weighed.
    const Rect rect(1894, 350, 26, 64);
    // Without a target the loop would time a search that finds nothing, so the benchmark is
    // skipped instead.
    if (!suiteArrangement(rect, kArea, peers, false, false)) state.SkipWithError("no target");
    for (auto _ : state) {
        benchmark::DoNotOptimize(suiteArrangement(rect, kArea, peers, false, false));
    }
}
BENCHMARK(BM_ArrangeAmongEightPeers)->Unit(benchmark::kMicrosecond);

}  // namespace

// The application object is built from argc/argv first; benchmark::Initialize then takes its own
// flags from the same arguments.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
