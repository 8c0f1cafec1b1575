/*
 * Holds one reader per supported document family and picks the first that accepts a document's
 * root tag, valuetype, name and version. The single registry is created on first use and lives
 * until destroy; readers returned by find belong to it and must not be used or deleted by the
 * caller after or instead of that.
 */
#include "ComponentParserRegistry.h"

#include "CameraImageFormatParserV0.h"
#include "CameraImageFormatParserV2.h"
#include "CameraRangeFormatParserV0.h"
#include "CameraRangeFormatParserV2.h"
#include "LibraryLifetime.h"
#include "OpixDataFormatParserV1.h"

#include <atomic>

namespace opix {

namespace {
std::atomic<ComponentParserRegistry*> g_registry{nullptr};
}

ComponentParserRegistry::ComponentParserRegistry()
{
    // The list is searched in this order. The four camera readers exclude each other by valuetype
    // and version, so their order among themselves does not matter.
    m_parsers.emplace_back(new CameraImageFormatParserV0);
    m_parsers.emplace_back(new CameraRangeFormatParserV0);
    m_parsers.emplace_back(new CameraImageFormatParserV2);
    m_parsers.emplace_back(new CameraRangeFormatParserV2);
    m_parsers.emplace_back(new OpixDataFormatParserV1);
}

ComponentParserRegistry::~ComponentParserRegistry() = default;

ComponentParserRegistry* ComponentParserRegistry::instance()
{
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // filled parser list without taking the lock.
    ComponentParserRegistry* registry = g_registry.load(std::memory_order_acquire);
    if (registry == nullptr) {
        std::lock_guard<std::mutex> lock(componentRegistryCreationMutex());
        // Another thread may have created the registry while this one waited for the lock; the
        // mutex already orders the accesses, so a relaxed load is enough.
        registry = g_registry.load(std::memory_order_relaxed);
        if (registry == nullptr) {
            registry = new ComponentParserRegistry;
            g_registry.store(registry, std::memory_order_release);
        }
    }
    return registry;
}

void ComponentParserRegistry::destroy()
{
    // The pointer is cleared in the same step that fetches it, so a repeated call deletes null,
    // which does nothing, and a later instance call builds a new registry.
    delete g_registry.exchange(nullptr);
}

ComponentParser* ComponentParserRegistry::find(const std::string& rootTag, const std::string& valueType,
                                               const std::string& name, const std::string& version) const
{
    for (const auto& parser : m_parsers) {
        if (parser->accept(rootTag, valueType, name, version)) {
            return parser.get();
        }
    }
    return nullptr;
}

} // namespace opix
