#pragma once

#include "account/native_phone_account.h"
#include "common/test_bundle.h"
#include "platform/bundle.h"
#include "platform/error.h"
#include "platform/keychain.h"
#include "support/dev_service.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace pilo {

inline void PrintTo(Keychain::Status status, std::ostream* out) {
    switch (status) {
        case Keychain::Status::success:
            *out << "success";
            return;
        case Keychain::Status::notFound:
            *out << "notFound";
            return;
        case Keychain::Status::unavailable:
            *out << "unavailable";
            return;
    }
}

}  // namespace pilo

namespace pilo::test {

inline const QString kTestMachineId = QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4");

// How an account operation failed: the error's domain, code and description.
struct Failure {
    QString domain;
    int code = 0;
    QString message;
};

// None when fn returned; else how it failed.
template <class Fn>
std::optional<Failure> failureOf(Fn&& fn) {
    try {
        fn();
    } catch (const Error& error) {
        return Failure{error.domain(), error.code(), error.localizedDescription()};
    }
    return std::nullopt;
}

// Account clients against one development service, on a machine with a known machine id.
class AccountClients {
  public:
    explicit AccountClients(DevService& service) : service_(service) {
        machineIdPath_ = folder_.path() + "/machine-id";
        QFile file(machineIdPath_);
        if (file.open(QIODevice::WriteOnly)) file.write(kTestMachineId.toUtf8() + "\n");
    }

    std::unique_ptr<NativePhoneAccount> make(Keychain& keychain, const QString& prefix = {},
                                             NativePhoneAccount::Limits limits = {}) {
        bundles_.push_back(std::make_unique<TestBundle>(service_.baseUrl(prefix)));
        return std::make_unique<NativePhoneAccount>(Bundle(bundles_.back()->path()), keychain,
                                                    limits, machineIdPath_);
    }

    // The SMS step of a login: the challenge the service answered.
    static QString sendCode(PhoneAccountClient& account, const QString& phone) {
        const QJsonObject answer = account.call("auth/sms/send", {{"phone", phone}});
        EXPECT_TRUE(answer.value("challenge_id").isString());
        return answer.value("challenge_id").toString();
    }
    // A whole SMS login, with the code the service "sent".
    void smsLogin(PhoneAccountClient& account, const QString& phone,
                  const QJsonObject& extra = {}) {
        const QString challenge = sendCode(account, phone);
        QJsonObject body{
            {"phone", phone}, {"challenge_id", challenge}, {"code", service_.smsCode(phone)}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
        account.login("auth/sms/login", body);
    }

    const QString& machineIdPath() const { return machineIdPath_; }

  private:
    DevService& service_;
    QTemporaryDir folder_;
    QString machineIdPath_;
    std::vector<std::unique_ptr<TestBundle>> bundles_;
};

}  // namespace pilo::test
