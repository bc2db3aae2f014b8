#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pilo::server {

// Argon2id through libsodium's crypto_pwhash: 3 passes over 64 MiB, one lane; the stored
// string carries its salt and parameters, so stronger ones can come later.
constexpr unsigned long long kPasswordOpsLimit = 3;
constexpr size_t kPasswordMemLimit = 64u * 1024 * 1024;

// Throws std::runtime_error when libsodium cannot start (no entropy source).
void initializeSecrets();

// The encoded Argon2id hash; none when the memory could not be had.
std::optional<std::string> hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// Spends the time of a verification, so that an unknown phone answers as slowly as a known one.
void verifyNothing(std::string_view password);

// 32 bytes from the system's CSPRNG as 43 characters of unpadded URL-safe base64.
std::string newToken();
// Lower-case hexadecimal SHA-256.
std::string sha256Hex(std::string_view data);
// A number of decimal digits, uniformly from the CSPRNG.
std::string randomDigits(int count);
// Random bytes as lower-case hexadecimal.
std::string randomHex(int bytes);

}  // namespace pilo::server
