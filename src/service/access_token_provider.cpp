#include "service/access_token_provider.h"

#include <QByteArray>

#include <openssl/rand.h>
#include <cstdlib>

namespace pilo {

QString anonymousAccessToken() {
    static const QString token = [] {
        QByteArray bytes(32, '\0');
        // Without random bytes every user would share one token: better not to start at all.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), 32) != 1) std::abort();
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }();
    return token;
}

QString AnonymousAccessTokenProvider::accessToken() {
    return anonymousAccessToken();
}

}  // namespace pilo
