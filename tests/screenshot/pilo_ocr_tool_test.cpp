// pilo-ocr as a developer runs it: a real process on real files.
#include "screenshot/rendered_lines.h"
#include "common/test_paths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>
#include <vector>

namespace pilo {
namespace {

// Outcome of one tool run: status stays -1 when the process timed out or did not exit normally,
// and out holds standard output split into non-empty lines.
struct ToolRun {
    int status = -1;
    QStringList out;
    QString err;
};

ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the system environment, but PILO_OCR_ENGINE is set to tesseract,
    // replacing any inherited value.
    environment.insert(QStringLiteral("PILO_OCR_ENGINE"), QStringLiteral("tesseract"));
    tool.setProcessEnvironment(environment);
    tool.start(pilo::test::ocrTool(), arguments);
    ToolRun run;
    // Waits up to 120000 ms; on a timeout or crash the default run comes back with status -1 and
    // no output, so the caller's assertions fail instead of reading partial output.
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit) return run;
    run.status = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

TEST(PiloOcrTool, PrintsEachImagesLinesAsJsonAndReportsAnUnreadableOne) {
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("第一.png"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    const QString second = dir.filePath(QStringLiteral("second.png"));
    ASSERT_TRUE(
        test::renderLines({QStringLiteral("打开设置窗口"), QStringLiteral("Copy \"all\" text")}, 24,
                          QColor(0, 0, 0), QColor(255, 255, 255))
            .image.save(first));
    ASSERT_TRUE(test::renderLines({QStringLiteral("复制译文")}, 24, QColor(255, 255, 255),
                                  QColor(0, 0, 128))
                    .image.save(second));
    QFile garbage(broken);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();

    // The unreadable file sits between the two pictures, so the run checks that the tool goes on
    // past it and still exits with status 1.
    const ToolRun run = runTool(
        {QStringLiteral("--bundle"), pilo::test::bundleDir(), first, broken, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(broken)) << run.err.toStdString();
    const QRegularExpression heading(QStringLiteral("^# (.+) (\\d+)$"));
    const QString number = QStringLiteral("(0\\.\\d{4})");
    // Capture 1 is the JSON-escaped text, captures 2 to 5 are the four bounds written as 0 and
    // four decimals, and 6 and 7 are the background and text colours in lower-case hex.
    const QRegularExpression line(
        QStringLiteral("^\\{\"text\": \"(.*)\", \"bounds\": \\[%1, %1, %1, %1\\], "
                       "\"background\": \"(#[0-9a-f]{6})\", \"foreground\": \"(#[0-9a-f]{6})\"\\}$")
            .arg(number));
    // Text, background and text colour; the text colour is a mean over anti-aliased pixels.
    struct Expected {
        QString text;
        QColor background, foreground;
    };
    // A QString entry is an image heading and an Expected entry one line under it; the broken file
    // has neither, and the quotes appear backslash-escaped as they are in the JSON.
    const std::vector<std::variant<QString, Expected>> expected = {
        first,
        Expected{QStringLiteral("打开设置窗口"), Qt::white, Qt::black},
        Expected{QStringLiteral("Copy \\\"all\\\" text"), Qt::white, Qt::black},
        second,
        Expected{QStringLiteral("复制译文"), QColor(0, 0, 128), Qt::white},
    };
    ASSERT_EQ(std::size_t(run.out.size()), expected.size()) << run.out.join('\n').toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QString& printed = run.out[qsizetype(i)];
        SCOPED_TRACE(printed.toStdString());
        if (const auto* path = std::get_if<QString>(&expected[i])) {
            const auto match = heading.match(printed);
            ASSERT_TRUE(match.hasMatch());
            EXPECT_EQ(match.captured(1), *path);
            continue;
        }
        const auto& want = std::get<Expected>(expected[i]);
        const auto match = line.match(printed);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1), want.text);
        EXPECT_EQ(QColor(match.captured(6)), want.background);
        const QColor foreground(match.captured(7));
        // The text colour may differ by at most 24 summed over the channels: printed #080808
        // against black sums to 24 and passes, while #0a0808 sums to 26 and fails.
        EXPECT_LE(std::abs(foreground.red() - want.foreground.red()) +
                      std::abs(foreground.green() - want.foreground.green()) +
                      std::abs(foreground.blue() - want.foreground.blue()),
                  24);
    }
}

}  // namespace
}  // namespace pilo
