// What the private KDE Plasma desktop of the end-to-end tests needs beyond
// the services every test desktop shares: KWin with a virtual output, and a
// person at its pointer who answers the KDE portal's screen-sharing dialog.
// All of it exists for the tests only. `env` is the desktop's environment;
// its folder is the parent of $XDG_DATA_HOME, where KWin logs to
// kwin_wayland.log (KWin's scripts print there).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tovek::testing::kde {

// Readies `root` (the desktop's folder, with data/ as $XDG_DATA_HOME) for
// KWin and returns the command that starts it: a copy of kwin_wayland
// without its file capability (this machine's bounding set lacks
// cap_sys_resource, and exec of the installed binary fails), a virtual
// output of width × height, no screen locker; and the .desktop file that
// lets the test's input program use KWin's fake-input protocol.
std::vector<std::string> prepareKwin(const std::string& root, int width, int height);

// Runs `work` (on this thread) with a person at the desktop `env` names who
// answers every screen-sharing dialog of the KDE portal: once KWin shows
// it, a click on the output's card (not "New Virtual Output"), then on
// "Share". Rethrows what failed on either side.
void answeringDialogs(const std::map<std::string, std::string>& env, const std::function<void()>& work);

// Whether KWin shows a window of the KDE portal (its dialog) now.
bool portalDialogShown(const std::map<std::string, std::string>& env);

}  // namespace tovek::testing::kde
