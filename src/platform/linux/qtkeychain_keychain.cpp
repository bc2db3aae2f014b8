#include "platform/linux/qtkeychain_keychain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QObject>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <dlfcn.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>

namespace pilo {

namespace {

using Status = Keychain::Status;

// One keyring request, answered exactly once: by its job, or by the thread shutting down.
struct Call {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    Keychain::ReadResult result;

    void answer(Keychain::ReadResult value) {
        std::lock_guard lock(mutex);
        if (done) return;
        done = true;
        result = std::move(value);
        answered.notify_all();
    }
    Keychain::ReadResult wait() {
        std::unique_lock lock(mutex);
        answered.wait(lock, [this] { return done; });
        return result;
    }
};

// QtKeychain runs its jobs through one process-wide executor that belongs to the thread of the
// first job and hears of each finished job through that thread's event loop: once that thread
// has ended, no later job ever starts. So every job runs here, on one thread kept for the life
// of the process.
class KeychainThread : private QThread {
  public:
    static KeychainThread& instance() {
        static KeychainThread thread;
        return thread;
    }

    // Runs start on the keychain thread and waits for the call's answer.
    Keychain::ReadResult perform(const std::function<void(std::shared_ptr<Call>)>& start) {
        if (QThread::currentThread() == this) return {};  // would wait for itself
        auto call = std::make_shared<Call>();
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return {};
            pending_.insert(call);
        }
        QMetaObject::invokeMethod(
            context_, [start, call] { start(call); }, Qt::QueuedConnection);
        Keychain::ReadResult result = call->wait();
        std::lock_guard lock(mutex_);
        pending_.erase(call);
        return result;
    }

  private:
    KeychainThread() {
        setObjectName(QStringLiteral("com.pilo.zovizadud.keychain"));
        std::future<QObject*> ready = contextReady_.get_future();
        start();
        context_ = ready.get();
    }
    // A prompt nobody answers must not hold the process at exit: waiting callers get
    // "unavailable".
    ~KeychainThread() override {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            for (const auto& call : pending_) call->answer({});
        }
        quit();
        wait();
    }

    void run() override {
        QObject context;
        contextReady_.set_value(&context);
        exec();
    }

    std::promise<QObject*> contextReady_;
    QObject* context_ = nullptr;
    std::mutex mutex_;
    std::set<std::shared_ptr<Call>> pending_;
    bool stopped_ = false;
};

Status statusOf(const QKeychain::Job& job) {
    switch (job.error()) {
        case QKeychain::NoError:
            return Status::success;
        case QKeychain::EntryNotFound:
            return Status::notFound;
        default:
            // Also OtherError (7): no usable collection or no session bus.
            return Status::unavailable;
    }
}

// libsecret (which QtKeychain loads for the Secret Service) keeps one connection to the service
// for the whole process; once the keyring daemon has gone away, that connection stays broken
// even after the daemon is back. It is dropped after every failure, so the next attempt
// connects anew.
void dropSecretServiceConnection() {
    struct Library {
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
        ~Library() {
            if (handle != nullptr) dlclose(handle);
        }
    };
    static const Library library;
    using Disconnect = void (*)();
    if (library.handle == nullptr) return;
    if (auto disconnect =
            reinterpret_cast<Disconnect>(dlsym(library.handle, "secret_service_disconnect"))) {
        disconnect();
    }
}

template <class JobType>
Keychain::ReadResult runJob(const QString& service, const QString& account,
                            std::function<void(JobType&)> prepare = {}) {
    return KeychainThread::instance().perform([=](std::shared_ptr<Call> call) {
        auto* job = new JobType(service);
        job->setAutoDelete(true);
        job->setKey(account);
        // A keyring that cannot be used must fail the call, never leave the session in a
        // plain settings file.
        job->setInsecureFallback(false);
        if (prepare) prepare(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [call](QKeychain::Job* finished) {
            Keychain::ReadResult result{statusOf(*finished), {}};
            if (result.status == Status::unavailable) dropSecretServiceConnection();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) {
                if (result.status == Status::success) result.data = read->binaryData();
            }
            call->answer(result);
        });
        job->start();
    });
}

enum class Search { nothing, found, unusable };

// Whether the Secret Service still holds the item, locked or not. QtKeychain cannot tell: a
// locked item reads as missing and "deleting" it succeeds while it stays. The attribute names
// are those QtKeychain stores its items with.
Search searchSecretService(const QString& service, const QString& account) {
    static std::once_flag registered;
    std::call_once(registered, [] { qDBusRegisterMetaType<QMap<QString, QString>>(); });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Search::unusable;
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    request << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service},
                                                          {QStringLiteral("user"), account}});
    const QDBusMessage reply = bus.call(request);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Without a Secret Service, QtKeychain answered through another keyring: trust it.
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                   ? Search::nothing
                   : Search::unusable;
    }
    if (reply.arguments().size() != 2) return Search::unusable;
    for (const QVariant& list : reply.arguments()) {
        if (!qdbus_cast<QList<QDBusObjectPath>>(list).isEmpty()) return Search::found;
    }
    return Search::nothing;
}

}  // namespace

Keychain::ReadResult QtKeychainKeychain::read(const QString& service, const QString& account) {
    ReadResult result = runJob<QKeychain::ReadPasswordJob>(service, account);
    if (result.status == Status::notFound &&
        searchSecretService(service, account) != Search::nothing) {
        result.status = Status::unavailable;
    }
    return result;
}

Keychain::Status QtKeychainKeychain::write(const QString& service, const QString& account,
                                           const QByteArray& data) {
    return runJob<QKeychain::WritePasswordJob>(service, account,
                                               [data](QKeychain::WritePasswordJob& job) {
                                                   job.setTextData(QString::fromUtf8(data));
                                               })
        .status;
}

Keychain::Status QtKeychainKeychain::remove(const QString& service, const QString& account) {
    const Status status = runJob<QKeychain::DeletePasswordJob>(service, account).status;
    if (status == Status::unavailable) return status;
    switch (searchSecretService(service, account)) {
        case Search::nothing:
            return Status::success;
        case Search::found:
        case Search::unusable:
            return Status::unavailable;
    }
    return Status::unavailable;
}

}  // namespace pilo
