#pragma once

// What the audio player's events are forwarded to.
class CAudioEventor
{
public:
    virtual void OnAudioEvent1() = 0;
    virtual void OnAudioEvent2() = 0;
    virtual void OnAudioEvent4() = 0;
    virtual ~CAudioEventor() = default;
};
