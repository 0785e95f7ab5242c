/*
 * Routes every global operator new through Allocate, which takes memory from malloc unless a
 * FailingNew has armed a countdown for the calling thread; once that countdown is spent,
 * allocations on that thread throw std::bad_alloc and set the reached flag, and the destructor
 * disarms it by clearing the thread id.
 */
#include "tests/win/companions/FailingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<DWORD> g_thread{0};
std::atomic<long> g_left{0};
std::atomic<bool> g_reached{false};

void* Allocate(std::size_t n)
{
    // fetch_sub returns the old count, so with allowed = 2 the first two allocations see 2 and 1
    // and succeed, and the third sees 0 and throws; other threads never touch the count.
    if (g_thread.load() == GetCurrentThreadId() && g_left.fetch_sub(1) <= 0) {
        g_reached = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

FailingNew::FailingNew(long allowed)
{
    g_reached = false;
    g_left = allowed;
    g_thread = GetCurrentThreadId();
}

bool FailingNew::Reached() const { return g_reached.load(); }

FailingNew::~FailingNew() { g_thread = 0; }

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
// Every delete form frees with free, matching the malloc in Allocate.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
