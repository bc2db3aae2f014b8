/*
 * Drives the update cycle. A timer triggers check, which fetches the manifest in the background
 * and verifies it. The package is then downloaded, checked and staged into a plan, and install
 * hands that plan to the apply mode before the host terminates. Each step runs through
 * inBackground and returns its result through onMain, where the checking, downloading and
 * installing flags keep steps from overlapping. A shared alive flag drops late callbacks once the
 * updater is gone, and close stops the transport and waits for every background task. restore
 * picks up a package left by an earlier launch.
 */
#include "update/native_updater.h"

#include "platform/atomic_file.h"
#include "platform/gateway_error.h"
#include "service/server_trust.h"
#include "update/finished_updates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

namespace pilo {

namespace {

using namespace std::chrono_literals;

const QString kManifestName = QStringLiteral("manifest.json");

// Error carries a localized text for the user; any other exception falls back to its what() bytes
// read as UTF-8.
QString describe(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        return known->localizedDescription();
    }
    return QString::fromUtf8(error.what());
}

// The download ends in a file next to its final place, so that moving it there is one rename.
QString partialPath(const QString& packagePath) {
    return packagePath + QStringLiteral(".download");
}

}  // namespace

HttpsUpdateTransport::HttpsUpdateTransport(std::shared_ptr<const ServerTrust> trust)
    : trust_(trust), session_(std::move(trust)) {}

HttpsOutcome HttpsUpdateTransport::get(const QString& path, qint64 bodyLimit) {
    HttpsRequest request;
    request.method = "GET";
    // The path is resolved against the trusted origin as a relative reference.
    // "updates/latest.json" lands under the origin's folder only when the origin's path ends in a
    // slash; otherwise its last segment is replaced.
    request.url = trust_->origin().resolved(QUrl(path));
    HttpsTask task;
    // The manifest request gets two minutes and at most bodyLimit bytes of body; the package
    // download allows two hours.
    return session_.send(request, task, std::chrono::minutes(2), bodyLimit);
}

HttpsOutcome HttpsUpdateTransport::download(const QString& path, const QString& destination) {
    HttpsRequest request;
    request.method = "GET";
    request.url = trust_->origin().resolved(QUrl(path));
    HttpsTask task;
    return session_.download(request, task, destination, std::chrono::hours(2));
}

void HttpsUpdateTransport::invalidate() {
    session_.invalidate();
}

NativeUpdater::NativeUpdater(UpdaterEnvironment environment, UpdaterHost& host)
    : env_(std::move(environment)), host_(host) {}

// Callbacks already queued to the main thread test both that the flag still exists and that it is
// true, so none of them runs from here on.
NativeUpdater::~NativeUpdater() {
    *alive_ = false;
}

QString NativeUpdater::updatesFolder() const {
    return NativeAutoUpdate::updatesFolder(env_.supportFolder);
}

QString NativeUpdater::manifestPath() const {
    return QDir(updatesFolder()).filePath(kManifestName);
}

void NativeUpdater::onMain(std::function<void()> fn) {
    // Only a weak pointer is captured, so a queued callback neither keeps the flag alive nor runs
    // fn after the updater is gone.
    std::weak_ptr<bool> alive = alive_;
    env_.toMain([alive, fn = std::move(fn)] {
        const auto token = alive.lock();
        if (token && *token) fn();
    });
}

void NativeUpdater::inBackground(std::function<void()> fn) {
    // work_ counts running tasks under its mutex. Once close has set closed, new tasks return
    // without running. The scope guard decrements the count and wakes close's wait even when fn
    // throws.
    env_.background([work = work_, fn = std::move(fn)] {
        {
            std::lock_guard lock(work->mutex);
            if (work->closed) return;
            ++work->running;
        }
        const auto done = qScopeGuard([&work] {
            std::lock_guard lock(work->mutex);
            --work->running;
            work->idle.notify_all();
        });
        fn();
    });
}

void NativeUpdater::start() {
    schedule(kFirstCheckDelay);
}

void NativeUpdater::schedule(std::optional<std::chrono::milliseconds> delay) {
    checkTimer_.cancel();
    // Without an explicit delay the next check waits checkMinutes minutes. Cancelling first leaves
    // only one pending check timer.
    const std::chrono::milliseconds interval = delay.value_or(std::chrono::minutes(checkMinutes));
    // The callback reschedules after each check, so checks repeat until close cancels the timer.
    checkTimer_ = env_.clock.schedule(interval, [this] {
        check(false);
        schedule(std::nullopt);
    });
}

bool NativeUpdater::readyMatches(const NativeRelease& release,
                                 const NativeRelease::File& file) const {
    return ready && ready->release.version == release.version && ready->file.sha256 == file.sha256;
}

void NativeUpdater::show(UpdateState state, const std::optional<QString>& version) {
    host_.setUpdateState(state, version);
}

