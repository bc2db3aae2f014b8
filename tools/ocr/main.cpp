// pilo-ocr: the app's screenshot recognition and colour sampling, run on image files.
//
//   pilo-ocr [--bundle PATH] IMAGE...
//
// One engine serves the whole run, found as the app finds it: in the bundle given with
// --bundle, else the bundle around this executable, else the build's development bundle.
// PILO_OCR_ENGINE=tesseract|ppocr picks the engine as it does for the app. For each image:
//   # PATH MILLISECONDS      (wall time for the image; the first one includes engine start-up)
//   {"text": "…", "bounds": [x, y, w, h], "background": "#rrggbb", "foreground": "#rrggbb"}
// one line per recognised line, bounds normalised with the origin at the bottom-left. An image
// that cannot be read or recognised is reported on standard error, the others still run, and
// the exit status is 1.
#include "platform/bundle.h"
#include "platform/error.h"
#include "platform/linux/ocr_module_loader.h"
#include "screenshot/screenshot_recognition.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace {

QByteArray jsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray number(double value) {
    return QByteArray::number(value, 'f', 4);
}

QByteArray lineJson(const pilo::ScreenshotLine& line) {
    const pilo::Rect& b = line.bounds;
    return "{\"text\": " + jsonString(line.text) + ", \"bounds\": [" + number(b.minX()) + ", " +
           number(b.minY()) + ", " + number(b.width()) + ", " + number(b.height()) +
           "], \"background\": \"" + line.background.name(QColor::HexRgb).toLatin1() +
           "\", \"foreground\": \"" + line.foreground.name(QColor::HexRgb).toLatin1() + "\"}\n";
}

void printError(const QString& text) {
    std::fputs(("pilo-ocr: " + text + '\n').toLocal8Bit().constData(), stderr);
}

QString bundlePath(const QStringList& arguments, QStringList& images) {
    QString bundle;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--bundle") && i + 1 < arguments.size()) {
            bundle = arguments[++i];
        } else {
            images.append(arguments[i]);
        }
    }
    if (!bundle.isEmpty()) return bundle;
    if (auto own = pilo::Bundle::bundlePathForExecutable(QCoreApplication::applicationFilePath())) {
        return *own;
    }
    return QStringLiteral(PILO_BUNDLE_DIR);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList images;
    const QString bundle = bundlePath(application.arguments().mid(1), images);
    if (images.isEmpty()) {
        std::fputs("usage: pilo-ocr [--bundle PATH] IMAGE...\n", stderr);
        return 2;
    }

    pilo::OcrModuleRecognizer recognizer([bundle] { return pilo::ocrModuleInBundle(bundle); });
    int status = 0;
    for (const QString& path : images) {
        QElapsedTimer timer;
        timer.start();
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull()) {
            printError(QStringLiteral("cannot read %1: %2").arg(path, reader.errorString()));
            status = 1;
            continue;
        }
        try {
            const auto lines = pilo::recognizeScreenshotLines(image, recognizer);
            const qint64 elapsed = timer.elapsed();
            QByteArray out = "# " + path.toUtf8() + ' ' + QByteArray::number(elapsed) + '\n';
            for (const auto& line : lines) out += lineJson(line);
            std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
            std::fflush(stdout);
        } catch (const pilo::Error& error) {
            printError(path + QStringLiteral(": ") + error.localizedDescription());
            status = 1;
        }
    }
    return status;
}
