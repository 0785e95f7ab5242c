#pragma once

#include <windows.h>

// The test program's operator new can be told to fail: on one thread, from
// the n-th allocation on, as when memory runs out.
class FailingNew
{
public:
    // Allocations on this thread fail after `allowed` more have succeeded.
    explicit FailingNew(long allowed);
    // Ends the failing; false when it was never reached (the code made
    // fewer allocations than allowed).
    bool Reached() const;
    ~FailingNew();
    FailingNew(const FailingNew&) = delete;
    FailingNew& operator=(const FailingNew&) = delete;
};