void NativeUpdater::discardStaged() {
    if (stagedPlan && env_.discard) env_.discard(*stagedPlan);
    stagedPlan.reset();
}

void NativeUpdater::check(bool manual) {
    // A manual check with an update already ready goes straight to install instead of fetching
    // again.
    if (manual && ready) {
        install();
        return;
    }
    // A check during any other step, or without a transport, is dropped rather than queued.
    if (checking || downloading || installing || !env_.transport) return;
    checking = true;
    if (!ready) show(UpdateState::checking, std::nullopt);
    const std::shared_ptr<UpdateTransport> transport = env_.transport;
    inBackground([this, transport, manual, alive = std::weak_ptr<bool>(alive_)] {
        HttpsOutcome outcome =
            transport->get(QStringLiteral("updates/latest.json"), kMaxManifestBytes);
        // The request can outlast the updater; the expired weak pointer stops the task before it
        // touches this.
        if (alive.expired()) return;
        onMain([this, manual, outcome = std::move(outcome)] { finishCheck(manual, outcome); });
    });
}

void NativeUpdater::failCheck(bool manual, const QString& message) {
    installOnStartup = false;
    // A failed check leaves a ready update shown; only the install-on-startup request is dropped.
    if (ready) {
        show(UpdateState::ready, ready->release.version);
    } else {
        show(UpdateState::error, std::nullopt);
    }
    if (manual) host_.setStatus(message, true);
}

void NativeUpdater::finishCheck(bool manual, const HttpsOutcome& outcome) {
    checking = false;
    if (installing) return;
    // The release key is read on each check, and a missing key fails the check like a bad
    // response.
    const std::optional<QByteArray> key = env_.releaseKey ? env_.releaseKey() : std::nullopt;
    if (outcome.kind != HttpsOutcome::Kind::response || outcome.httpStatus != 200 ||
        outcome.bodyOverLimit || outcome.body.isEmpty() ||
        outcome.body.size() > kMaxManifestBytes || !key) {
        failCheck(manual, updater_texts::kCheckFailed);
        return;
    }
    std::optional<std::pair<NativeRelease, NativeRelease::File>> found;
    try {
        // right(32) keeps the last 32 bytes of the stored key. A shorter key passes through whole,
        // and verify rejects it unless it has the Ed25519 key size.
        found = NativeRelease::verify(outcome.body, key->right(32), env_.currentVersion, env_.arch);
    } catch (const std::exception& error) {
        failCheck(manual, describe(error));
        return;
    }
    // No newer release: a plan staged for an earlier offer is discarded and the ready state
    // cleared.
    if (!found) {
        discardStaged();
        ready.reset();
        installOnStartup = false;
        show(UpdateState::idle, std::nullopt);
        if (manual) host_.setStatus(updater_texts::kUpToDate, false);
        return;
    }
    // The same version and digest are already staged, so there is nothing to fetch. A pending
    // install-on-startup request runs now.
    if (readyMatches(found->first, found->second) && stagedPlan) {
        if (installOnStartup) {
            installOnStartup = false;
            install();
        }
        return;
    }
    download(Found{found->first, found->second}, outcome.body, key->right(32), manual);
}

void NativeUpdater::download(const Found& found, const QByteArray& envelope, const QByteArray& key,
                             bool manual) {
    downloading = true;
    // A different offer's staged copy is removed before the new download. A matching offer keeps
    // showing ready while its package is fetched or checked again.
    if (!readyMatches(found.release, found.file)) {
        discardStaged();
        ready.reset();
    }
    show(ready ? UpdateState::ready : UpdateState::downloading, found.release.version);
    const QString folder = updatesFolder();
    const QString packagePath = QDir(folder).filePath(found.file.name);
    // Progress appears only for manual checks, and it is read from the partial file's size on
    // disk, not from the transport.
    if (manual) {
        progressFile_ = partialPath(packagePath);
        progressTick(found.file.size);
    }
    const std::shared_ptr<UpdateTransport> transport = env_.transport;
    inBackground([this, transport, found, envelope, key, manual, folder, packagePath,
                  alive = std::weak_ptr<bool>(alive_)] {
        Result result;
        try {
            bool reuse = false;
            try {
                // A package already in the folder with the signed size and digest is reused
                // without any network traffic.
                reuse = QFileInfo::exists(packagePath) && validFile(packagePath, found.file);
            } catch (const std::exception&) {
                reuse = false;  // an unreadable leftover is fetched again
            }
            if (!reuse) {
                if (!QDir().mkpath(folder)) throw GatewayError(updater_texts::kDownloadFailed);
                // The updates folder is made owner-only (0700).
                QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
                const QString partial = partialPath(packagePath);
                const HttpsOutcome outcome =
                    transport->download(QStringLiteral("updates/") + found.file.name, partial);
                // A 200 response is not enough: the partial file must exist and match the signed
                // size and SHA-256 before it takes the final name.
                const bool fetched = outcome.kind == HttpsOutcome::Kind::response &&
                                     outcome.httpStatus == 200 && !outcome.downloadTooLarge &&
                                     QFileInfo::exists(partial);
                if (!fetched || !validFile(partial, found.file)) {
                    QFile::remove(partial);
                    throw GatewayError(updater_texts::kDownloadFailed);
                }
                // The old file is removed first, since QFile::rename does not overwrite an
                // existing target.
                if (QFileInfo::exists(packagePath) && !QFile::remove(packagePath)) {
                    QFile::remove(partial);
                    throw GatewayError(updater_texts::kDownloadFailed);
                }
                if (!QFile::rename(partial, packagePath)) {
                    QFile::remove(partial);
                    throw GatewayError(updater_texts::kDownloadFailed);
                }
            }
            result.value = packagePath;
        } catch (const std::exception& error) {
            result.error = describe(error);
        }
        if (alive.expired()) return;
        onMain([this, result, found, envelope, key, manual] {
            completeDownload(result, found, envelope, key, manual);
        });
    });
}

