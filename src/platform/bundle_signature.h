#pragma once

#include <QByteArrayView>

#include <openssl/types.h>

#include <filesystem>
#include <string>

// The signature of an application bundle: every item's relative path, type and mode, with the
// SHA-256 of a file or the target of a link, listed in "Contents/_CodeSignature/CodeResources"
// and signed there with Ed25519. The build signs; installation and updates verify in their own
// process with the key built into the application, never with a program from the bundle under
// verification.
namespace pilo::bundle_signature {

inline constexpr const char* kResourcesPath = "Contents/_CodeSignature/CodeResources";

// Writes the listing of the bundle and its signature with the Ed25519 private key.
// Throws std::runtime_error.
void sign(const std::filesystem::path& bundle, EVP_PKEY& privateKey);

// Empty when the listing is signed by the raw 32-byte public key and matches the bundle exactly;
// otherwise the reason it does not.
std::string verify(const std::filesystem::path& bundle, QByteArrayView publicKey);

}  // namespace pilo::bundle_signature
