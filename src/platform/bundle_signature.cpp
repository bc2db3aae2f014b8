/*
 * Signs and verifies a bundle through a text listing. scan walks the bundle without following
 * links and records, sorted by path, each item's type, permission bits, a SHA-256 for files or the
 * target for links, and its escaped relative path. sign writes that listing plus an Ed25519
 * signature to the file at kResourcesPath. verify checks the signature over the stored listing,
 * then rescans and compares byte for byte; it returns an empty string on success, otherwise the
 * first difference or the failure.
 */
#include "platform/bundle_signature.h"

#include "platform/bundle_files.h"
#include "platform/crypto.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pilo::bundle_signature {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "pilo-codesign-resources 1\n";
constexpr const char* kSignaturePrefix = "signature ";
constexpr qint64 kMaxResourcesBytes = 64 << 20;

// Accepts only lower-case hex, the form toHex writes; an odd length or any other character fails.
// Example: "0aff" appends 10 and 255.
bool unhex(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.size() % 2 != 0) return false;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return true;
}

// Names hold any bytes; a field never holds a space, a line break or a stray '%'.
std::string encodeField(const std::string& raw) {
    std::string text;
    for (const unsigned char c : raw) {
        if (c <= 0x20 || c >= 0x7f || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// The item was listed as a regular file; whatever is there now must still be one.
std::string fileDigest(const fs::path& path, const std::string& relative) {
    // The path is opened from the current folder, so only its last component is never followed. An
    // item replaced by a non-regular file since the lstat makes the read fail.
    const UniqueFd file = bundle_files::openRegularFile(AT_FDCWD, QByteArray(path.c_str()));
    if (!file) throw std::runtime_error("cannot read " + relative);
    crypto::Sha256 hash;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot read " + relative);
        }
        hash.update(QByteArrayView(buffer.data(), n));
    }
    return hash.finish().toHex().toStdString();
}

// One line per item, keyed by relative path; the listing itself is left out. Links are listed,
// never followed.
std::map<std::string, std::string> scan(const fs::path& bundle) {
    // stat follows a link, so a bundle path that is a link to a folder is accepted.
    struct stat root {};
    if (::stat(bundle.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) {
        throw std::runtime_error("not a bundle folder: " + bundle.string());
    }
    std::map<std::string, std::string> lines;
    std::error_code error;
    fs::recursive_directory_iterator it(bundle, fs::directory_options::none, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& item = it->path();
        // The relative path drops the bundle prefix and its slash. The resources file is skipped
        // so the signature does not cover itself.
        const std::string relative = item.native().substr(bundle.native().size() + 1);
        if (relative == kResourcesPath) continue;
        struct stat info {};
        if (::lstat(item.c_str(), &info) != 0) throw std::runtime_error("cannot read " + relative);
        char mode[8];
        // The mode is the low twelve bits as four octal digits. Example line for a file: f 0644
        // <sha256 hex> Contents/Info.plist.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        const std::string name = encodeField(relative);
        if (S_ISDIR(info.st_mode)) {
            lines[relative] = std::string("d ") + mode + ' ' + name;
        } else if (S_ISREG(info.st_mode)) {
            lines[relative] =
                std::string("f ") + mode + ' ' + fileDigest(item, relative) + ' ' + name;
        } else if (S_ISLNK(info.st_mode)) {
            const fs::path target = fs::read_symlink(item, error);
            if (error) throw std::runtime_error("cannot read " + relative);
            lines[relative] =
                std::string("l ") + mode + ' ' + encodeField(target.native()) + ' ' + name;
        } else {
            // Anything other than a folder, regular file or link, such as a FIFO or a device,
            // makes the scan fail.
            throw std::runtime_error("unsupported item " + relative);
        }
    }
    if (error) throw std::runtime_error("cannot read " + bundle.string() + ": " + error.message());
    return lines;
}

// std::map orders the lines by raw path, so the same tree always yields the same text.
std::string listing(const std::map<std::string, std::string>& lines) {
    std::string text = kHeader;
    for (const auto& [path, line] : lines) text += line + '\n';
    return text;
}

std::string readResources(const fs::path& path) {
    const auto bytes =
        bundle_files::readRegularFile(QFile::decodeName(path.c_str()), kMaxResourcesBytes);
    if (!bytes) throw std::runtime_error("code signature missing or invalid");
    return bytes->toStdString();
}

std::map<std::string, std::string> linesByPath(const std::string& text) {
    std::map<std::string, std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) lines[line.substr(line.rfind(' ') + 1)] = line;
    return lines;
}

// Reports the first listed path that is missing or changed, in path order, then the first path
// that was not listed. The generic text covers listings that match line by line yet still differ
// as text.
std::string describeDifference(const std::string& signedText, const std::string& actualText) {
    const auto listed = linesByPath(signedText);
    const auto actual = linesByPath(actualText);
    for (const auto& [path, line] : listed) {
        const auto it = actual.find(path);
        if (it == actual.end()) return "missing: " + path;
        if (it->second != line) return "modified: " + path;
    }
    for (const auto& [path, line] : actual) {
        if (!listed.count(path)) return "added: " + path;
    }
    return "listing does not match the bundle";
}

// Example: /x/Pilo.app/ has no file name and becomes /x/Pilo.app; the root is kept as it is.
fs::path withoutTrailingSlash(fs::path bundle) {
    while (!bundle.has_filename() && bundle.has_parent_path() && bundle != bundle.root_path()) {
        bundle = bundle.parent_path();
    }
    return bundle;
}

}  // namespace

