// Cache and gateway speed: a full cache (3000 entries near 4 MiB), lookups, stores with the
// whole-file write, a gateway cache hit from call to completion on the main thread, and a
// gateway's first and second translation over HTTPS from the development service.
#include "common/test_bundle.h"
#include "platform/bundle.h"
#include "support/dev_service.h"
#include "translation/gateway.h"
#include "translation/translation_cache.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

// Call to completion on the main thread, turning the event loop as the application does.
void translateAndWait(pilo::Gateway& gateway, const QString& text) {
    bool done = false;
    gateway.zovizadud(text, pilo::TranslationDirection::zhToEn, [&](pilo::Result<QString> result) {
        if (!result.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.error().localizedDescription()));
            std::abort();
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A new gateway per iteration, so that every iteration sees a first and a second translation
// of its own; texts differ so that neither the app's nor the server's cache answers.
void translationOverHttps(benchmark::State& state, bool second) {
    // Every iteration sends as the same anonymous client: no rate limit.
    pilo::test::DevService service({.environment = {QStringLiteral("PILO_RATE_PER_MINUTE=0")}});
    pilo::test::TestBundle bundle(service.baseUrl());
    int n = 0;
    for (auto _ : state) {
        QTemporaryDir support;
        pilo::Gateway gateway(pilo::Bundle(bundle.path()), support.path(), {}, {});
        if (second) translateAndWait(gateway, QStringLiteral("你好 %1").arg(n++));
        const auto start = std::chrono::steady_clock::now();
        translateAndWait(gateway, QStringLiteral("世界 %1").arg(n++));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_FirstTranslationOverHttps(benchmark::State& state) {
    translationOverHttps(state, false);
}
BENCHMARK(BM_FirstTranslationOverHttps)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SecondTranslationOverHttps(benchmark::State& state) {
    translationOverHttps(state, true);
}
BENCHMARK(BM_SecondTranslationOverHttps)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
