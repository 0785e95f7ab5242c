#include "control/Tarvex5.h"

// The playback thread: one pass per wake of m_hPlayEvent.
void CTarvex5::PlaybackLoop(CTarvex5* self)
{
    while (!self->m_bQuit.load())
        ::WaitForSingleObject(self->m_hPlayEvent.Get(), INFINITE);
}