void NativeUpdater::progressTick(qint64 expected) {
    progressTimer_.cancel();
    if (progressFile_.isEmpty() || expected <= 0) return;
    const qint64 have = QFileInfo(progressFile_).size();
    // With 30,000,000 bytes on disk of 120,000,000 expected, this shows 25. The clamp keeps a file
    // larger than expected at 100.
    const qint64 percent = std::clamp<qint64>(have * 100 / expected, 0, 100);
    host_.setStatus(updater_texts::kDownloadProgress.arg(percent), false);
    // The tick repeats every 250 ms until completeDownload cancels the timer and clears
    // progressFile_.
    progressTimer_ = env_.clock.schedule(250ms, [this, expected] { progressTick(expected); });
}

void NativeUpdater::completeDownload(const Result& result, const Found& found,
                                     const QByteArray& envelope, const QByteArray& key,
                                     bool manual) {
    progressTimer_.cancel();
    progressFile_.clear();
    downloading = false;
    // A result arriving after install began is dropped, and install keeps working from ready as it
    // was.
    if (installing) return;
    if (!result.value) {
        installOnStartup = false;
        if (ready) {
            show(UpdateState::ready, ready->release.version);
        } else {
            show(UpdateState::error, std::nullopt);
        }
        if (manual) host_.setStatus(result.error, true);
        return;
    }
    try {
        // The raw envelope is kept so that restore can verify it again at the next launch.
        writeFileAtomically(manifestPath(), envelope);
    } catch (const std::exception&) {
        // Only a later launch's restore needs it; that one then downloads again.
    }
    // A download that only confirmed an already staged package ends here without staging again.
    if (readyMatches(found.release, found.file) && stagedPlan) {
        show(UpdateState::ready, found.release.version);
        if (installOnStartup) {
            installOnStartup = false;
            install();
        }
        return;
    }
    // downloading stays set through staging, so no check can start a second run alongside it.
    downloading = true;
    show(UpdateState::preparing, found.release.version);
    const QString packagePath = *result.value;
    const auto stage = env_.stage;
    // A manual check counts as the user's word, which staging needs before it will take a release
    // that was rolled back before.
    const UpdateOrigin origin = manual ? UpdateOrigin::user : UpdateOrigin::automatic;
    inBackground([this, stage, found, envelope, key, manual, packagePath, origin,
                  alive = std::weak_ptr<bool>(alive_)] {
        Result staged;
        try {
            staged.value =
                stage(packagePath, found.file, found.release.version, envelope, key, origin);
        } catch (const std::exception& error) {
            staged.error = describe(error);
        }
        if (alive.expired()) return;
        onMain([this, staged, found, envelope, key, packagePath, manual] {
            completeStaging(staged, found, envelope, key, packagePath, manual);
        });
    });
}

void NativeUpdater::completeStaging(const Result& result, const Found& found,
                                    const QByteArray& envelope, const QByteArray& key,
                                    const QString& packagePath, bool manual) {
    downloading = false;
    if (installing) return;
    if (!result.value) {
        installOnStartup = false;
        // A staging failure shows the error state with the offered version, whatever ready holds.
        show(UpdateState::error, found.release.version);
        if (manual) host_.setStatus(result.error, true);
        return;
    }
    // stagedPlan and ready are set together here. readyMatches alone does not prove a plan exists,
    // which is why callers also test stagedPlan.
    stagedPlan = *result.value;
    ready = Ready{found.release, found.file, packagePath, envelope, key};
    show(UpdateState::ready, found.release.version);
    if (installOnStartup) {
        installOnStartup = false;
        install();
        return;
    }
    if (manual) host_.setStatus(updater_texts::kReady, false);
}

