// Update file work: the package check of a 100 MB package (size, SHA-256) and staging of a
// 60 MB bundle (package check, extraction, copy, two verifications, the helper copy).
//   cmake -S . -B build -DPILO_BENCH=ON && cmake --build build --target update_bench
//   build/bench/update_bench
#include "update/update_test_support.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using namespace pilo;

constexpr qint64 kMiB = 1 << 20;

// Incompressible content, so the image is as large as the bundle.
void addPayload(const QString& bundle, qint64 bytes) {
    QByteArray chunk(8 * kMiB, Qt::Uninitialized);
    for (int i = 0; bytes > 0; ++i) {
        const qint64 size = std::min<qint64>(bytes, chunk.size());
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()),
                                              chunk.size() / 4);
        test::writeTestFile(bundle + QStringLiteral("/Contents/Resources/data-%1.bin").arg(i),
                            chunk.left(size));
        bytes -= size;
    }
}

void BM_ValidFile100MB(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("package.squashfs");
    const qint64 size = 100 * kMiB;
    addPayload(dir.path(), size);
    QFile::rename(dir.filePath("Contents/Resources/data-0.bin"), path);
    QFile all(path);
    all.open(QIODevice::Append);
    for (int i = 1; i * 8 * kMiB < size; ++i) {
        all.write(test::readTestFile(
            dir.filePath(QStringLiteral("Contents/Resources/data-%1.bin").arg(i))));
    }
    all.close();
    crypto::Sha256 digest;
    digest.update(test::readTestFile(path));
    const NativeRelease::File file{"package.squashfs", size,
                                   QString::fromLatin1(digest.finish().toHex())};
    for (auto _ : state) {
        if (!validFile(path, file)) state.SkipWithError("digest mismatch");
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_ValidFile100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Stage60MBBundle(benchmark::State& state) {
    test::UpdateWorld world;
    addPayload(world.installed, 60 * kMiB);
    test::signBundle(world.installed);
    const test::Package package =
        world.package(QStringLiteral("2.0.0"), {}, [](const QString& bundle) {
            addPayload(bundle, 60 * kMiB);
            test::signBundle(bundle);
        });
    for (auto _ : state) {
        const QString plan = world.stage(package);
        state.PauseTiming();
        NativeAutoUpdate::discard(plan, world.files);
        state.ResumeTiming();
    }
    state.counters["package_MB"] = static_cast<double>(package.file.size) / kMiB;
}
BENCHMARK(BM_Stage60MBBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
