// The mouse-wheel hook of the user-interface thread. GTK already sends wheel
// events to the widget under the pointer, which is all the hook did, so on
// this platform installing it only records that it is in place.
#pragma once

void InstallMouseWheelHook();
void RemoveMouseWheelHook();
bool IsMouseWheelHookInstalled();
