#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "tests/win/fakes/FakeLock.h"

// Hooks a test sets on a fake's calls by name: each runs once, at the next
// call of its name, on the calling thread and with no lock of the fake's
// held. Shared (by shared_ptr) between a fake and the objects it makes,
// which may outlive it.
class CallHooks
{
public:
    void Set(const std::string& name, std::function<void()> hook)
    {
        FakeLock::Hold hold(m_lock);
        m_hooks[name] = std::move(hook);
    }
    void Run(const char* name)
    {
        std::function<void()> hook;
        {
            FakeLock::Hold hold(m_lock);
            const auto found = m_hooks.find(name);
            if (found == m_hooks.end())
                return;
            hook = std::move(found->second);
            m_hooks.erase(found);
        }
        hook();
    }

private:
    FakeLock m_lock;
    std::map<std::string, std::function<void()>> m_hooks;
};
