#pragma once

#include "app/app_delegate.h"
#include "common/scripted_transport.h"
#include "common/test_bundle.h"
#include "fakes/fake_platform.h"
#include "preferences/user_defaults.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pilo::test {

// What the in-process application tests start from: the application object on fake platform
// services, with a throw-away bundle naming the service and a scripted transport answering for
// it. Nothing is launched; each test builds what it needs.
class AppHarness {
  public:
    explicit AppHarness(const QString& serverUrl = QStringLiteral("https://127.0.0.1:1/"))
        : bundle(std::make_unique<TestBundle>(serverUrl)) {}

    // The bundle, a support folder in the temporary folder and the scripted transport.
    AppEnvironment environment() {
        AppEnvironment environment;
        environment.bundlePath = bundle->path();
        environment.supportFolder = temp.path() + "/support";
        environment.transport = transport.function();
        return environment;
    }

    AppDelegate& createApp(const AppEnvironment& environment, QStringList arguments = {}) {
        app = std::make_unique<AppDelegate>(std::move(arguments), defaults, platform.services,
                                            environment);
        return *app;
    }
    AppDelegate& createApp() { return createApp(environment()); }

    QTemporaryDir temp;
    UserDefaults defaults{temp.path() + "/defaults.ini"};
    FakePlatform platform{temp.path() + "/trash"};
    ScriptedTransport transport;
    std::unique_ptr<TestBundle> bundle;
    // Last, so that it goes first.
    std::unique_ptr<AppDelegate> app;
};

}  // namespace pilo::test
