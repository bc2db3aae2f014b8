// Another application for the screenshot tests: a window showing known text, light or dark, as
// one large line, a paragraph, or a small form. Once the window is on screen it prints
// "ready X Y W H", the text area's place on the root window, and then stays until killed.
//
//   screenshot_text_window [--dark | --busy] [--form] [--font PX] [--at X,Y] [--size W,H] TEXT
//
// --busy puts the text on a many-coloured striped gradient, like a photo or a game.
//
// In TEXT, "\n" separates lines.
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>

namespace {

QPoint pair(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    return parts.size() == 2 ? QPoint(parts[0].toInt(), parts[1].toInt()) : QPoint();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    bool dark = false;
    bool busy = false;
    bool form = false;
    int fontPixels = 40;
    QPoint at(200, 200);
    QPoint size(900, 300);
    QString text = QStringLiteral("你好世界");
    const QStringList arguments = application.arguments();
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        const QString next = index + 1 < arguments.size() ? arguments[index + 1] : QString();
        if (argument == QLatin1String("--dark")) {
            dark = true;
        } else if (argument == QLatin1String("--busy")) {
            busy = true;
        } else if (argument == QLatin1String("--form")) {
            form = true;
        } else if (argument == QLatin1String("--font")) {
            fontPixels = next.toInt();
            ++index;
        } else if (argument == QLatin1String("--at")) {
            at = pair(next);
            ++index;
        } else if (argument == QLatin1String("--size")) {
            size = pair(next);
            ++index;
        } else {
            text = argument;
            text.replace(QLatin1String("\\n"), QLatin1String("\n"));
        }
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("文字"));
    const QColor background = dark ? QColor(30, 33, 40) : QColor(255, 255, 255);
    const QColor ink = dark ? QColor(235, 235, 235) : QColor(20, 20, 20);
    window.setStyleSheet(QStringLiteral("QWidget { background: %1; color: %2; }")
                             .arg(background.name(), ink.name()));
    if (busy) {
        window.setStyleSheet(QStringLiteral(
            "QWidget { color: #fff8e0; background: qlineargradient(x1:0, y1:0, x2:1, y2:0.3,"
            " stop:0 #1b3a6b, stop:0.2 #c0392b, stop:0.4 #f1c40f, stop:0.6 #27ae60,"
            " stop:0.8 #8e44ad, stop:1 #2c3e50); }"
            "QLabel { background: transparent; }"));
    }
    QFont font = window.font();
    font.setPixelSize(fontPixels);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(24, 24, 24, 24);
    if (form) {
        auto* fields = new QFormLayout;
        for (const QString& label : text.split(QLatin1Char('\n'))) {
            auto* name = new QLabel(label);
            name->setFont(font);
            auto* field = new QLineEdit;
            field->setFont(font);
            fields->addRow(name, field);
        }
        column->addLayout(fields);
        auto* ok = new QPushButton(QStringLiteral("登录"));
        ok->setFont(font);
        column->addWidget(ok, 0, Qt::AlignRight);
    } else {
        auto* label = new QLabel(text);
        label->setFont(font);
        label->setWordWrap(false);
        column->addWidget(label);
    }
    column->addStretch();
    window.setGeometry(at.x(), at.y(), size.x(), size.y());
    window.show();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
        poll.stop();
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        std::printf("ready %d %d %d %d\n", origin.x(), origin.y(), window.width(), window.height());
        std::fflush(stdout);
    });
    poll.start(20);
    return application.exec();
}
