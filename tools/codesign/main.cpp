// pilo-codesign: signs an application bundle, or verifies one against the key built in.
//   pilo-codesign --sign PRIVATE_KEY.pem BUNDLE
//   pilo-codesign --verify [--deep] [--strict] BUNDLE
// Exit status: 0 signed or valid, 1 not valid or signing failed, 2 wrong usage.
#include "codesign/code_resources.h"
#include "codesign_public_key.h"

#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 3 && arguments[0] == "--sign") {
        try {
            pilo::codesign::signBundle(arguments[2], arguments[1]);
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
        pilo::codesign::verifyBundle(arguments.back(), pilo::codesign::kBuiltInPublicKey);
    if (reason.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", arguments.back().c_str(), reason.c_str());
    return 1;
}
