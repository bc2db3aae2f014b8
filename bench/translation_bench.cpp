// Cache and gateway speed: a full cache (3000 entries near 4 MiB), lookups, stores with the
// whole-file write, and a gateway cache hit from call to completion on the main thread.
#include "common/test_bundle.h"
#include "platform/bundle.h"
#include "translation/gateway.h"
#include "translation/translation_cache.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using pilo::TranslationCache;

const QString kScope = QStringLiteral("https://127.0.0.1:47110/");
const QString kDirection = QStringLiteral("zh_to_en");

// About 1,300 bytes per entry: 3000 of them land just under the 4 MiB trim target.
QString valueFor(int i) {
    return QStringLiteral("translation %1 ").arg(i).repeated(80).left(1300);
}

void fill(TranslationCache& cache) {
    for (int i = 0; i < 3000; ++i) {
        cache.put({QString::number(i)}, kDirection, false, {valueFor(i)}, cache.generation(),
                  std::nullopt);
    }
}

void BM_CacheGetHit(benchmark::State& state) {
    QTemporaryDir dir;
    TranslationCache cache(dir.path() + "/translation-cache.json", kScope, 3000, 4194304);
    fill(cache);
    state.counters["entries"] = static_cast<double>(cache.count());
    state.counters["bytes"] = static_cast<double>(cache.bytes());
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cache.get({QString::number(i++ % static_cast<int>(cache.count()))}, kDirection, false));
    }
}
BENCHMARK(BM_CacheGetHit)->Unit(benchmark::kMicrosecond);

void BM_CachePutWithWrite(benchmark::State& state) {
    QTemporaryDir dir;
    TranslationCache cache(dir.path() + "/translation-cache.json", kScope, 3000, 4194304);
    fill(cache);
    int i = 100000;
    for (auto _ : state) {
        cache.put({QString::number(i)}, kDirection, false, {valueFor(i)}, cache.generation(),
                  std::nullopt);
        ++i;
    }
    state.counters["entries"] = static_cast<double>(cache.count());
    state.counters["fileBytes"] =
        static_cast<double>(QFileInfo(dir.path() + "/translation-cache.json").size());
}
BENCHMARK(BM_CachePutWithWrite)->Unit(benchmark::kMillisecond);

void BM_CacheLoad(benchmark::State& state) {
    QTemporaryDir dir;
    {
        TranslationCache cache(dir.path() + "/translation-cache.json", kScope, 3000, 4194304);
        fill(cache);
    }
    for (auto _ : state) {
        TranslationCache cache(dir.path() + "/translation-cache.json", kScope, 3000, 4194304);
        benchmark::DoNotOptimize(cache.count());
    }
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

void BM_GatewayCacheHitRoundTrip(benchmark::State& state) {
    pilo::test::TestBundle bundle(kScope);
    QTemporaryDir support;
    pilo::Gateway gateway(pilo::Bundle(bundle.path()), support.path(),
                          [](const QString&, const QJsonObject&) {
                              return QJsonObject{{"translation", "hello"}};
                          },
                          {});
    auto translateOnce = [&] {
        bool done = false;
        gateway.zovizadud(QStringLiteral("你好"), pilo::TranslationDirection::zhToEn,
                          [&](pilo::Result<QString>) { done = true; });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    translateOnce();  // the miss that fills the cache
    for (auto _ : state) translateOnce();
}
BENCHMARK(BM_GatewayCacheHitRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
