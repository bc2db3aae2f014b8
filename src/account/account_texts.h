/*
 * Holds every user-facing string of the account client, its dialogs and the panel as inline
 * constants, so each has one definition across all translation units. The numbers some of them
 * quote (11-digit phone, 6-digit code, 8 to 64 characters) repeat limits enforced in
 * account_rules, so a change to a rule needs the matching text changed as well.
 */
#pragma once

#include <QString>

// What the account client, its dialogs and the account panel say, in one place.
namespace pilo::account_texts {

// The client's errors.
inline const QString kHttpErrorDomain = QStringLiteral("PiloPhoneAccountHTTP");
// Raised by NativePhoneAccount::call when no device identifier can be read from the machine-id
// file.
inline const QString kDeviceUnavailable = QStringLiteral("无法识别当前设备，请检查系统权限。");
// Also used when a transfer ends without a response or the answer exceeds the size limit, and not
// only for real timeouts.
inline const QString kTimeout = QStringLiteral("账号连接超时，请稍后重试。");
inline const QString kVerificationFailed = QStringLiteral("账号验证失败，请重新登录。");
// Raised when a login call succeeds but isValidLoginAnswer rejects the answer.
inline const QString kBadLoginAnswer = QStringLiteral("登录响应异常，请重试。");
// Raised when writing the session to the keyring returns anything but success, so the login fails
// instead of lasting only for this run.
inline const QString kCannotSave = QStringLiteral("无法保存登录状态，请检查密钥环权限。");
// Raised only when removing the session reports the keyring as unavailable.
inline const QString kCannotClear = QStringLiteral("无法清除本机登录状态。");

// Flows and the panel.
inline const QString kWaitForCurrent = QStringLiteral("请等待当前操作完成。");
// A single message for the whole login dialog, unlike the per-field kBadPhone and kAgreementNeeded
// below.
inline const QString kInvalidPhoneOrAgreement = QStringLiteral("请填写正确手机号并同意协议。");
inline const QString kSendingCode = QStringLiteral("正在发送验证码…");
inline const QString kBadChallenge = QStringLiteral("验证码响应异常。");
inline const QString kBoundPhoneMismatch = QStringLiteral("请填写当前账号绑定的完整手机号。");
// A summary for the whole new-password dialog; the per-field versions are kBadCode,
// kBadPasswordLength and kPasswordsDiffer.
inline const QString kBadCodeOrPassword =
    QStringLiteral("请输入 6 位验证码和 8～64 位密码，并确保两次密码一致。");
// Beside the field the mistake is in; the dialog stays open.
inline const QString kBadPhone = QStringLiteral("请填写正确的 11 位手机号。");
inline const QString kAgreementNeeded =
    QStringLiteral("请先阅读并勾选同意用户服务协议和隐私政策。");
inline const QString kBadCode = QStringLiteral("请输入 6 位数字验证码。");
inline const QString kBadPasswordLength = QStringLiteral("密码需为 8～64 位。");
inline const QString kPasswordsDiffer = QStringLiteral("两次输入的密码不一致。");
inline const QString kProcessing = QStringLiteral("正在处理，请稍候…");
inline const QString kSignedIn = QStringLiteral("登录成功。");
inline const QString kSignedOut = QStringLiteral("已退出登录。");
inline const QString kPasswordUpdated = QStringLiteral("密码已更新。");

// The panel.
inline const QString kPanelTitle = QStringLiteral("我的账号");
inline const QString kAccountName = QStringLiteral("青禾账号");
inline const QString kSignedInSubtitle = QStringLiteral("已通过手机号登录");
inline const QString kSignedOutSubtitle = QStringLiteral("请通过手机号登录");
inline const QString kSignedInBadge = QStringLiteral("已登录");
inline const QString kSignedOutBadge = QStringLiteral("未登录");
inline const QString kPhoneRow = QStringLiteral("绑定手机");
inline const QString kPasswordRow = QStringLiteral("账号密码");
inline const QString kPasswordButton = QStringLiteral("设置 / 修改");
inline const QString kLogoutButton = QStringLiteral("退出登录");
inline const QString kServiceLink = QStringLiteral("用户服务协议");
inline const QString kPrivacyLink = QStringLiteral("隐私政策");
inline const QString kCaption = QStringLiteral("青禾系列 · 墨舟");
// renderAccount appends the display (masked) phone to this prefix when signed in.
inline const QString kButtonToolTipPrefix = QStringLiteral("我的账号 · ");
inline const QString kButtonToolTipSignedOut = QStringLiteral("我的账号 · 点击登录");

// The dialogs.
inline const QString kLoginTitle = QStringLiteral("手机号注册 / 登录");
inline const QString kLoginInformative = QStringLiteral(
    "登录状态保存在本机的系统密钥环中，重启或重新安装墨舟后仍然有效，"
    "退出登录或重置密码后失效。");
inline const QString kPhonePlaceholder = QStringLiteral("手机号");
inline const QString kAgreement = QStringLiteral("我已阅读并同意用户服务协议和隐私政策");
inline const QString kGetCode = QStringLiteral("获取验证码");
inline const QString kPasswordLogin = QStringLiteral("密码登录");
inline const QString kOk = QStringLiteral("好");
inline const QString kCancel = QStringLiteral("取消");
inline const QString kEnterCodeTitle = QStringLiteral("输入短信验证码");
inline const QString kSecretInformative = QStringLiteral("登录后将自动保存此设备的登录状态。");
inline const QString kSignIn = QStringLiteral("注册 / 登录");
inline const QString kResetTitle = QStringLiteral("设置 / 修改账号密码");
// The %1 is filled in with QString::arg.
inline const QString kResetInformativeFormat =
    QStringLiteral("绑定手机：%1。请填写完整手机号并获取验证码，修改密码后其他设备需重新登录。");
inline const QString kBoundPhonePlaceholder = QStringLiteral("绑定的完整手机号");
inline const QString kNewPasswordTitle = QStringLiteral("验证手机号并设置密码");
inline const QString kNewPasswordInformative = QStringLiteral("输入短信验证码和 8～64 位新密码。");
inline const QString kCodePlaceholder = QStringLiteral("6 位短信验证码");
inline const QString kNewPasswordPlaceholder = QStringLiteral("新密码（8～64 位）");
inline const QString kConfirmPasswordPlaceholder = QStringLiteral("再次输入新密码");
inline const QString kConfirmChange = QStringLiteral("确认修改");
inline const QString kLogoutTitle = QStringLiteral("退出当前账号？");
inline const QString kLogoutInformative =
    QStringLiteral("本地译文缓存会清除，输入中的文字会保留。您可以随时重新登录。");

}  // namespace pilo::account_texts
