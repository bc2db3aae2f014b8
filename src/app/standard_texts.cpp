#include "app/standard_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace pilo {

namespace {

// The toolkit's Chinese says 撤消 where the app's own menu says 撤销: one word for one action.
class StandardTexts : public QTranslator {
  public:
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        text.replace(QStringLiteral("撤消"), QStringLiteral("撤销"));
        return text;
    }
};

}  // namespace

std::unique_ptr<QTranslator> installStandardTexts() {
    auto translator = std::make_unique<StandardTexts>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return nullptr;
    }
    return translator;
}

}  // namespace pilo
