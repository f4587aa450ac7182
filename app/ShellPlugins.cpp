/*
 * Keeps one shared object behind each accessor, built on the first call and changeable through the
 * returned reference.
 */
#include "app/ShellPlugins.h"

TShellPlugins& GetShellPlugins()
{
    static TShellPlugins plugins;
    return plugins;
}

TShellDevices& GetShellDevices()
{
    static TShellDevices devices;
    return devices;
}

TShellCommands& GetShellCommands()
{
    static TShellCommands commands;
    return commands;
}
