#include "platform/ui/PhoneDialer.h"

#include "platform/foundation/Services.h"

#include <QDesktopServices>

// GLib names members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace platform {

namespace {

struct Unref {
    void operator()(GAppInfo* info) const { g_object_unref(info); }
};

// Whether the desktop could start the program: its entry is not one the desktop deletes
// (Hidden) and names a program to run.
bool isUsable(GAppInfo* info)
{
    if (G_IS_DESKTOP_APP_INFO(info) && g_desktop_app_info_get_is_hidden(G_DESKTOP_APP_INFO(info)))
        return false;
    const char* program = g_app_info_get_executable(info);
    return program && *program;
}

}  // namespace

PhoneDialer::PhoneDialer() = default;
PhoneDialer::~PhoneDialer() = default;

PhoneDialer& PhoneDialer::shared()
{
    return Services::get<PhoneDialer>();
}

bool PhoneDialer::canDial()
{
    const std::unique_ptr<GAppInfo, Unref> handler(g_app_info_get_default_for_uri_scheme("tel"));
    return handler && isUsable(handler.get());
}

bool PhoneDialer::openURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) != 0)
        return false;
    // "tel://N" keeps the number in the host part, "tel:N" in the path.
    const QString number = url.host().isEmpty() ? url.path() : url.host() + url.path();
    if (number.trimmed().isEmpty() || !canDial() || !QDesktopServices::openUrl(url))
        return false;
    m_dialled.append(url);
    return true;
}

}  // namespace platform
