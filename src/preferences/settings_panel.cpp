/*
 * Builds the settings panel as a fixed-size vertical stack of rows, wires each control to the
 * settings controller, and redraws every control from the controller on each changed signal. User
 * actions arrive only through activated and clicked, which Qt's programmatic setters never emit,
 * so a redraw from the controller does not loop back into it. The shortcut recorder fields are
 * handed to the shortcuts controller, and each sync asks it to refresh them. The update state and
 * message are set from outside through the two setters.
 */
#include "preferences/settings_panel.h"

#include "platform/widgets/pixel_font.h"
#include "preferences/preferences_texts.h"
#include "preferences/settings_controller.h"
#include "preferences/shortcut_recorder_field.h"
#include "preferences/shortcuts_controller.h"
#include "update/update_display.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace pilo {

namespace {

// Only WindowText changes, so the text takes the colour while other roles keep the inherited
// palette.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Every popup and shortcut field is kControlWidth wide, and every row title is kTitleWidth, so the
// controls line up in one column.
constexpr int kControlWidth = 180;
constexpr int kTitleWidth = 105;

}  // namespace

// Qt::Window makes the panel a top-level window even with a parent. CustomizeWindowHint with the
// two hints leaves only a title bar and a close button.
SettingsPanel::SettingsPanel(SettingsController& settings, ShortcutsController& shortcuts,
                             const QString& version, const SettingsLook& look, QWidget* parent,
                             DisplaySession session)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      settings_(settings),
      shortcuts_(shortcuts),
      look_(look) {
    setWindowTitle(QStringLiteral("设置"));
    // Closing the panel hides it; it never ends the application, even with the window folded.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(look_.appIcon);
    setFont(pixelFont(13));
    // Auto-fill is needed for the Window colour set below to paint the background.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, look_.background);
    setPalette(palette);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 20, 22, 18);
    stack->setSpacing(12);
    stack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The panel's size follows its rows, so no empty space is left under the last one, and the
    // update message adds its lines when it shows.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    capitalizationPopup = new QComboBox(this);
    for (const CapitalizationStyle style :
         {CapitalizationStyle::unchanged, CapitalizationStyle::upperFirst,
          CapitalizationStyle::lowerFirst}) {
        // Items go in the enumeration's order, which syncSettingsPanel relies on when it casts a
        // style to an index.
        capitalizationPopup->addItem(capitalizationLabel(style));
    }
    capitalizationPopup->setFixedWidth(kControlWidth);
    stack->addWidget(settingRow(QStringLiteral("英文首字母"), capitalizationPopup));

    zovizadudShortcutField =
        new ShortcutRecorderField(shortcuts_.zovizadudShortcut().label(), this);
    newlineShortcutField = new ShortcutRecorderField(shortcuts_.newlineShortcut().label(), this);
    screenshotShortcutField =
        new ShortcutRecorderField(shortcuts_.screenshotShortcut().label(), this);
    for (ShortcutRecorderField* field :
         {zovizadudShortcutField, newlineShortcutField, screenshotShortcutField}) {
        field->setFixedWidth(kControlWidth);
    }
    stack->addWidget(settingRow(QStringLiteral("翻译快捷键"), zovizadudShortcutField));
    stack->addWidget(settingRow(QStringLiteral("换行快捷键"), newlineShortcutField));
    stack->addWidget(settingRow(QStringLiteral("截图翻译快捷键"), screenshotShortcutField));
    // The shortcuts controller keeps these fields so it can refresh them when
    // syncShortcutRecorderFields runs.
    shortcuts_.setShortcutRecorderFields(zovizadudShortcutField, newlineShortcutField,
                                         screenshotShortcutField);

    auto* hint = new QLabel(preferences_texts::shortcutsHint(session), this);
    hint->setFont(pixelFont(11));
    hint->setWordWrap(true);
    setTextColor(hint, look_.secondaryLabel);
    stack->addWidget(hint);
    if (session == DisplaySession::wayland) {
        screenshotCommandField = new QLineEdit(
            preferences_texts::screenshotCommand(QCoreApplication::applicationFilePath()), this);
        screenshotCommandField->setReadOnly(true);
        screenshotCommandField->setFont(pixelFont(11));
        // The cursor is placed at the start, so a long command shows its beginning rather than its
        // end.
        screenshotCommandField->setCursorPosition(0);
        stack->addWidget(screenshotCommandField);
    }

    auto* versionLabel = new QLabel(QStringLiteral("墨舟 v") + version, this);
    versionLabel->setFont(pixelFont(12));
    setTextColor(versionLabel, look_.secondaryLabel);
    stack->addWidget(versionLabel);

    autoFoldButton = new QCheckBox(QStringLiteral("自动折叠"), this);
    stack->addWidget(autoFoldButton);
    launchAtLoginButton = new QCheckBox(QStringLiteral("登录时启动墨舟"), this);
    stack->addWidget(launchAtLoginButton);

    closeBehaviorPopup = new QComboBox(this);
    // The labels follow the enumeration's order, so the activated index maps straight onto
    // panelCloseBehaviorChanged's table.
    closeBehaviorPopup->addItems(closeBehaviorLabels());
    closeBehaviorPopup->setFixedWidth(kControlWidth);
    stack->addWidget(settingRow(QStringLiteral("关闭窗口时"), closeBehaviorPopup));

    auto* cache = new QWidget(this);
    auto* cacheRow = new QHBoxLayout(cache);
    cacheRow->setContentsMargins(0, 0, 0, 0);
    cacheRow->setSpacing(12);
    clearTranslationCacheButton = new QPushButton(QStringLiteral("清除缓存"), cache);
    translationCacheStatus = new QLabel(cache);
    translationCacheStatus->setFont(pixelFont(11));
    setTextColor(translationCacheStatus, look_.secondaryLabel);
    cacheRow->addWidget(clearTranslationCacheButton);
    cacheRow->addWidget(translationCacheStatus, 1);
    stack->addWidget(cache);

    auto* buttons = new QWidget(this);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    resetButton = new QPushButton(QStringLiteral("恢复默认"), buttons);
    // Starts with the idle title; setUpdateState changes it later.
    updateButton = new QPushButton(update_display::buttonTitle(UpdateState::idle), buttons);
    doneButton = new QPushButton(QStringLiteral("完成"), buttons);
    doneButton->setDefault(true);
    buttonRow->addWidget(resetButton);
    buttonRow->addWidget(updateButton);
    buttonRow->addWidget(doneButton);
    buttonRow->addStretch(1);
    stack->addWidget(buttons);
    updateMessage = new QLabel(this);
    updateMessage->setObjectName(QStringLiteral("updateMessage"));
    // It carries the service's and the updater's messages: never markup.
    updateMessage->setTextFormat(Qt::PlainText);
    updateMessage->setFont(pixelFont(12));
    updateMessage->setWordWrap(true);
    updateMessage->hide();
    stack->addWidget(updateMessage);
    // Holds the panel at its width.
    const QMargins margins = stack->contentsMargins();
    // The spacer's width is kContentWidth minus the margins, 470 - 22 - 22 = 426. With
    // SetFixedSize this makes the panel 470 wide unless a row is wider.
    stack->addItem(new QSpacerItem(kContentWidth - margins.left() - margins.right(), 0,
                                   QSizePolicy::Fixed, QSizePolicy::Fixed));

    // activated fires only on a user's choice. The controller stores it and emits changed, which
    // syncs the panel back.
    connect(capitalizationPopup, &QComboBox::activated, &settings_,
            &SettingsController::panelCapitalizationChanged);
    connect(closeBehaviorPopup, &QComboBox::activated, &settings_,
            &SettingsController::panelCloseBehaviorChanged);
    connect(autoFoldButton, &QCheckBox::clicked, &settings_, &SettingsController::toggleAutoFold);
    // The check box has already flipped, so on is the wanted state. If the service does not
    // follow, the sync after changed restores the real state.
    connect(launchAtLoginButton, &QCheckBox::clicked, &settings_,
            [this](bool on) { settings_.toggleLaunchAtLogin(on); });
    connect(clearTranslationCacheButton, &QPushButton::clicked, &settings_,
            &SettingsController::clearTranslationCache);
    connect(resetButton, &QPushButton::clicked, &settings_, &SettingsController::resetSettings);
    connect(doneButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(&settings_, &SettingsController::changed, this, &SettingsPanel::syncSettingsPanel);
    // Fills every control before the panel first shows.
    syncSettingsPanel();
    // Sized now, so that it can be placed before it first shows.
    stack->activate();
}