void NativeUpdater::restore() {
    const std::optional<QByteArray> key = env_.releaseKey ? env_.releaseKey() : std::nullopt;
    // Without a release key nothing can be verified, so leftover folders and packages stay
    // untouched too.
    if (!key) return;
    const QString manifest = manifestPath();
    const QString folder = updatesFolder();
    const QString current = env_.currentVersion;
    const QString arch = env_.arch;
    const QByteArray releaseKey = key->right(32);
    const QString launchPlan = env_.launchPlan;
    const auto discard = env_.discard;
    // Without a way to tell which process runs from a path, each path counts as not in use.
    const std::function<bool(const QString&)> runsFrom =
        env_.processRunsFrom ? env_.processRunsFrom : [](const QString&) { return false; };
    inBackground([this, manifest, folder, current, arch, releaseKey, launchPlan, discard, runsFrom,
                  alive = std::weak_ptr<bool>(alive_)] {
        if (discard) {
            finished_updates::removeApplyFolders(folder, launchPlan, discard, runsFrom,
                                                 NativeAutoUpdate::processExists);
        }
        // Only a valid package of a newer version than this one is of any use.
        QString keep;
        // The guard calls removePackages with keep on every exit below, including early returns
        // and thrown errors. keep stays empty unless the package passed validFile.
        const auto removeOthers =
            qScopeGuard([&] { finished_updates::removePackages(folder, keep); });
        QFile file(manifest);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QByteArray envelope = file.readAll();
        std::optional<std::pair<NativeRelease, NativeRelease::File>> found;
        try {
            found = NativeRelease::verify(envelope, releaseKey, current, arch);
            if (!found) return;
            const QString packagePath = QDir(folder).filePath(found->second.name);
            if (!validFile(packagePath, found->second)) return;
            keep = found->second.name;
            if (alive.expired()) return;
            onMain([this, found = Found{found->first, found->second}, envelope, releaseKey,
                    packagePath] {
                // A check or download started meanwhile takes precedence, and the restored package
                // is not fed in over it.
                if (checking || downloading) return;
                downloading = true;
                // completeDownload clears downloading at its start and may begin staging, so the
                // flag is set just as after a normal download.
                completeDownload(Result{packagePath, {}}, found, envelope, releaseKey, false);
            });
        } catch (const std::exception&) {
            return;
        }
    });
}

void NativeUpdater::install() {
    // Repeated requests while installing are ignored.
    if (!ready || installing) return;
    if (host_.operationRunning()) {
        host_.setStatus(updater_texts::kWaitForOperation, true);
        return;
    }
    installing = true;
    const Ready update = *ready;
    show(UpdateState::installing, update.release.version);
    try {
        // If the session cannot be saved, the install is abandoned and the update stays ready.
        host_.saveUpdateSession();
    } catch (const std::exception&) {
        installing = false;
        show(UpdateState::ready, update.release.version);
        host_.setStatus(updater_texts::kSessionNotSaved, true);
        return;
    }
    const std::optional<QString> plan = stagedPlan;
    const auto stage = env_.stage;
    const auto startApply = env_.startApply;
    inBackground([this, plan, update, stage, startApply, alive = std::weak_ptr<bool>(alive_)] {
        Result result;
        try {
            // Without a staged plan the package is staged now, as the user's choice.
            const QString planPath =
                plan ? *plan
                     : stage(update.packagePath, update.file, update.release.version,
                             update.envelope, update.key, UpdateOrigin::user);
            startApply(planPath, update.release.version, update.envelope, update.key);
            result.value = planPath;
        } catch (const std::exception& error) {
            result.error = describe(error);
        }
        if (alive.expired()) return;
        onMain([this, result, version = update.release.version] {
            if (result.value) {
                // On success the host terminates, and none of the updater's state is reset.
                host_.terminate();
                return;
            }
            // On failure the saved session is removed and the staged copy discarded, so the next
            // check starts from the beginning.
            host_.removeUpdateSession();
            installing = false;
            discardStaged();
            ready.reset();
            show(UpdateState::error, version);
            host_.showUpdateAlert(updater_texts::kNotStarted, result.error);
        });
    });
}

void NativeUpdater::close() {
    checkTimer_.cancel();
    progressTimer_.cancel();
    // A request may trickle for hours, and staging uses services that go when the application
    // ends: both are stopped and waited for here.
    env_.stopping->store(true);
    if (env_.transport) env_.transport->invalidate();
    {
        std::unique_lock lock(work_->mutex);
        work_->closed = true;
        // The wait releases the lock until every started task has finished; tasks scheduled later
        // see closed and return at once.
        work_->idle.wait(lock, [this] { return work_->running == 0; });
    }
    // While installing, the plan belongs to the apply mode and is kept.
    if (!installing) discardStaged();
}

}  // namespace pilo
