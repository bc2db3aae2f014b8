// The account's input rules, the panel's view of the user, the device identifier and the
// session as the keyring holds it: no network, no display.
#include "account/account_rules.h"
#include "account/account_access_token_provider.h"
#include "account/account_texts.h"
#include "account/account_view.h"
#include "account/device_identifier.h"
#include "account/native_phone_account.h"
#include "fakes/fake_keychain.h"
#include "platform/crypto.h"
#include "service/access_token_provider.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pilo {
namespace {

using namespace account_rules;

// The cases show that surrounding whitespace is trimmed, while whitespace inside the number, a +86
// prefix, full-width digits and an embedded newline are all rejected.
TEST(AccountRulesTest, PhoneNumbers) {
    const struct {
        QString typed;
        bool valid;
    } cases[] = {
        {"13812345678", true},
        {"19912345678", true},
        {" \t13812345678\n", true},
        {"12812345678", false},   // second digit 2
        {"1381234567", false},    // 10 digits
        {"138123456789", false},  // 12 digits
        {"23812345678", false},
        {"138 1234 5678", false},
        {"+8613812345678", false},
        {QString::fromUtf8("１３８１２３４５６７８"), false},  // full-width digits
        {"13812345678\n1", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidPhone(c.typed), c.valid) << c.typed.toStdString();
}

TEST(AccountRulesTest, SmsCodes) {
    // Six ASCII digits after trimming; fewer, more, letters, an inner space or full-width digits
    // fail.
    EXPECT_TRUE(isValidCode("123456"));
    EXPECT_TRUE(isValidCode(" 012345\n"));
    EXPECT_FALSE(isValidCode("12345"));
    EXPECT_FALSE(isValidCode("1234567"));
    EXPECT_FALSE(isValidCode("12a456"));
    EXPECT_FALSE(isValidCode("123 456"));
    EXPECT_FALSE(isValidCode(QString::fromUtf8("１２３４５６")));
}

// Length is counted in code points and the text is not trimmed. Each emoji is two UTF-16 units, so
// counting units would wrongly let four emoji (eight units) pass.
TEST(AccountRulesTest, NewPasswordsAreTakenAsTypedWithinEightToSixtyFourCharacters) {
    const QString eight(8, u'a');
    const QString sixtyFour(64, u'a');
    const struct {
        QString password;
        QString confirmation;
        bool valid;
    } cases[] = {
        {eight, eight, true},
        {sixtyFour, sixtyFour, true},
        {QString(7, u'a'), QString(7, u'a'), false},
        {QString(65, u'a'), QString(65, u'a'), false},
        {eight, "aaaaaaab", false},
        {"  abcdef", "  abcdef", true},  // spaces count and are kept
        {"  abcdef", "abcdef", false},
        {"       a", "       a", true},
        // Characters, not UTF-16 units: eight emoji are eight characters.
        {QString::fromUtf8("😀😀😀😀😀😀😀😀"), QString::fromUtf8("😀😀😀😀😀😀😀😀"), true},
        {QString::fromUtf8("😀😀😀😀"), QString::fromUtf8("😀😀😀😀"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isValidNewPassword(c.password, c.confirmation), c.valid)
            << c.password.toStdString() << " / " << c.confirmation.toStdString();
    }
}

TEST(AccountRulesTest, PhonesShowMaskedAndMatchTheBoundOneByTheVisibleDigits) {
    // Only an eleven-character input is masked, as 3 + **** + 4. A value that is already masked
    // comes back unchanged, and the ten-digit and empty ones pass through as they are.
    EXPECT_EQ(displayPhone("13812345678"), "138****5678");
    EXPECT_EQ(displayPhone("138****5678"), "138****5678");
    EXPECT_EQ(displayPhone("1381234567"), "1381234567");
    EXPECT_EQ(displayPhone(""), "");

    // The typed number is trimmed and must be valid, and then only its first three and last four
    // digits are compared. "1385678" matches 13812345678 because 138 and 5678 agree.
    const struct {
        QString typed;
        QString stored;
        bool matches;
    } cases[] = {
        {"13812345678", "138****5678", true},
        {"13899995678", "138****5678", true},
        {" 13812345678 ", "13812345678", true},
        {"13912345678", "138****5678", false},  // first 3 differ
        {"13812345679", "138****5678", false},  // last 4 differ
        {"12812345678", "128****5678", false},  // not a valid number
        {"13812345678", "", false},
        {"13812345678", "1385678", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesBoundPhone(c.typed, c.stored), c.matches)
            << c.typed.toStdString() << " vs " << c.stored.toStdString();
    }
}

TEST(AccountViewTest, SignedInAndSignedOut) {
    const QJsonObject user{{"phone", "13812345678"}};
    const AccountView in = renderAccount(user, false);
    EXPECT_TRUE(in.signedIn);
    EXPECT_EQ(in.phone, "138****5678");
    EXPECT_EQ(in.subtitle, "已通过手机号登录");
    EXPECT_EQ(in.badge, "已登录");
    EXPECT_TRUE(in.passwordEnabled);
    EXPECT_TRUE(in.logoutEnabled);
    EXPECT_EQ(in.buttonToolTip, "我的账号 · 138****5678");

    // With the second argument true, password change and logout are disabled, while the masked
    // phone stays shown.
    const AccountView changing = renderAccount(user, true);
    EXPECT_FALSE(changing.passwordEnabled);
    EXPECT_FALSE(changing.logoutEnabled);
    EXPECT_EQ(changing.phone, "138****5678");

    const AccountView out = renderAccount(std::nullopt, false);
    EXPECT_FALSE(out.signedIn);
    EXPECT_EQ(out.phone, "");
    EXPECT_EQ(out.subtitle, "请通过手机号登录");
    EXPECT_EQ(out.badge, "未登录");
    EXPECT_FALSE(out.passwordEnabled);
    EXPECT_FALSE(out.logoutEnabled);
    EXPECT_EQ(out.buttonToolTip, "我的账号 · 点击登录");

    // A user without a phone string is still signed in, with nothing to show.
    const AccountView noPhone = renderAccount(QJsonObject{{"phone", 138}}, false);
    EXPECT_TRUE(noPhone.signedIn);
    EXPECT_EQ(noPhone.phone, "");
}

TEST(DeviceIdentifierTest, HashesThePrefixedMachineIdInLowerCase) {
    const QByteArray id = "3d1219c7c4c5404aaa1f6d2a48adfda4";
    // The expected value is the SHA-256 hex of the fixed prefix plus the lowercase id. Surrounding
    // whitespace and upper case must map to that same value.
    const QString expected = crypto::sha256Hex("qinghe:notes:device:v1:linux:" + id);
    EXPECT_EQ(deviceIdentifierFromMachineId(id + "\n"), expected);
    EXPECT_EQ(deviceIdentifierFromMachineId(id.toUpper()), expected);
    EXPECT_EQ(deviceIdentifierFromMachineId(" " + id + "\r\n"), expected);
    EXPECT_EQ(expected.size(), 64);
    EXPECT_FALSE(expected.contains(QString::fromLatin1(id))) << "the raw id never leaves";

    // Rejected: empty input, a non-hex word, 31 or 33 characters, a non-hex character, and a
    // dashed form.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("uninitialized\n"), id.left(31), id + "0", id.left(31) + "g",
          QByteArray("3d1219c7-c4c5-404a-aa1f")}) {
        EXPECT_FALSE(deviceIdentifierFromMachineId(bad)) << bad.toStdString();
    }
}

TEST(DeviceIdentifierTest, ReadsTheMachineIdFile) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/machine-id";
    // A machine-id file that does not exist gives no identifier.
    EXPECT_FALSE(readDeviceIdentifier(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    file.close();
    EXPECT_EQ(readDeviceIdentifier(path),
              deviceIdentifierFromMachineId("3d1219c7c4c5404aaa1f6d2a48adfda4"));
}

class StoredSessionTest : public ::testing::Test {
  protected:
    NativePhoneAccount account() {
        // Each call builds a new account over the same temp folder and fake keychain, so it reads
        // whatever store last wrote.
        return NativePhoneAccount(Bundle(folder.path()), keychain, {}, folder.path() + "/none");
    }
    void store(const QByteArray& data) {
        // Writes raw bytes under the exact service and account pair the account reads, so the
        // bytes can be made malformed on purpose.
        keychain.setItem(NativePhoneAccount::kKeychainService, NativePhoneAccount::kKeychainAccount,
                         data);
    }
    QTemporaryDir folder;
    test::FakeKeychain keychain;
};

TEST_F(StoredSessionTest, AnItemThatIsNotAJsonObjectReadsAsSignedOut) {
    // Bytes that are not JSON, a JSON array, and empty bytes all give no user and no token.
    for (const QByteArray& data : {QByteArray("not json"), QByteArray("[1]"), QByteArray("")}) {
        store(data);
        NativePhoneAccount client = account();
        EXPECT_FALSE(client.user()) << data.toStdString();
        EXPECT_FALSE(client.token()) << data.toStdString();
    }
}

TEST_F(StoredSessionTest, TheSessionIsReadOnceAndOnlyAWellShapedTokenIsUsed) {
    const QString token(43, u'a');
    store(QJsonDocument(QJsonObject{{"token", token}, {"user", QJsonObject{{"phone", "1"}}}})
              .toJson(QJsonDocument::Compact));
    NativePhoneAccount client = account();
    EXPECT_EQ(client.user(), (QJsonObject{{"phone", "1"}}));
    EXPECT_EQ(client.token(), token);
    // One keychain read serves both user() and token().
    EXPECT_EQ(keychain.reads, 1);

    // A token that could smuggle a header line never reaches a request.
    store(QJsonDocument(QJsonObject{{"token", token.left(41) + "\r\n"}, {"user", QJsonObject{}}})
              .toJson(QJsonDocument::Compact));
    NativePhoneAccount tampered = account();
    EXPECT_TRUE(tampered.user());
    EXPECT_FALSE(tampered.token());
}

TEST_F(StoredSessionTest, AnUnreadableKeyringIsNoSession) {
    store(QJsonDocument(QJsonObject{{"token", QString(43, u'a')}, {"user", QJsonObject{}}})
              .toJson(QJsonDocument::Compact));
    // The read fails even though an item is stored, and that counts as signed out.
    keychain.readUnavailable = true;
    EXPECT_FALSE(account().user());
}

TEST_F(StoredSessionTest, TranslationRequestsCarryTheSignedInTokenElseTheAnonymousOne) {
    auto client = std::make_shared<NativePhoneAccount>(Bundle(folder.path()), keychain,
                                                       NativePhoneAccount::Limits{});
    AccountAccessTokenProvider tokens(client);
    // With nothing stored, the provider falls back to the anonymous token.
    EXPECT_EQ(tokens.accessToken(), anonymousAccessToken());

    // 43 characters drawn from letters, digits, "_" and "-", the same length as the well-shaped
    // token above.
    const QString token = QStringLiteral("abcdefghijklmnopqrstuvwxyz_-0123456789ABCDE");
    store(QJsonDocument(QJsonObject{{"token", token}, {"user", QJsonObject{}}})
              .toJson(QJsonDocument::Compact));
    auto signedIn = std::make_shared<NativePhoneAccount>(Bundle(folder.path()), keychain,
                                                         NativePhoneAccount::Limits{});
    EXPECT_EQ(AccountAccessTokenProvider(signedIn).accessToken(), token);
}

}  // namespace
}  // namespace pilo
