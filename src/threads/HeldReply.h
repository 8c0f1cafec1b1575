// A reply that a connection fills again for every request of its kind, kept with the room of its values between
// requests. A reply of signal values may hold a million small messages (the points of camera profiles) and
// arrays of millions of values. Cleared, a protocol-buffer message keeps its sub-messages and arrays for the next
// fill, so a GUI that asks on at once (the rest of a range cut to fit, the next signal) is served in the room of
// its last replies. The reply lives in an arena of its own: its messages are taken one after the other from large
// blocks instead of one by one from the heap, and go back with their blocks, all at once, when the GUI is idle;
// a GUI that asks again after it was idle is served from fresh blocks, which the system fills a huge page at a time.
#pragma once

#include "core/LargeBlocks.h"

#include <google/protobuf/arena.h>

#include <algorithm>
#include <cstddef>
#include <memory>

template <typename Reply>
class CHeldReply {
public:
    // The reply, empty, in the room of the ones before it.
    Reply& Take()
    {
        if (m_arena == nullptr) {
            m_arena = std::make_unique<google::protobuf::Arena>(ArenaOptions());
            m_reply = google::protobuf::Arena::CreateMessage<Reply>(m_arena.get());
        } else {
            m_reply->Clear();
        }
        return *m_reply;
    }
    bool IsHeld() const { return m_arena != nullptr; }
    bool Holds(const void* message) const { return message == m_reply; }
    // The reply and all the room it kept are freed.
    void GiveBack()
    {
        if (m_arena != nullptr)
            m_firstBlockBytes = std::clamp(m_arena->SpaceUsed(), kSmallestBlockBytes, kLargestBlockBytes);
        m_reply = nullptr;
        m_arena.reset();
    }

private:
    // A small reply (a poll's new values) takes a block or two of the heap; a large one grows in blocks of up to
    // 8 MB. The first block is as large as what the last reply of the kind used, up to that: a GUI that pages
    // through profiles asks for the next one much as it asked for the last.
    static constexpr std::size_t kSmallestBlockBytes = std::size_t{4} << 10;
    static constexpr std::size_t kLargestBlockBytes = std::size_t{8} << 20;

    google::protobuf::ArenaOptions ArenaOptions() const
    {
        google::protobuf::ArenaOptions options;
        options.start_block_size = m_firstBlockBytes;
        options.max_block_size = kLargestBlockBytes;
        options.block_alloc = &AllocateLargeBlock;
        options.block_dealloc = &FreeLargeBlock;
        return options;
    }

    std::unique_ptr<google::protobuf::Arena> m_arena;
    // Owned by the arena.
    Reply* m_reply = nullptr;
    std::size_t m_firstBlockBytes = kSmallestBlockBytes;
};
