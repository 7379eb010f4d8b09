// The desktop module: GIO behind the DesktopHandlers interface. Built as a module of its
// own and loaded by the first address handed to the desktop; the platform library itself
// never links GIO (nor gobject, gmodule and the mount and selinux libraries it brings).

#include "platform/ui/DesktopHandlers.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>

namespace {

struct Unref {
    void operator()(GAppInfo* info) const { g_object_unref(info); }
};
using Program = std::unique_ptr<GAppInfo, Unref>;

// Whether the desktop could start the program: its entry is not one the desktop deletes
// (Hidden) and names a program to run. GIO itself leaves out an entry whose program is
// not installed.
bool isUsable(GAppInfo* info)
{
    if (G_IS_DESKTOP_APP_INFO(info) && g_desktop_app_info_get_is_hidden(G_DESKTOP_APP_INFO(info)))
        return false;
    const char* program = g_app_info_get_executable(info);
    return program && *program;
}

// The one answer both the question and the start use, so that they never disagree.
Program programFor(const char* scheme)
{
    Program handler(g_app_info_get_default_for_uri_scheme(scheme));
    if (handler && !isUsable(handler.get()))
        handler.reset();
    return handler;
}

class GioHandlers final : public platform::DesktopHandlers {
public:
    bool hasProgramFor(const char* scheme) const override { return programFor(scheme) != nullptr; }

    bool open(const char* address, std::string& error) const override
    {
        const std::unique_ptr<char, decltype(&g_free)> parsed(g_uri_parse_scheme(address), g_free);
        if (!parsed)
            return false;
        const std::unique_ptr<char, decltype(&g_free)> scheme(g_ascii_strdown(parsed.get(), -1), g_free);
        const Program program = programFor(scheme.get());
        if (!program)
            return false;
        GList uris{};
        uris.data = const_cast<char*>(address);
        GError* failure = nullptr;
        if (g_app_info_launch_uris(program.get(), &uris, nullptr, &failure))
            return true;
        const char* id = g_app_info_get_id(program.get());
        error = std::string(id ? id : g_app_info_get_name(program.get()))
                + " could not be started: " + (failure ? failure->message : "no reason given");
        if (failure)
            g_error_free(failure);
        return false;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::DesktopHandlers* cinemaDesktopHandlers()
{
    static const GioHandlers handlers;
    return &handlers;
}
