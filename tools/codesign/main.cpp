// pilo-codesign: signs an application bundle, or verifies one against the key built in.
//   pilo-codesign --sign PRIVATE_KEY.pem BUNDLE
//   pilo-codesign --verify [--deep] [--strict] BUNDLE
// Exit status: 0 signed or valid, 1 not valid or signing failed, 2 wrong usage.
#include "codesign_public_key.h"
#include "platform/bundle_signature.h"
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: pilo-codesign --sign KEY.pem BUNDLE\n"
                 "       pilo-codesign --verify [--deep] [--strict] BUNDLE\n");
    return 2;
}

pilo::crypto::Pkey readPrivateKey(const std::string& pem) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(pem.c_str(), "rb"), std::fclose);
    if (!file) throw std::runtime_error("cannot read key " + pem);
    pilo::crypto::Pkey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) {
        throw std::runtime_error("not an Ed25519 private key: " + pem);
    }
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--sign") {
        try {
            const pilo::crypto::Pkey key = readPrivateKey(arguments[1]);
            pilo::bundle_signature::sign(arguments[2], *key);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "pilo-codesign: %s\n", error.what());
            return 1;
        }
    }
    if (arguments.size() < 2 || arguments[0] != "--verify") return usage();
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        // Verification is always deep and strict; the flags keep the familiar shape.
        if (arguments[i] != "--deep" && arguments[i] != "--strict") return usage();
    }
    const std::string reason =
        pilo::bundle_signature::verify(arguments.back(), pilo::bundleSigningPublicKey());
    if (reason.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", arguments.back().c_str(), reason.c_str());
    return 1;
}
