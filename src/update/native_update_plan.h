#pragma once

#include <QByteArray>
#include <QString>

namespace pilo {

// What the apply mode swaps: written by staging into "plan.json" of its apply folder.
struct NativeUpdatePlan {
    qint32 parentPID = 0;
    QString version;
    QString arch;
    // Absolute local paths; stored in the file as file URLs.
    QString destination;
    QString staged;
    QString backup;
    // The signed manifest exactly as received, and the raw key that verifies it.
    QByteArray envelope;
    QByteArray publicKey;
    QString token;

    friend bool operator==(const NativeUpdatePlan&, const NativeUpdatePlan&) = default;

    QByteArray encode() const;
    // Throws the decoding error for anything but a plan with the nine members of the right
    // types, local absolute file URLs and Base64 bytes.
    static NativeUpdatePlan decode(const QByteArray& json);
    // Atomically, 0600. Throws Error.
    void write(const QString& planPath) const;
    // Throws Error when the file cannot be read or decoded.
    static NativeUpdatePlan read(const QString& planPath);

    static QString readyMarkerPath(const QString& planPath);
    static QString startMarkerPath(const QString& planPath);
    // The lock file a staging run holds in its apply folder until the plan is written: the
    // launch clean-up leaves a folder alone while someone holds it.
    static QString stagingLockName();
};

// Written by the new version once it runs: the plan's version and token.
struct NativeUpdateStartMarker {
    QString version;
    QString token;

    QByteArray encode() const;
    // Throws the decoding error.
    static NativeUpdateStartMarker decode(const QByteArray& json);
};

}  // namespace pilo
