#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace pilo {

class Bundle;

// Which server the application talks to and the only authority it trusts for it, both shipped
// in the bundle. Immutable after construction, so any number of transfers may share it.
class ServerTrust {
  public:
    // Reads "public-config.json" and "server-ca.pem" from the bundle's resources. Throws
    // GatewayError for missing or malformed resources, Error for read failures.
    explicit ServerTrust(const Bundle& bundle);
    // The same rules applied to the two resources' contents.
    static ServerTrust fromResources(const QByteArray& publicConfigJson,
                                     const QByteArray& serverCaPem);

    const QUrl& origin() const { return origin_; }
    const QByteArray& certificateDer() const { return certificateDer_; }
    // The anchor in PEM form as the TLS library takes it.
    const QByteArray& anchorPem() const { return anchorPem_; }

    // Only the origin's own host may be answered; every other challenge is refused.
    bool acceptsChallengeHost(const QString& host) const;

  private:
    ServerTrust() = default;
    QUrl origin_;
    QByteArray certificateDer_;
    QByteArray anchorPem_;
};

}  // namespace pilo
