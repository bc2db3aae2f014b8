#pragma once

#include <array>
#include <filesystem>
#include <string>

// The signature of an application bundle: every item's relative path, type and mode, with the
// SHA-256 of a file or the target of a link, listed in "Contents/_CodeSignature/CodeResources"
// and signed there with Ed25519.
namespace pilo::codesign {

using PublicKey = std::array<unsigned char, 32>;

inline constexpr const char* kResourcesPath = "Contents/_CodeSignature/CodeResources";

// Writes the listing of the bundle and its signature with the private key (PEM file).
// Throws std::runtime_error.
void signBundle(const std::filesystem::path& bundle, const std::filesystem::path& privateKeyPem);

// Empty when the listing is signed by the key and matches the bundle exactly; otherwise the
// reason it does not.
std::string verifyBundle(const std::filesystem::path& bundle, const PublicKey& key);

}  // namespace pilo::codesign
