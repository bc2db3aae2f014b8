// The yardstick for the app's start-up: a bare Qt Widgets window with a label, a plain-text
// editor and Chinese text. Prints "PAINTED" once the window's first paint is done, then stays
// until it is terminated.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// Reports the first paint of the window it watches, after the paint has run.
class FirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, [] {
                std::printf("PAINTED\n");
                std::fflush(stdout);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("墨舟翻译")));
    auto* editor = new QPlainTextEdit;
    editor->setPlainText(QStringLiteral("你好世界"));
    layout->addWidget(editor);
    window.resize(360, 260);
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    window.show();
    return application.exec();
}
