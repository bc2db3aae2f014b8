// Feeds arbitrary bytes to the cache loader as its file, then uses and rewrites the cache.
#include "translation/translation_cache.h"

#include <QDir>
#include <QFile>

#include <unistd.h>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = [] {
        const QString path =
            QDir::tempPath() + QStringLiteral("/pilo-fuzz-cache-%1").arg(::getpid());
        QDir().mkpath(path);
        return path;
    }();
    const QString path = folder + QStringLiteral("/translation-cache.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    pilo::TranslationCache cache(path, QStringLiteral("https://127.0.0.1/"), 50, 64 * 1024);
    if (cache.bytes() < 0 || cache.count() > 50) __builtin_trap();
    cache.get({QStringLiteral("a")}, QStringLiteral("zh_to_en"), false);
    cache.put({QStringLiteral("a")}, QStringLiteral("zh_to_en"), false, {QStringLiteral("b")},
              cache.generation(), QStringLiteral("r"));
    // What was written must load back with the same entries.
    pilo::TranslationCache reloaded(path, QStringLiteral("https://127.0.0.1/"), 50, 64 * 1024);
    if (reloaded.count() != cache.count()) __builtin_trap();
    return 0;
}
