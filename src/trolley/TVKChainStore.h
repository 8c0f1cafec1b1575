// Keeps every object that a chain builder creates (device and step buffers, the segment, domains,
// resamplers, data processors, modules, savers and loaders) for as long as the data model lives. Domains,
// segments and processors only link their parts; the store is what frees them, newest first, so that an
// object goes before the objects it was built on.
#pragma once

#include <memory>
#include <utility>
#include <vector>

class CTVKChainStore {
public:
    CTVKChainStore() = default;
    ~CTVKChainStore()
    {
        while (!m_objects.empty())
            m_objects.pop_back();
    }
    CTVKChainStore(const CTVKChainStore&) = delete;
    CTVKChainStore& operator=(const CTVKChainStore&) = delete;

    // Takes the object over and hands it back for linking.
    template <typename T>
    T* Keep(T* object)
    {
        Owned owned(object, [](void* item) { delete static_cast<T*>(item); });
        m_objects.push_back(std::move(owned));
        return object;
    }

    int GetCount() const { return static_cast<int>(m_objects.size()); }

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    std::vector<Owned> m_objects;
};
