#include "app/app_delegate.h"

#include "platform/bundle.h"
#include "platform/error.h"
#include "preferences/user_defaults.h"
#include "translation/gateway.h"

#include <QPointer>

namespace pilo {

AppDelegate::AppDelegate(QStringList arguments, UserDefaults& defaults, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), defaults_(defaults) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::finishApplicationLaunch() {
    startServiceClient();
}

void AppDelegate::startServiceClient() {
    try {
        gateway_ = std::make_unique<Gateway>(Bundle::main(), std::nullopt, Gateway::Transport(),
                                             Gateway::SessionConfiguration());
    } catch (const Error&) {
        setStatus(QStringLiteral("服务连接失败，请检查网络后重试。"), true);
        return;
    }
    setStatus(QStringLiteral("正在连接…"), false);
    QPointer<AppDelegate> self(this);
    gateway_->connect([self](Result<void> outcome) {
        if (!self || self->busy_) return;
        if (outcome.ok()) {
            self->setStatus(QStringLiteral("输入中文，表达简单一点。"), false);
        } else {
            self->setStatus(outcome.error().localizedDescription(), true);
        }
    });
}

bool AppDelegate::hasWindow() const { return false; }

void AppDelegate::applyReopenRule() {}

void AppDelegate::beginScreenshotTranslation() {}

void AppDelegate::applicationWillTerminate() {
    if (gateway_) gateway_->stop();
}

void AppDelegate::setStatus(const QString& text, bool error) {
    statusText_ = text;
    statusIsError_ = error;
}

}  // namespace pilo