SettingsPanel::~SettingsPanel() = default;

QWidget* SettingsPanel::settingRow(const QString& title, QWidget* control) {
    auto* line = new QWidget(this);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(title, line);
    label->setFont(pixelFont(13));
    label->setFixedWidth(kTitleWidth);
    setTextColor(label, look_.ink);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return line;
}

void SettingsPanel::syncSettingsPanel() {
    // Blocking keeps currentIndexChanged and the other signals of the setters below from going out
    // to anything connected to the popups.
    const QSignalBlocker blockClose(closeBehaviorPopup);
    const QSignalBlocker blockCapitalization(capitalizationPopup);
    // The casts depend on the popup order matching the enumerations, for example ask = 0,
    // background = 1, quit = 2.
    closeBehaviorPopup->setCurrentIndex(static_cast<int>(settings_.closeBehavior()));
    capitalizationPopup->setCurrentIndex(static_cast<int>(settings_.capitalization()));
    shortcuts_.syncShortcutRecorderFields();
    launchAtLoginButton->setChecked(settings_.launchAtLogin());
    autoFoldButton->setChecked(settings_.autoFold());
    // Disabled while a clear runs, and enabled again when its completion emits changed.
    clearTranslationCacheButton->setEnabled(!settings_.cacheClearing());
    translationCacheStatus->setText(settings_.translationCacheStatus());
}

void SettingsPanel::setUpdateState(UpdateState state) {
    updateButton->setText(update_display::buttonTitle(state));
    updateButton->setEnabled(update_display::buttonEnabled(state));
}

void SettingsPanel::setUpdateMessage(const QString& text, bool error) {
    updateMessage->setText(text);
    setTextColor(updateMessage, error ? look_.systemRed : look_.secondaryLabel);
    updateMessage->setVisible(!text.isEmpty());
}

void SettingsPanel::setStaysOnTop(bool onTop) {
    // Returns early when the flag already matches, because setWindowFlag on a visible window hides
    // it.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Shows again only if the panel was visible, so a hidden panel stays hidden.
    if (visible) show();
}

void SettingsPanel::keyPressEvent(QKeyEvent* event) {
    // Only Escape without modifiers hides the panel; Escape with modifiers, like every other key,
    // goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pilo
