// Entry point of the keyring tests: the whole run sees one keyring session, in the mode the
// executable was built for (the bus connections cannot change within a process).
#include "support/keyring_session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <memory>

namespace pilo::test {
KeyringSession* keyringSession = nullptr;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no keyring.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::unique_ptr<pilo::test::KeyringSession> session;
    try {
        session = std::make_unique<pilo::test::KeyringSession>(
            pilo::test::KeyringSession::Mode::PILO_KEYRING_MODE);
    } catch (const std::exception& error) {
        std::cerr << "no keyring for the tests: " << error.what() << std::endl;
        return 1;
    }
    pilo::test::keyringSession = session.get();
    const int result = RUN_ALL_TESTS();
    pilo::test::keyringSession = nullptr;
    return result;
}
