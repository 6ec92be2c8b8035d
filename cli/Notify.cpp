// SPDX-License-Identifier: MIT
#include "cli/Notify.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdlib>

#include "cli/Texts.h"

namespace Glyphmill::Cli {
namespace {

// How long a notification service may take to answer: the tool runs under
// a key, and a desktop without one must not make the key slow.
constexpr int AnswerMs = 1000;
// How long the notification stays: long enough to read one line.
constexpr int ShownMs = 4000;
// The name of the tool's own connection to the bus.
constexpr const char* ConnectionName = "glyphmill-recode-notify";
// The key that servers which replace by tag instead of by id (notify-osd,
// dunst) group the tool's notifications under.
constexpr const char* StackTag = "glyphmill-recode";

} // namespace

std::string SessionBusAddress()
{
    const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string address = set != nullptr && *set != '\0' ? set : "unix:runtime=yes";
    return address.find("autolaunch:") == std::string::npos ? address : std::string();
}

std::uint32_t Notify(const std::string& body, std::uint32_t replaces)
{
    const std::string address = SessionBusAddress();
    if (address.empty() || QCoreApplication::instance() == nullptr)
        return 0;
    std::uint32_t id = 0;
    {
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QString::fromStdString(address), QLatin1String(ConnectionName));
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
            QVariantMap hints;
            hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("glyphmill"));
            hints.insert(QStringLiteral("transient"), true);
            hints.insert(QStringLiteral("x-canonical-private-synchronous"), QLatin1String(StackTag));
            hints.insert(QStringLiteral("x-dunst-stack-tag"), QLatin1String(StackTag));
            call << QStringLiteral("Glyphmill") << uint(replaces) << QStringLiteral("glyphmill")
                 << QString::fromUtf8(Texts::NoticeTitle) << QString::fromUtf8(body.data(), qsizetype(body.size()))
                 << QStringList() << hints << ShownMs;
            const QDBusMessage reply = bus.call(call, QDBus::Block, AnswerMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                id = reply.arguments().constFirst().toUInt();
        }
    }
    QDBusConnection::disconnectFromBus(QLatin1String(ConnectionName));
    return id;
}

} // namespace Glyphmill::Cli
