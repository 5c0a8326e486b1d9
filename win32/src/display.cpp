#include "windows_api.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace {

bool hasPrefix(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool environmentSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The variable alone misses a display number with no server behind it.
bool x11ServerReachable()
{
    if (!environmentSet("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

}  // namespace

bool displayAvailable()
{
    const char* requested = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = (requested && *requested) ? requested : "xcb";
    if (hasPrefix(platform, "xcb"))
        return x11ServerReachable();
    if (hasPrefix(platform, "wayland"))
        return environmentSet("WAYLAND_DISPLAY");
    // offscreen, minimal, vnc...: a window there has nobody to answer it.
    return false;
}
