// The desktop module: GIO behind the DesktopHandlers interface. Built as a module of its
// own and loaded by the telephone's first question; the platform library itself never
// links GIO (nor gobject, gmodule and the mount and selinux libraries it brings).

#include "platform/ui/DesktopHandlers.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace {

struct Unref {
    void operator()(GAppInfo* info) const { g_object_unref(info); }
};

// Whether the desktop could start the program: its entry is not one the desktop deletes
// (Hidden) and names a program to run. GLib 2.74's GIO finds a scheme's handler from the
// associations and mimeinfo.cache and answers such entries too, though it leaves out one
// whose program is not installed (listed in docs/ARCHITECTURE.md, "What the code knows
// of Qt").
bool isUsable(GAppInfo* info)
{
    if (G_IS_DESKTOP_APP_INFO(info) && g_desktop_app_info_get_is_hidden(G_DESKTOP_APP_INFO(info)))
        return false;
    const char* program = g_app_info_get_executable(info);
    return program && *program;
}

class GioHandlers final : public platform::DesktopHandlers {
public:
    bool hasProgramFor(const char* scheme) const override
    {
        const std::unique_ptr<GAppInfo, Unref> handler(g_app_info_get_default_for_uri_scheme(scheme));
        return handler && isUsable(handler.get());
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::DesktopHandlers* cinemaDesktopHandlers()
{
    static const GioHandlers handlers;
    return &handlers;
}
