// SPDX-License-Identifier: MIT
#include "app/StartupGuard.h"

#include <cstdio>
#include <cstdlib>

#include "ui/Texts.h"

namespace {

StartupGuard* active = nullptr;

} // namespace

StartupGuard::StartupGuard()
{
    active = this;
    previous_ = qInstallMessageHandler(&StartupGuard::Handle);
}

StartupGuard::~StartupGuard()
{
    qInstallMessageHandler(previous_);
    active = nullptr;
    for (const Held& message : held_) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category);
        if (previous_ != nullptr)
            previous_(message.type, context, message.text);
        else
            qt_message_output(message.type, context, message.text);
    }
}

QString StartupGuard::FailureLine(const std::vector<QString>& messages, const QString& fatal)
{
    // What the X11 and the Wayland platforms say when they find no display.
    static const char* const noDisplay[] = {"could not connect to display", "wl_display"};
    for (const QString& message : messages) {
        for (const char* said : noDisplay) {
            if (message.contains(QLatin1String(said), Qt::CaseInsensitive))
                return QString::fromUtf8(Glyphmill::Texts::NoDisplay);
        }
    }
    // Otherwise the toolkit's last word before it gave up, on one line.
    const QString reason = messages.empty() ? fatal : messages.back();
    return QStringLiteral("glyphmill: ") + reason.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void StartupGuard::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        active->held_.push_back({type, context.category, text});
        return;
    }
    std::vector<QString> messages;
    messages.reserve(active->held_.size());
    for (const Held& message : active->held_)
        messages.push_back(message.text);
    const QByteArray line = FailureLine(messages, text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    // The application is half built: nothing is left to close or save.
    std::_Exit(1);
}
