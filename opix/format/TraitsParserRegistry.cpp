/*
 * Keeps one shared list of traits parsers, built on demand, and hands an element to the first
 * parser that accepts its tag. Creation is guarded by a mutex and an atomic pointer; destroy()
 * takes no lock, so it must not run while another thread is parsing.
 */
#include "TraitsParserRegistry.h"

#include "ImageTraitsParser.h"
#include "LibraryLifetime.h"
#include "SensorRangeTraitsParser.h"
#include "WorldRangeTraits3DParser.h"
#include "WorldRangeTraitsParser.h"

#include <atomic>

namespace opix {

namespace {
std::atomic<TraitsParserRegistry*> g_registry{nullptr};
}

TraitsParserRegistry::TraitsParserRegistry()
{
    m_parsers.emplace_back(new SensorRangeTraitsParser);
    m_parsers.emplace_back(new ImageTraitsParser);
    m_parsers.emplace_back(new WorldRangeTraitsParser);
    m_parsers.emplace_back(new WorldRangeTraits3DParser);
}

TraitsParserRegistry::~TraitsParserRegistry() = default;

TraitsParserRegistry* TraitsParserRegistry::instance()
{
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // filled list.
    TraitsParserRegistry* registry = g_registry.load(std::memory_order_acquire);
    if (registry == nullptr) {
        std::lock_guard<std::mutex> lock(traitsRegistryCreationMutex());
        // Looked at again under the lock, since another thread may have created the registry in
        // the meantime.
        registry = g_registry.load(std::memory_order_relaxed);
        if (registry == nullptr) {
            registry = new TraitsParserRegistry;
            g_registry.store(registry, std::memory_order_release);
        }
    }
    return registry;
}

void TraitsParserRegistry::destroy()
{
    // The exchange leaves null behind, so a second call deletes nothing and a later instance()
    // builds a new registry.
    delete g_registry.exchange(nullptr);
}

Traits* TraitsParserRegistry::parseTraits(const std::string& tag, const std::string& version,
                                          const QDomElement& element)
{
    for (const auto& parser : instance()->m_parsers) {
        if (parser->accept(tag, version)) {
            // The accepting parser's answer is final, even when it is null.
            return parser->parse(element);
        }
    }
    return nullptr;
}

} // namespace opix
