/*
 * Lets the user link the diary to a calendar server and follows the engine's work. Connect checks
 * the typed login, keeps it in found, foundServer, foundUser and foundPassword, and asks the
 * engine for calendars; choosing one from the list switches sync on with that saved login. The
 * engine answers through signals wired in connectEngine, and each answer ends in showAccount,
 * showReport or setStatus. A disabled connect button marks a calendar search under way, which
 * done() cancels on close.
 */
#include "syncwindow/syncdialog.h"

#include "sync/serveraddress.h"
#include "syncwindow/syncreporttext.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Action buttons never become the default on focus, so Enter in the fields keeps reaching the
// connect button.
QPushButton *addButton(QDialogButtonBox *box, const char *objectName, const QString &text)
{
    QPushButton *button = box->addButton(text, QDialogButtonBox::ActionRole);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    return button;
}

// The field is parented to the form's widget, so the form must already sit in the dialog's layout,
// as buildForm ensures by adding it before the first field.
QLineEdit *addField(QFormLayout *form, const char *objectName, const QString &label)
{
    auto *field = new QLineEdit(form->parentWidget());
    field->setObjectName(QString::fromLatin1(objectName));
    form->addRow(label, field);
    return field;
}

} // namespace

SyncDialog::SyncDialog(SyncEngine &engine, QWidget *parent)
    : QDialog(parent)
    , engine(engine)
{
    setObjectName(QStringLiteral("syncDialog"));
    setWindowTitle(QStringLiteral("Синхронизация"));
    // The widgets must exist before the engine's signals are connected and before showAccount and
    // showSessionOnly fill them.
    buildForm();
    connectEngine();
    showAccount();
    showSessionOnly(engine.passwordKeptForSessionOnly());
    // A sync under way wins over the last report; with sync on and no report yet, only the
    // calendar's name shows; with sync off, showAccount has already put its prompt there.
    if (engine.isRunning())
        setStatus(SyncReportText::running());
    else if (engine.isOn() && engine.lastReport())
        showReport(*engine.lastReport());
    else if (engine.isOn())
        setStatus(QStringLiteral("Синхронизация включена: календарь «%1».").arg(engine.calendarName()));
}

void SyncDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("Заметки дневника появятся в календаре на сервере CalDAV (Nextcloud, "
                                            "Radicale, Яндекс, iCloud…), а события из него — в дневнике."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *form = new QFormLayout;
    // Some desktop styles keep form fields at their size hint: these fill
    // the dialog's width whatever the style.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form);
    server = addField(form, "syncServer", QStringLiteral("&Адрес сервера:"));
    server->setPlaceholderText(QStringLiteral("https://cloud.example.org"));
    user = addField(form, "syncUser", QStringLiteral("&Пользователь:"));
    password = addField(form, "syncPassword", QStringLiteral("Па&роль:"));
    password->setEchoMode(QLineEdit::Password);
    connectButton = new QPushButton(QStringLiteral("Подключить"), this);
    connectButton->setObjectName(QStringLiteral("syncConnect"));
    // Enter in the fields logs in.
    connectButton->setDefault(true);
    form->addRow(QString(), connectButton);
    calendar = new QComboBox(this);
    calendar->setObjectName(QStringLiteral("syncCalendar"));
    // The placeholder shows while the index is -1, that is, before any calendar is listed or
    // chosen.
    calendar->setPlaceholderText(QStringLiteral("Сначала нажмите «Подключить»"));
    calendar->setEnabled(false);
    form->addRow(QStringLiteral("&Календарь:"), calendar);

    sessionOnlyNote = new QLabel(QStringLiteral("На этом компьютере нет хранилища паролей: пароль хранится только до "
                                                "закрытия программы, при следующем запуске его спросят снова."),
        this);
    sessionOnlyNote->setObjectName(QStringLiteral("syncSessionOnly"));
    sessionOnlyNote->setWordWrap(true);
    layout->addWidget(sessionOnlyNote);

    status = new QLabel(this);
    status->setObjectName(QStringLiteral("syncStatus"));
    status->setWordWrap(true);
    // Plain text keeps reasons from the engine from being read as rich text markup.
    status->setTextFormat(Qt::PlainText);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);
    allowDeletesButton = new QPushButton(this);
    allowDeletesButton->setObjectName(QStringLiteral("syncAllowDeletes"));
    allowDeletesButton->hide();
    layout->addWidget(allowDeletesButton, 0, Qt::AlignLeft);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    nowButton = addButton(buttons, "syncNow", QStringLiteral("Синхронизировать сейчас"));
    offButton = addButton(buttons, "syncOff", QStringLiteral("Отключить"));
    layout->addWidget(buttons);

    connect(connectButton, &QPushButton::clicked, this, &SyncDialog::connectAccount);
    // activated fires only on the user's own choice and not on setCurrentIndex, so showCalendars
    // marking the typed calendar does not switch sync on by itself.
    connect(calendar, QOverload<int>::of(&QComboBox::activated), this, &SyncDialog::chooseCalendar);
    connect(nowButton, &QPushButton::clicked, this, &SyncDialog::syncNowPressed);
    connect(offButton, &QPushButton::clicked, this, &SyncDialog::switchOffPressed);
    // Hidden at once, so one click confirms the held deletes only once.
    connect(allowDeletesButton, &QPushButton::clicked, this, [this] {
        allowDeletesButton->hide();
        engine.syncAllowingDeletes();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SyncDialog::connectEngine()
{
    connect(&engine, &SyncEngine::calendarsFound, this, &SyncDialog::showCalendars);
    connect(&engine, &SyncEngine::calendarSearchFailed, this, &SyncDialog::showSearchFailure);
    connect(&engine, &SyncEngine::started, this, [this] { setStatus(SyncReportText::running()); });
    connect(&engine, &SyncEngine::finished, this, &SyncDialog::showReport);
    connect(&engine, &SyncEngine::passwordKeptForSessionOnlyChanged, this, &SyncDialog::showSessionOnly);
    connect(&engine, &SyncEngine::switchedOn, this, [this] {
        // The engine now holds the login, so the typed and the saved password are dropped.
        foundPassword.clear();
        password->clear();
        showAccount();
        setStatus(QStringLiteral("Синхронизация включена: календарь «%1».").arg(engine.calendarName()));
    });
    connect(&engine, &SyncEngine::switchedOff, this, [this] {
        showAccount();
        setStatus(QStringLiteral("Синхронизация отключена. Все заметки остались в дневнике."));
    });
    // The fields go back to the account the engine still has, and the reason replaces the status.
    connect(&engine, &SyncEngine::accountChangeFailed, this, [this](const QString &reason) {
        showAccount();
        setStatus(reason);
    });
}

QString SyncDialog::loginProblem(const QUrl &url) const
{
    // Checks run in the form's order: server, its address, user, password. The password is not
    // trimmed, so spaces count; a single space passes.
    if (server->text().trimmed().isEmpty())
        return QStringLiteral("Введите адрес сервера.");
    if (!url.isValid())
        return QStringLiteral("«%1» не похож на адрес сервера: введите его так, как в браузере, "
                              "например https://cloud.example.org.")
            .arg(server->text().trimmed());
    if (user->text().trimmed().isEmpty())
        return QStringLiteral("Введите имя пользователя.");
    if (password->text().isEmpty())
        return QStringLiteral("Введите пароль.");
    return QString();
}

void SyncDialog::connectAccount()
{
    // ServerAddress turns the typed text into a URL; an invalid result is reported by
    // loginProblem.
    const QUrl url = ServerAddress::fromTyped(server->text());
    const QString problem = loginProblem(url);
    if (!problem.isEmpty()) {
        setStatus(problem);
        return;
    }

    // The login is saved apart from the fields, so editing them while the search runs cannot
    // change what chooseCalendar switches on with.
    foundServer = url;
    foundUser = user->text().trimmed();
    foundPassword = password->text();
    found.clear();
    calendar->clear();
    calendar->setEnabled(false);
    // A disabled connect button marks the search as running; showCalendars, showSearchFailure and
    // done() enable it again.
    connectButton->setEnabled(false);
    setStatus(QStringLiteral("Подключение к %1…").arg(url.host()));
    engine.findCalendars(foundServer, foundUser, foundPassword);
}

void SyncDialog::showCalendars(const QVector<SyncCalendar> &calendars)
{
    connectButton->setEnabled(true);
    found = calendars;
    calendar->clear();
    for (const SyncCalendar &each : calendars)
        calendar->addItem(each.name.isEmpty() ? each.url.path() : each.name);
    // Nothing is chosen until the pupil chooses: that switches sync on. The
    // calendar whose own address was typed stands ready to be chosen.
    calendar->setCurrentIndex(-1);
    // If several calendars are marked typed, the last one stays selected.
    for (int i = 0; i < calendars.size(); ++i) {
        if (calendars.at(i).typed)
            calendar->setCurrentIndex(i);
    }
    calendar->setEnabled(!calendars.isEmpty());
    if (calendars.isEmpty()) {
        // Without calendars the password is dropped, so chooseCalendar refuses any index until the
        // next connect.
        foundPassword.clear();
        setStatus(QStringLiteral("На сервере нет ни одного календаря, в который можно записывать события."));
    } else {
        calendar->setPlaceholderText(QStringLiteral("Выберите календарь"));
        setStatus(QStringLiteral("Выберите календарь: с ним будут синхронизироваться заметки."));
        calendar->setFocus();
    }
}

void SyncDialog::showSearchFailure(const QString &reason)
{
    connectButton->setEnabled(true);
    foundPassword.clear();
    setStatus(reason);
}

void SyncDialog::chooseCalendar(int index)
{
    // Refuses an index outside the list, and a login whose password was dropped after a failure,
    // an empty result, a switch-on or a switch-off.
    if (index < 0 || index >= found.size() || foundPassword.isEmpty())
        return;
    setStatus(QStringLiteral("Включение синхронизации с календарём «%1»…").arg(calendar->itemText(index)));
    engine.switchOn(foundServer, foundUser, foundPassword, found.at(index));
}

void SyncDialog::syncNowPressed()
{
    if (!engine.isOn()) {
        setStatus(QStringLiteral("Сначала подключите календарь."));
        return;
    }
    // A password typed here answers askForPassword: it goes to the engine and leaves the field
    // before the sync starts.
    if (!password->text().isEmpty()) {
        engine.storePassword(password->text());
        password->clear();
        emit passwordGiven();
    }
    engine.syncNow();
}

void SyncDialog::switchOffPressed()
{
    // The saved login is dropped before the engine switches off, so a late choice in the list
    // cannot switch sync on again.
    found.clear();
    foundPassword.clear();
    password->clear();
    engine.switchOff();
}

void SyncDialog::askForPassword()
{
    setStatus(QStringLiteral("Введите пароль от сервера %1 и нажмите «Синхронизировать сейчас».")
                  .arg(engine.serverUrl().host()));
    show();
    raise();
    activateWindow();
    password->setFocus();
}

void SyncDialog::done(int result)
{
    // A disabled connect button means a calendar search is running: it is cancelled and the form
    // is put back to the engine's account before the dialog closes.
    if (!connectButton->isEnabled()) {
        engine.cancelSearch();
        connectButton->setEnabled(true);
        foundPassword.clear();
        status->clear();
        showAccount();
    }
    QDialog::done(result);
}

// The fields and buttons as the account stands in the diary.
void SyncDialog::showAccount()
{
    const bool on = engine.isOn();
    if (on) {
        server->setText(engine.serverUrl().toString());
        user->setText(engine.userName());
        found.clear();
        calendar->clear();
        calendar->addItem(engine.calendarName());
        calendar->setCurrentIndex(0);
        calendar->setEnabled(false);
    } else if (found.isEmpty()) {
        calendar->clear();
        calendar->setPlaceholderText(QStringLiteral("Сначала нажмите «Подключить»"));
        calendar->setEnabled(false);
    }
    nowButton->setEnabled(on);
    offButton->setEnabled(on);
    // A prompt fills only an empty status, so a failure reason already shown stays.
    if (!on && status->text().isEmpty())
        setStatus(QStringLiteral("Введите адрес сервера, имя и пароль и нажмите «Подключить»."));
}

void SyncDialog::showReport(const SyncReport &report)
{
    setStatus(SyncReportText::status(report));
    // The button's text carries the number held back, say 3; the button shows only when that
    // number is above zero.
    allowDeletesButton->setText(QStringLiteral("Удалить эти заметки (%1) и продолжить").arg(report.heldDeletes));
    allowDeletesButton->setVisible(report.heldDeletes > 0);
}

void SyncDialog::showSessionOnly(bool sessionOnly)
{
    sessionOnlyNote->setVisible(sessionOnly);
}

void SyncDialog::setStatus(const QString &text)
{
    status->setText(text);
}