void sign(const fs::path& bundlePath, EVP_PKEY& privateKey) {
    const fs::path bundle = withoutTrailingSlash(bundlePath);
    const fs::path folder = bundle / fs::path(kResourcesPath).parent_path();
    std::error_code error;
    // The folder is created before the scan, so verify, scanning the same tree, lists it too.
    fs::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot create " + folder.string());
    const fs::path target = bundle / kResourcesPath;
    const fs::path temporary = target.string() + ".tmp";
    // A stale temporary is removed first so it does not appear in the signed scan.
    fs::remove(temporary, error);
    const std::string text = listing(scan(bundle));

    const auto signature = crypto::ed25519Sign(privateKey, QByteArrayView(text));
    if (!signature) throw std::runtime_error("not an Ed25519 private key");
    // The file holds the header, the listing lines, then one line of "signature " followed by the
    // hex signature and a newline.
    const std::string contents = text + kSignaturePrefix + signature->toHex().toStdString() + '\n';

    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << contents;
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    ::chmod(temporary.c_str(), 0644);
    // The text is written under a temporary name and renamed, so the resources file is replaced
    // whole.
    fs::rename(temporary, target, error);
    if (error) throw std::runtime_error("cannot write " + target.string());
}

std::string verify(const fs::path& bundlePath, QByteArrayView publicKey) {
    const fs::path bundle = withoutTrailingSlash(bundlePath);
    try {
        const std::string contents = readResources(bundle / kResourcesPath);
        // Finds the last signature line. An empty file fails the header test before back() is
        // reached.
        const size_t at = contents.rfind(std::string("\n") + kSignaturePrefix);
        if (contents.rfind(kHeader, 0) != 0 || at == std::string::npos || contents.back() != '\n') {
            return "code signature malformed";
        }
        // signedText ends with the newline before the signature line, which is exactly what
        // listing produced at signing.
        const std::string signedText = contents.substr(0, at + 1);
        const size_t signatureStart = at + 1 + std::string(kSignaturePrefix).size();
        std::vector<unsigned char> signature;
        // The hex runs from just after the prefix up to, but not including, the final newline.
        if (!unhex(contents.substr(signatureStart, contents.size() - 1 - signatureStart),
                   signature)) {
            return "code signature malformed";
        }

        // The signature is checked before the scan, so a forged listing never reaches the
        // comparison.
        if (!crypto::ed25519Verify(publicKey, QByteArrayView(signedText),
                                   QByteArrayView(signature))) {
            return "signature does not verify";
        }

        const std::string actual = listing(scan(bundle));
        // Any change to the tree since signing changes the text, so an unequal scan means the
        // bundle was altered.
        if (actual != signedText) return describeDifference(signedText, actual);
        return {};
    } catch (const std::exception& error) {
        // Errors from reading or scanning, including a missing resources file, come back as the
        // text of the failure.
        return error.what();
    }
}

}  // namespace pilo::bundle_signature
