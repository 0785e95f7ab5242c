#pragma once

#include <windows.h>

// The calls on the host's window that the window's own thread would carry
// out. The playback thread reaches a view too (a frame of a new size
// re-opens the RGB view), and the window's thread may then be inside a call
// to the control that waits for that pass, or for the view's lock, without
// taking messages; a message sent to it from there would wait for ever. So
// from any other thread these send nothing that waits for the window's
// thread; on the window's own thread they do what they always did.

// Shows the window in its normal state; from another thread the window's
// thread does so when it next takes its messages.
void ShowHostWindow(HWND hWnd);
// Paints the window's invalid part now; from another thread that is left
// to the window's own paint, which is pending anyway.
void UpdateHostWindow(HWND hWnd);
