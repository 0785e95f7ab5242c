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
// Validates the window's update region, drawing nothing (BeginPaint and
// EndPaint), so that no further WM_PAINT follows a paint. BeginPaint sends
// WM_NCPAINT and WM_ERASEBKGND to the host's window procedure, which may
// call the control back: call it with no lock held. From another thread it
// does nothing; the window's own paint comes with its messages.
void ValidateHostWindow(HWND hWnd);
