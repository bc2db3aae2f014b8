/*
 * Wraps libsodium for the account service: Argon2id password hashing and verification, each
 * holding one of two global hashing slots, plus random tokens, digit codes, hex bytes and SHA-256
 * digests. initializeSecrets has to succeed before any of the other calls are made.
 */
#include "server/accounts/secrets.h"

#include <sodium.h>

#include <array>
#include <semaphore>
#include <stdexcept>

namespace pilo::server {
namespace {

// Each hash takes 64 MiB: a burst of logins may not take the memory of one per worker.
std::counting_semaphore<> hashingSlots(2);

// The constructor blocks until a slot is free, so a third concurrent hash or verification waits
// instead of taking its memory; the destructor hands the slot back.
struct HashingSlot {
    HashingSlot() { hashingSlots.acquire(); }
    ~HashingSlot() { hashingSlots.release(); }
    HashingSlot(const HashingSlot&) = delete;
    HashingSlot& operator=(const HashingSlot&) = delete;
};

// sodium_bin2hex writes a terminating NUL, hence the extra byte that pop_back removes; 32 bytes
// give 64 characters.
std::string hex(const unsigned char* data, size_t size) {
    std::string text(size * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), data, size);
    text.pop_back();
    return text;
}

}  // namespace

void initializeSecrets() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::optional<std::string> hashPassword(std::string_view password) {
    std::array<char, crypto_pwhash_STRBYTES> out{};
    const HashingSlot slot;
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), kPasswordOpsLimit,
                              kPasswordMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    // out starts zero-filled and the library NUL-terminates the encoded string, so the string
    // constructor stops at its end.
    return std::string(out.data());
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    const HashingSlot slot;
    // The stored string carries its own salt and parameters, so a hash made with other limits
    // still verifies.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

void verifyNothing(std::string_view password) {
    // The decoy is hashed once, on the first call; if that hash fails, it stays empty and later
    // calls return without spending any time.
    static const std::string decoy = hashPassword("decoy password").value_or("");
    if (!decoy.empty()) verifyPassword(decoy, password);
}

std::string newToken() {
    std::array<unsigned char, 32> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string text(
        sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length leaves room for a NUL; cutting at it leaves 43 characters for 32 bytes.
    text.resize(text.find('\0'));
    return text;
}

std::string sha256Hex(std::string_view data) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()),
                       data.size());
    return hex(digest.data(), digest.size());
}

std::string randomDigits(int count) {
    std::string digits;
    // randombytes_uniform(10) gives each digit 0 to 9 with equal chance; a count of 0 or less
    // yields an empty string.
    for (int i = 0; i < count; ++i) digits += char('0' + randombytes_uniform(10));
    return digits;
}

std::string randomHex(int bytes) {
    std::string buffer(size_t(bytes), '\0');
    randombytes_buf(buffer.data(), buffer.size());
    return hex(reinterpret_cast<const unsigned char*>(buffer.data()), buffer.size());
}

}  // namespace pilo::server
