// Entry point of the keyring tests: the whole run sees one keyring session, in the mode the
// executable was built for (the bus connections cannot change within a process).
#include "support/keyring_session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace pilo::test {
KeyringSession* keyringSession = nullptr;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no keyring.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    pilo::test::KeyringSession session(pilo::test::KeyringSession::Mode::PILO_KEYRING_MODE);
    pilo::test::keyringSession = &session;
    const int result = RUN_ALL_TESTS();
    pilo::test::keyringSession = nullptr;
    return result;
}
